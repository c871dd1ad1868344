// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../../Parameters.h"

#include <cstddef>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

/*  Small SIMD vectors in the compilers' own vector extensions, which g++ and
    clang share. Each operation on a vector is the very same IEEE
    single-precision operation per lane as in scalar code, so working in lanes
    changes no result.
*/
namespace vo3::lanes
{
    /** Two audio channels side by side. */
    typedef float Lanes __attribute__ ((vector_size (8)));
    /** Four bands, or four filter stages, side by side. */
    typedef float Quad __attribute__ ((vector_size (16)));
    /** A comparison of two Quads: all bits set in a lane where it holds. */
    typedef int QuadMask __attribute__ ((vector_size (16)));

    inline Lanes both (float value) noexcept { return Lanes { value, value }; }
    inline Quad all (float value) noexcept { return Quad { value, value, value, value }; }

    /** Lane by lane, `whereTrue` where the mask is set and `otherwise` elsewhere. */
    inline Quad select (QuadMask mask, Quad whereTrue, Quad otherwise) noexcept { return mask ? whereTrue : otherwise; }

    /** Bit k set where lane k of the mask is set. */
    inline unsigned int laneBits (QuadMask mask) noexcept
    {
       #if defined (__SSE__)
        return (unsigned int) _mm_movemask_ps ((__m128) mask);
       #else
        return (unsigned int) ((mask[0] & 1) | (mask[1] & 2) | (mask[2] & 4) | (mask[3] & 8));
       #endif
    }

    inline bool anyLane (QuadMask mask) noexcept { return laneBits (mask) != 0; }
    inline Quad absolute (Quad values) noexcept { return (Quad) ((QuadMask) values & 0x7fffffff); }

    /** { first[0], rest[0], rest[1], rest[2] }: the vector moved up one lane, with `first` taken in. */
    inline Quad shiftIn (float first, Quad rest) noexcept
    {
       #if defined (__clang__) || __GNUC__ >= 12
        return __builtin_shufflevector (rest, all (first), 4, 0, 1, 2);
       #else
        return __builtin_shuffle (rest, all (first), QuadMask { 4, 0, 1, 2 });
       #endif
    }

    /** { carry[3], rest[0], rest[1], rest[2] }: the same, taking lane 3 of another vector. */
    inline Quad shiftIn (Quad carry, Quad rest) noexcept
    {
       #if defined (__clang__) || __GNUC__ >= 12
        return __builtin_shufflevector (rest, carry, 7, 0, 1, 2);
       #else
        return __builtin_shuffle (rest, carry, QuadMask { 7, 0, 1, 2 });
       #endif
    }

    /** Band or stage k sits in lane k % 4 of vector k / 4; lane 7 is unused. */
    struct BandQuads
    {
        static constexpr size_t capacity = 8;
        static_assert ((size_t) numBands <= capacity, "every band needs a lane: widen BandQuads and the loops over its two vectors");

        Quad quads[2];

        float operator[] (size_t band) const noexcept { return quads[band / 4][band % 4]; }
        void set (size_t band, float value) noexcept { quads[band / 4][band % 4] = value; }
    };
}
