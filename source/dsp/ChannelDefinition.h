// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"
#include "Voicing.h"

#include <cmath>

/*  The definition of the equaliser channel, written out literally, one sample
    at a time, with no caching of any kind. Vo3Channel must produce exactly
    these bits, sample for sample, when both run under the same floating-point
    mode (the processor runs with flush-to-zero on). This header is not part of
    the plug-in: the tests and benchmarks hold the shipped channel against it.
    Keep it plain; it is the definition, not an implementation.
*/
struct ChannelDefinition
{
    static constexpr int n = vo3::numBands;

    float b0[n], b1[n], b2[n], a1[n], a2[n];
    float x1[n], x2[n], y1[n], y2[n];
    float smoothed[n], coeffGainDb[n];
    float level = 0.0f;
    bool prepared = false;

    /** The peaking filter of band k at gain g dB: the Audio EQ Cookbook's peaking EQ. */
    void coefficients (int k, float g, float fs)
    {
        float f = vo3::bands[(size_t) k].frequencyHz;
        float Q = vo3::bands[(size_t) k].q;
        float A = std::pow (10.0f, g / 40.0f);
        float w0 = (f * 6.2831855f) / fs;
        float sn = std::sin (w0);
        float cs = std::cos (w0);

        // A band at or above half the sample rate has no peaking filter: it
        // stays out of the signal path.
        if (f * 2.0f >= fs || ! (sn > 0.0f))
        {
            b0[k] = 1.0f;
            b1[k] = b2[k] = a1[k] = a2[k] = 0.0f;
            return;
        }

        float alpha = sn / (2.0f * Q);
        float a0 = 1.0f + alpha / A;
        b0[k] = (1.0f + alpha * A) / a0;
        b1[k] = (-2.0f * cs) / a0;
        a1[k] = (-2.0f * cs) / a0;
        b2[k] = (1.0f - alpha * A) / a0;
        a2[k] = (1.0f - alpha / A) / a0;
    }

    void prepare (double rate)
    {
        float fs = (float) rate;

        for (int k = 0; k < n; ++k)
        {
            coefficients (k, 0.0f, fs);
            x1[k] = x2[k] = y1[k] = y2[k] = 0.0f;
            smoothed[k] = 0.0f;
            coeffGainDb[k] = 0.0f;
        }

        level = 0.0f;
        prepared = true;
    }

    float process (float x, const float* gains, float targetLevel, float fs)
    {
        if (! prepared)
            prepare ((double) fs);

        // One-pole smoothing in dB.
        float c = 1.0f - std::exp (-1.0f / (vo3::voicing::glideTimeConstantSeconds * fs));

        for (int k = 0; k < n; ++k)
        {
            smoothed[k] = ((gains[k] - smoothed[k]) * c) + smoothed[k];

            if (std::abs (smoothed[k] - coeffGainDb[k]) > vo3::voicing::recomputeThresholdDb)
            {
                coefficients (k, smoothed[k], fs);
                coeffGainDb[k] = smoothed[k];
            }
        }

        level = (c * (targetLevel - level)) + level;

        // The stages in direct form I, in band order (100 Hz first).
        for (int k = 0; k < n; ++k)
        {
            float y = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }

        // A NaN or infinity would stay in the memories for good: once the
        // output is not finite, every stage starts again from silence.
        if (! std::isfinite (x))
            for (int k = 0; k < n; ++k)
                x1[k] = x2[k] = y1[k] = y2[k] = 0.0f;

        return x * std::pow (10.0f, level / 20.0f);
    }
};
