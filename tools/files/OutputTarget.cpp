// SPDX-License-Identifier: GPL-3.0-or-later

#include "OutputTarget.h"
#include "Paths.h"
#include "TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vo3cli
{
    namespace
    {
        const char* whatItIs (mode_t type)
        {
            if (S_ISDIR (type))  return "is a folder";
            if (S_ISCHR (type) || S_ISBLK (type)) return "is a device";
            if (S_ISFIFO (type)) return "is a named pipe";
            if (S_ISSOCK (type)) return "is a socket";
            return "is not a regular file";
        }

        mode_t creationMode()
        {
            // umask can only be read by setting it: done once, before any
            // other thread could create a file meanwhile.
            static const auto mask = []
            {
                const auto current = umask (0);
                umask (current);
                return current;
            }();

            return 0666 & ~mask;
        }
    }

    bool sameFile (const std::string& a, const std::string& b)
    {
        struct stat first, second;
        return stat (a.c_str(), &first) == 0 && stat (b.c_str(), &second) == 0
            && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }

    Failure OutputTarget::writeFailure (int error) const
    {
        return { "cannot write " + given + ": " + std::strerror (error) };
    }

    OutputTarget::OutputTarget (const std::string& path) : given (path)
    {
        if (path == "-")
        {
            if (isatty (STDOUT_FILENO))
                throw Failure { "standard output is a terminal: send it to a file or a program" };

            standardOutput = true;
            descriptor = STDOUT_FILENO;
            destination = "-";
            return;
        }

        if (path.empty())
            throw Failure { "an empty name is no file to write" };

        struct stat link;

        if (lstat (path.c_str(), &link) == 0)
        {
            // An existing path: follow a symbolic link to the file it names,
            // and write only over a regular file the user may write.
            destination = path;

            if (S_ISLNK (link.st_mode))
            {
                char* resolved = realpath (path.c_str(), nullptr);

                if (resolved == nullptr)
                    throw Failure { "cannot write " + path + ": it is a symbolic link to nothing (" + std::strerror (errno) + ")" };

                destination = resolved;
                std::free (resolved);
            }

            struct stat info;

            if (stat (destination.c_str(), &info) != 0)
                throw writeFailure (errno);

            if (! S_ISREG (info.st_mode))
                throw Failure { "cannot write " + path + ": it " + whatItIs (info.st_mode) + ", and is left as it is" };

            if (access (destination.c_str(), W_OK) != 0)
                throw writeFailure (errno);

            mode = info.st_mode & 07777;
            owner = std::make_pair (info.st_uid, info.st_gid);
        }
        else if (errno == ENOENT)
        {
            destination = path;
            const auto folder = parentOf (path);
            struct stat info;

            if (stat (folder.c_str(), &info) != 0)
                throw Failure { "cannot write " + path + ": no such folder" };

            if (! S_ISDIR (info.st_mode))
                throw Failure { "cannot write " + path + ": " + folder + " is not a folder" };

            if (access (folder.c_str(), W_OK | X_OK) != 0)
                throw writeFailure (errno);

            mode = creationMode();
        }
        else
        {
            throw writeFailure (errno);
        }

        temporary = parentOf (destination) + "/." + nameOf (destination) + ".vo3-XXXXXX";
        descriptor = createTemporaryFile (temporary);

        if (descriptor < 0)
            throw writeFailure (errno);
    }

    OutputTarget::~OutputTarget()
    {
        if (standardOutput || committed)
            return;

        if (descriptor >= 0)
            close (descriptor);

        removeTemporaryFile (temporary);
    }

    void OutputTarget::commit()
    {
        if (standardOutput)
            return;

        // Delayed write errors (a full disk, a network file system) surface
        // here at the latest, before anything is moved into place.
        if (fsync (descriptor) != 0)
            throw writeFailure (errno);

        if (fchmod (descriptor, mode) != 0)
            throw writeFailure (errno);

        // Run as root over someone else's file, the file stays theirs; a
        // failure here loses nothing, so it does not stop the command.
        if (owner.has_value() && geteuid() == 0 && fchown (descriptor, owner->first, owner->second) != 0)
            std::fprintf (stderr, "vo3: %s keeps the new file's owner: %s\n", given.c_str(), std::strerror (errno));

        const auto closed = close (descriptor);
        descriptor = -1;

        if (closed != 0)
            throw writeFailure (errno);

        if (moveTemporaryFile (temporary, destination) != 0)
            throw writeFailure (errno);

        committed = true;

        // The rename itself lives in the folder: until the folder is on disk
        // too, a power cut may bring back the old file, or none.
        syncFolderOf (destination);
    }

    void OutputTarget::syncFolderOf (const std::string& path) const
    {
        const auto folder = open (parentOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (folder < 0)
            throw Failure { given + " is in place, but its folder cannot be opened to make that last: " + std::strerror (errno) };

        const auto synced = fsync (folder) == 0 || errno == EINVAL;   // EINVAL: a file system with nothing to sync there
        const auto error = errno;
        close (folder);

        if (! synced)
            throw Failure { given + " is in place, but its folder cannot be synced to make that last: " + std::strerror (error) };
    }

    std::unique_ptr<OutputTarget> writeBeside (const std::string& path, const void* data, size_t size)
    {
        auto target = std::make_unique<OutputTarget> (path);
        const auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto written = write (target->fd(), bytes, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                throw target->writeFailure (errno);
            }

            bytes += written;
            size -= (size_t) written;
        }

        return target;
    }

    void writeWholeFile (const std::string& path, const void* data, size_t size)
    {
        writeBeside (path, data, size)->commit();
    }
}
