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
*/

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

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
}

extern "C" int mkstemp (char* pattern)
{
    using Mkstemp = int (*) (char*);
    static const auto realMkstemp = reinterpret_cast<Mkstemp> (dlsym (RTLD_NEXT, "mkstemp"));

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
