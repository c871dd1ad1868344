// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace signals
{
    // The seed fixes the whole sequence, so two calls with the same arguments in one build give
    // the same samples. Values run from -amplitude up to, but not including, amplitude.
    inline std::vector<float> noise (size_t length, unsigned seed, float amplitude = 0.5f)
    {
        std::mt19937 generator { seed };
        std::uniform_real_distribution<float> distribution { -amplitude, amplitude };
        std::vector<float> samples (length);

        for (auto& sample : samples)
            sample = distribution (generator);

        return samples;
    }

    inline std::vector<float> sine (double frequency, double sampleRate, size_t length, double amplitude = 0.5)
    {
        std::vector<float> samples (length);

        // The phase comes from the index rather than a running sum, so rounding errors do not
        // build up over a long signal.
        for (size_t i = 0; i < length; ++i)
            samples[i] = (float) (amplitude * std::sin (2.0 * M_PI * frequency * (double) i / sampleRate));

        return samples;
    }

    /** Amplitude of the component at `frequency`, by projection onto a sine and
        a cosine. Exact for a steady sinusoid when the window holds whole cycles. */
    inline double amplitudeAt (const float* samples, size_t length, double frequency, double sampleRate)
    {
        double inPhase = 0.0, quadrature = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const auto phase = 2.0 * M_PI * frequency * (double) i / sampleRate;
            inPhase += samples[i] * std::cos (phase);
            quadrature += samples[i] * std::sin (phase);
        }

        // Over whole cycles a sine of amplitude A sums to A * length / 2, hence the factor 2 /
        // length: 0.5 over 48000 samples sums to 12000 and gives 0.5 back. The hypotenuse makes
        // the starting phase irrelevant.
        return 2.0 * std::hypot (inPhase, quadrature) / (double) length;
    }

    inline double decibels (double ratio) { return 20.0 * std::log10 (ratio); }
}
