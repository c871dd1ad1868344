// SPDX-License-Identifier: GPL-3.0-or-later

#include "TemporaryFiles.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vo3cli
{
    namespace
    {
        // Never destroyed: the interruption thread may still use them while
        // the main thread runs static destructors on its way out.
        std::mutex& pendingLock() { static auto* lock = new std::mutex(); return *lock; }
        std::set<std::string>& pending() { static auto* paths = new std::set<std::string>(); return *paths; }

        sigset_t interruptions()
        {
            sigset_t set;
            sigemptyset (&set);

            for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
                sigaddset (&set, signalNumber);

            return set;
        }

        void removeAllPending()
        {
            for (const auto& path : pending())
                unlink (path.c_str());

            pending().clear();
        }

        [[noreturn]] void endAsTheSignalAsks (int signalNumber)
        {
            signal (signalNumber, SIG_DFL);
            sigset_t only;
            sigemptyset (&only);
            sigaddset (&only, signalNumber);
            pthread_sigmask (SIG_UNBLOCK, &only, nullptr);
            raise (signalNumber);
            _exit (128 + signalNumber);
        }

        /** One line on standard error, if it is still there (a closed terminal sends SIGHUP). */
        void sayInterrupted (int signalNumber)
        {
            const auto* name = signalNumber == SIGINT ? "Ctrl-C (SIGINT)" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP";
            const auto line = std::string ("vo3: interrupted by ") + name + ": nothing half-written is left behind\n";
            [[maybe_unused]] const auto said = write (STDERR_FILENO, line.data(), line.size());
        }

        void takeInterruptions()
        {
            const auto set = interruptions();

            for (;;)
            {
                int signalNumber = 0;

                if (sigwait (&set, &signalNumber) != 0)
                    continue;

                // Holding the lock until the end: no file can be created now
                // that would be missed.
                pendingLock().lock();
                removeAllPending();
                sayInterrupted (signalNumber);
                endAsTheSignalAsks (signalNumber);
            }
        }

        [[noreturn]] void removePendingAndAbort()
        {
            if (pendingLock().try_lock())
                removeAllPending();

            std::abort();
        }
    }

    void takeOverInterruptions()
    {
        const auto set = interruptions();
        pthread_sigmask (SIG_BLOCK, &set, nullptr);
        std::thread (takeInterruptions).detach();
        std::set_terminate (removePendingAndAbort);
    }

    int createTemporaryFile (std::string& pattern)
    {
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back (0);

        const std::lock_guard<std::mutex> lock (pendingLock());
        const auto descriptor = mkstemp (name.data());

        if (descriptor >= 0)
        {
            pattern = name.data();

            try
            {
                pending().insert (pattern);
            }
            catch (...)
            {
                close (descriptor);
                unlink (name.data());
                throw;
            }
        }

        return descriptor;
    }

    int moveTemporaryFile (const std::string& path, const std::string& destination)
    {
        const std::lock_guard<std::mutex> lock (pendingLock());

        // An interruption that has arrived, and that the thread taking them
        // has not got to yet, still ends the command: nothing is moved into
        // place after it.
        const auto set = interruptions();
        const timespec now {};

        if (const auto signalNumber = sigtimedwait (&set, nullptr, &now); signalNumber > 0)
        {
            removeAllPending();
            endAsTheSignalAsks (signalNumber);
        }

        const auto result = rename (path.c_str(), destination.c_str());

        if (result == 0)
            pending().erase (path);

        return result;
    }

    void removeTemporaryFile (const std::string& path)
    {
        const std::lock_guard<std::mutex> lock (pendingLock());
        unlink (path.c_str());
        pending().erase (path);
    }
}
