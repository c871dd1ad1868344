// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

namespace vo3
{
    /** Flush-to-zero and denormals-are-zero for as long as it lives, the
        previous mode restored after. The equaliser runs every block under it:
        filters ringing down towards denormal numbers then cost nothing extra,
        and the results are the ones the definition is checked under.

        The same switches JUCE's ScopedNoDenormals sets: the SSE control
        register's FTZ and DAZ bits on x86, the FZ bit of FPCR on arm64. */
    class ScopedFlushToZero
    {
    public:
        ScopedFlushToZero() noexcept : previous (read())
        {
            write (previous | mask);
        }

        ~ScopedFlushToZero() noexcept
        {
            write (previous);
        }

        ScopedFlushToZero (const ScopedFlushToZero&) = delete;
        ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

    private:
       #if defined (__SSE__)
        static constexpr std::uint64_t mask = 0x8040;   // FTZ | DAZ
        static std::uint64_t read() noexcept { return _mm_getcsr(); }
        static void write (std::uint64_t mode) noexcept { _mm_setcsr ((unsigned int) mode); }
       #elif defined (__aarch64__)
        static constexpr std::uint64_t mask = std::uint64_t { 1 } << 24;   // FZ
        static std::uint64_t read() noexcept
        {
            std::uint64_t mode;
            asm volatile ("mrs %0, fpcr" : "=r" (mode));
            return mode;
        }
        static void write (std::uint64_t mode) noexcept { asm volatile ("msr fpcr, %0" : : "r" (mode)); }
       #else
        #error "No flush-to-zero switch known for this processor: the equaliser's results depend on it"
       #endif

        const std::uint64_t previous;
    };
}
