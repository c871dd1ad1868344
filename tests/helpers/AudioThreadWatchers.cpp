// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioThreadWatchers.h"

#include <dlfcn.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace
{
    // Only the watched thread counts: other threads go on meanwhile.
    thread_local bool counting = false;
    // Running totals that are never set back to zero; countDuring reports how far they moved while
    // its work ran.
    std::atomic<long> allocations { 0 }, locks { 0 };

    // The mutexes taken while counting, told apart by address (the watched
    // thread is the only writer).
    constexpr int maxDistinct = 256;
    const void* lockedMutexes[maxDistinct];
    int numLockedMutexes = 0;

    // The flag is thread-local, so an allocation on a thread that is not being watched leaves the
    // total alone.
    void noteAllocation() { if (counting) allocations.fetch_add (1, std::memory_order_relaxed); }

    void noteLock (const void* mutex)
    {
        if (! counting)
            return;

        locks.fetch_add (1, std::memory_order_relaxed);

        // A linear search by address: one mutex locked three times adds 3 to the locks but only 1
        // to the distinct ones.
        for (int i = 0; i < numLockedMutexes; ++i)
            if (lockedMutexes[i] == mutex)
                return;

        // Once the table is full, a new mutex still counts as a lock but no longer as a distinct
        // one, so that figure stops at 256.
        if (numLockedMutexes < maxDistinct)
            lockedMutexes[numLockedMutexes++] = mutex;
    }

    // RTLD_NEXT searches the objects after this one, which finds the real function; an ordinary
    // lookup could find the wrapper itself and recurse without end.
    template <typename Function>
    Function next (const char* name) { return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name)); }

    // The exit status by which the child says that prctl refused strict mode; it must differ from
    // the 0 of a finished run.
    constexpr int seccompUnavailable = 3;
}

extern "C"
{
    // The allocator is reached by glibc's own names and not through dlsym, which may itself
    // allocate and so come back into malloc.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* block, size_t size) { noteAllocation(); return __libc_realloc (block, size); }
    void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
        noteLock (mutex);
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
        // Noted before the attempt, so a trylock that finds the mutex busy counts too.
        noteLock (mutex);
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
        // Read-write locks share the table with the mutexes; a read and a write lock of the same
        // object make one distinct entry.
        noteLock (lock);
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
        noteLock (lock);
        return real (lock);
    }
}

namespace audioThreadWatchers
{
    Counts countDuring (const std::function<void()>& work)
    {
        const auto allocationsBefore = allocations.load(), locksBefore = locks.load();
        // The table is shared and unsynchronised, so calls of countDuring must neither overlap on
        // two threads nor nest.
        numLockedMutexes = 0;
        counting = true;
        work();
        counting = false;
        return { allocations.load() - allocationsBefore, locks.load() - locksBefore, numLockedMutexes };
    }

    ChildRun runWithoutSystemCalls (const std::function<long()>& work)
    {
        int pipeEnds[2];

        if (pipe (pipeEnds) != 0)
            return {};

        const auto child = fork();

        if (child < 0)
            return {};

        if (child == 0)
        {
            close (pipeEnds[0]);

            // The pipe has to be open before this point, since opening it afterwards would be
            // fatal. What follows may only read, write and exit.
            if (prctl (PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0)
                syscall (SYS_exit, seccompUnavailable);

            const auto result = work();
            [[maybe_unused]] const auto written = write (pipeEnds[1], &result, sizeof (result));
            // The raw exit call is needed: glibc's _exit uses exit_group, which strict mode
            // answers with a kill.
            syscall (SYS_exit, 0);
        }

        // The parent must give up its own write end, or the read below would wait for ever on a
        // child that died without writing.
        close (pipeEnds[1]);
        ChildRun run;
        const auto received = read (pipeEnds[0], &run.result, sizeof (run.result));
        close (pipeEnds[0]);

        int status = 0;
        waitpid (child, &status, 0);

        // A child that was killed or that finished leaves this true; only exit status 3 makes it
        // false.
        run.kernelChecks = ! (WIFEXITED (status) && WEXITSTATUS (status) == seccompUnavailable);
        run.killed = WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL;

        // A killed child writes nothing, so the read returns 0 bytes and the result is -1. Work
        // may return -1 itself; `killed` tells the two apart.
        if (received != (ssize_t) sizeof (run.result))
            run.result = -1;

        return run;
    }
}
