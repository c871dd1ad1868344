// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

/** vo3's temporary output files, and what becomes of them when the process is
    interrupted.

    Call takeOverInterruptions() first thing in main, before any thread starts:
    SIGINT, SIGTERM and SIGHUP are then blocked in every thread and taken by one
    thread of their own, which removes every temporary file still pending and
    then ends the process as the signal asks (status 128 + the signal). A file
    is noted under the same lock in which it is created, so there is no moment
    at which it exists and an interruption would not find it. A fatal error
    (std::terminate) removes them too.
*/
namespace vo3cli
{
    void takeOverInterruptions();

    /** mkstemp on `pattern` (ending in XXXXXX, replaced by the name taken),
        noted as pending. Returns the open descriptor, or -1 with errno set. */
    int createTemporaryFile (std::string& pattern);

    /** Moves a pending file into place (rename) and forgets it, in one step
        that no interruption can come between. Returns rename's result. */
    int moveTemporaryFile (const std::string& path, const std::string& destination);

    /** Removes a pending file and forgets it. */
    void removeTemporaryFile (const std::string& path);
}
