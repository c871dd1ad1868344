// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

/*  Watchers for the audio thread's rules: no heap allocation, no lock, no
    system call. Allocations and locks are counted by wrappers around the C
    library's own functions (operator new allocates through malloc), which an
    executable gets by linking AudioThreadWatchers.cpp; they count only on the
    thread being watched. System calls are forbidden outright: the work runs in
    a child process under the kernel's strict seccomp mode, in which any system
    call but read, write and exit kills the process.
*/
namespace audioThreadWatchers
{
    struct Counts
    {
        long allocations = 0, locks = 0;
        int distinctLocks = 0;   // how many different mutexes were taken
    };

    /** What this thread allocated and locked while `work` ran. */
    Counts countDuring (const std::function<void()>& work);

    struct ChildRun
    {
        bool kernelChecks = false;     // false: this kernel has no strict seccomp mode
        bool killed = false;           // the child made a system call
        long result = -1;              // what `work` returned, as the child reported it
    };

    /** Runs `work` in a forked child that the kernel kills on its first system call. */
    ChildRun runWithoutSystemCalls (const std::function<long()>& work);
}
