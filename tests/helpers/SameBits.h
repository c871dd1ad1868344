// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstring>

/** The one rule every test holds the equaliser to: the same samples, bit for
    bit (so that -0 differs from 0, and a NaN equals only the same NaN). Plain
    C++, for the fuzzers too; AudioHelpers.h says it in GoogleTest's terms. */
namespace exactSamples
{
    inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    /** The first of `count` samples whose bits differ, or `count` when none does. */
    inline size_t firstDifference (const float* actual, const float* expected, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (! sameBits (actual[i], expected[i]))
                return i;

        return count;
    }
}
