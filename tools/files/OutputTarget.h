// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "command-line/CommandLine.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

/** Where a command's output goes, without ever losing what was there.

    OUT may be a new file, or an existing regular file the user may write (a
    symbolic link is followed to one); it keeps its permissions. Anything else
    (a folder, a device, a named pipe, a socket, a file the user may not
    write) is refused before anything is written, and left as it is. The data
    goes to a temporary file beside the destination, which is moved into place
    only once complete and safely on disk. "-" is standard output.
*/
namespace vo3cli
{
    class OutputTarget
    {
    public:
        explicit OutputTarget (const std::string& path);
        ~OutputTarget();

        OutputTarget (const OutputTarget&) = delete;
        OutputTarget& operator= (const OutputTarget&) = delete;

        bool isStandardOutput() const { return standardOutput; }
        int fd() const { return descriptor; }
        const std::string& name() const { return given; }

        /** The file this will become, for comparing with an input. */
        const std::string& destinationPath() const { return destination; }

        /** Flushes to disk, gives the file its permissions, moves it into place
            and syncs its folder; a failure before the move is reported and
            leaves nothing, one after it is reported with the file in place. */
        void commit();

        /** A failure to write: "cannot write OUT: reason". */
        Failure writeFailure (int error) const;

    private:
        void syncFolderOf (const std::string& path) const;

        std::string given, destination, temporary;
        int descriptor = -1;
        bool standardOutput = false, committed = false;
        mode_t mode = 0644;
        std::optional<std::pair<uid_t, gid_t>> owner;
    };

    /** A whole file written through an OutputTarget. */
    void writeWholeFile (const std::string& path, const void* data, size_t size);

    /** The same, written to its temporary file beside `path` but not yet
        moved into place: its commit() does that, and a target never committed
        leaves nothing. For a command that writes several files, each only if
        all of them can be written. */
    std::unique_ptr<OutputTarget> writeBeside (const std::string& path, const void* data, size_t size);

    /** True when both paths name the same existing file. */
    bool sameFile (const std::string& a, const std::string& b);
}
