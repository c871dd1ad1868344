/*
 * Sends each sample through seven peaking filters in series and then through an output gain. On
 * every sample `process` first moves the smoothed gains and level towards their targets, then
 * refreshes the coefficients of bands that have moved far enough, and only then filters. The first
 * call prepares the channel by itself, with flat bands and a level of 0 dB.
 */
#pragma once

#include <cmath>

/*  The equaliser channel written out literally, one sample at a time, with no
    caching of any kind: the model that the shipped channel must match bit for
    bit. Keep it plain; it is the definition, not an implementation.
*/
struct ReferenceChannel
{
    static constexpr float freqs[7] = { 100.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f };

    float b0[7], b1[7], b2[7], a1[7], a2[7];
    float x1[7], x2[7], y1[7], y2[7];
    float smoothed[7], computedAt[7];
    float level = 0.0f;
    bool prepared = false;

    void coefficients (int k, float g, float fs)
    {
        /* The filter's gain at its centre is A squared: 12 dB gives A of about 1.995 and a peak of
           about 3.98. At 0 dB A is 1, so the b and a terms match and the band passes the signal
           unchanged. */
        float A = std::pow (10.0f, g / 40.0f);
        float w0 = (freqs[k] * 6.2831855f) / fs;
        float sn = std::sin (w0);
        float cs = std::cos (w0);
        float alpha = sn * 0.5f;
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

        for (int k = 0; k < 7; ++k)
        {
            coefficients (k, 0.0f, fs);
            x1[k] = x2[k] = y1[k] = y2[k] = 0.0f;
            smoothed[k] = 0.0f;
            computedAt[k] = 0.0f;
        }

        level = 0.0f;
        prepared = true;
    }

    float process (float x, const float* gains, float targetLevel, float fs)
    {
        if (! prepared)
            prepare ((double) fs);

        /* One-pole smoothing with a time constant of 10 ms: at 48000 Hz that is 480 samples, and c
           is about 0.0021. */
        float c = 1.0f - std::exp (-1.0f / (0.01f * fs));

        for (int k = 0; k < 7; ++k)
        {
            smoothed[k] = ((gains[k] - smoothed[k]) * c) + smoothed[k];

            /* The comparison is with the gain last used for the coefficients, not with the
               previous sample's, so slow drift adds up until it passes 0.002 dB. */
            if (std::abs (smoothed[k] - computedAt[k]) > 0.002f)
            {
                coefficients (k, smoothed[k], fs);
                computedAt[k] = smoothed[k];
            }
        }

        level = (c * (targetLevel - level)) + level;

        for (int k = 0; k < 7; ++k)
        {
            float y = b0[k] * x + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
            /* The older value is moved along before the newer one replaces it; the other order
               would lose a sample of history. */
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }

        return x * std::pow (10.0f, level / 20.0f);
    }
};
