// SPDX-License-Identifier: GPL-3.0-or-later

/*  Faults placed where a test wants them in the real vo3: this library is
    preloaded into the tool under test (LD_PRELOAD), and each fault is turned
    on by a variable of the tool's environment.

    VO3_FAULT_SIGNAL_AT_TEMPORARY=N
        The moment vo3 has created a temporary output file, and before it can
        note it anywhere, signal N arrives: the worst time to be interrupted,
        which a user's Ctrl-C hits only now and then, and this every time.

    VO3_FAULT_NEW_ABOVE=BYTES
        Every request for more than BYTES from operator new fails with
        std::bad_alloc, as it would when memory runs out.

    VO3_FAULT_LOG=FILE
        Every rename and fsync vo3 makes is noted in FILE, a line each, in
        order: "rename FROM TO", "fsync PATH" (the file or folder synced).
*/

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
    long environmentNumber (const char* name)
    {
        const auto* text = std::getenv (name);
        return text != nullptr ? std::atol (text) : 0;
    }

    /** One line in the log, if there is one, written whole. */
    void note (const std::string& line)
    {
        const auto* log = std::getenv ("VO3_FAULT_LOG");

        if (log == nullptr)
            return;

        const auto file = open (log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

        if (file < 0)
            return;

        const auto text = line + "\n";

        if (write (file, text.data(), text.size()) < 0)
            std::perror ("fault injection log");

        close (file);
    }

    template <typename Function>
    Function real (const char* name)
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }
}

extern "C" int rename (const char* from, const char* to)
{
    static const auto realRename = real<int (*) (const char*, const char*)> ("rename");
    const auto result = realRename (from, to);

    if (result == 0)
        note (std::string ("rename ") + from + " " + to);

    return result;
}

extern "C" int fsync (int descriptor)
{
    static const auto realFsync = real<int (*) (int)> ("fsync");
    const auto result = realFsync (descriptor);

    char path[PATH_MAX] {};
    const auto link = "/proc/self/fd/" + std::to_string (descriptor);

    if (result == 0 && readlink (link.c_str(), path, sizeof (path) - 1) > 0)
        note (std::string ("fsync ") + path);

    return result;
}

extern "C" int mkstemp (char* pattern)
{
    static const auto realMkstemp = real<int (*) (char*)> ("mkstemp");

    const auto descriptor = realMkstemp (pattern);
    const auto signalNumber = environmentNumber ("VO3_FAULT_SIGNAL_AT_TEMPORARY");

    if (descriptor >= 0 && signalNumber > 0 && std::strstr (pattern, ".vo3-") != nullptr)
        kill (getpid(), (int) signalNumber);

    return descriptor;
}

void* operator new (std::size_t size)
{
    static const auto limit = environmentNumber ("VO3_FAULT_NEW_ABOVE");

    if (limit > 0 && size > (std::size_t) limit)
        throw std::bad_alloc();

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
