// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"

#include <cmath>

/*  The peaking filter of every band: the Audio EQ Cookbook's peaking EQ, at
    the band's frequency f and Q from the parameter table, in single precision,
    normalised by a0.

        A     = 10^(gain / 40)
        w0    = (f * 2 pi) / fs
        alpha = sin (w0) / (2 Q)
        a0    = 1 + alpha / A

        b0 = (1 + alpha A) / a0    b1 = a1 = -2 cos (w0) / a0
        b2 = (1 - alpha A) / a0    a2 = (1 - alpha / A) / a0

    Its gain is `gain` dB at f, and 0 dB at DC and at half the sample rate; at
    0 dB it is an identity. A band at or above half the sample rate has no
    peaking filter at all: it stays out of the signal path (b0 = 1, the rest 0).
*/
namespace vo3
{
    /** What a band's coefficients need of the sample rate, worked out once per rate. */
    struct PeakingRateTerms
    {
        float alpha = 0.0f;           // sin (w0) / (2 Q)
        float minusTwoCosW0 = 0.0f;
        bool beyondNyquist = true;    // the band is left out

        static PeakingRateTerms at (const Band& band, float sampleRate) noexcept
        {
            const float w0 = (band.frequencyHz * 6.2831855f) / sampleRate;
            const float sinW0 = std::sin (w0);
            return { sinW0 / (2.0f * band.q), -2.0f * std::cos (w0), band.frequencyHz * 2.0f >= sampleRate || ! (sinW0 > 0.0f) };
        }
    };

    /** 10^(gain / 40), the cookbook's A. */
    inline float peakingAmplitude (float gainDb) noexcept { return std::pow (10.0f, gainDb / 40.0f); }

    /** The normalised coefficients (a1 is always b1), for one band (T = float)
        or four side by side (T = a vector of four floats), lane by lane the same operations. */
    template <typename T>
    struct PeakingCoefficients
    {
        T b0, b1, b2, a2;

        static PeakingCoefficients make (T alpha, T amplitude, T minusTwoCosW0) noexcept
        {
            const T one = T {} + 1.0f;
            const T alphaTimesA = alpha * amplitude;
            const T alphaOverA = alpha / amplitude;
            const T a0 = one + alphaOverA;
            return { (one + alphaTimesA) / a0, minusTwoCosW0 / a0, (one - alphaTimesA) / a0, (one - alphaOverA) / a0 };
        }
    };
}
