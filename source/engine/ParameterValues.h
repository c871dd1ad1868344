// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"

#include <cmath>

/*  How a value from outside (a host's normalised value, an LV2 port's plain
    value) becomes the value of a parameter, the one the audio path reads.

    The VST3's parameters are JUCE's, and its hosts' values reach the sound
    through JUCE's conversions; every other format must land on the very same
    float, or the two would not sound the same. So this is those conversions
    written out, step for step and operation for operation in single
    precision: the same rounding, the same order, the same results. The tests
    hold them to JUCE's own over millions of values.
*/
namespace vo3
{
    /** A gain or the level: -15 to +15 dB, linear, on steps of 0.01 dB counted from -15. */
    struct GainRange
    {
        static constexpr float start = minimumDb, end = maximumDb, interval = stepDb;

        /** The nearest step, inside the range. */
        static float snapped (float dB) noexcept
        {
            const float onGrid = start + interval * std::floor ((dB - start) / interval + 0.5f);
            return onGrid <= start ? start : (onGrid >= end ? end : onGrid);
        }

        /** A plain value as a normalised one, 0 to 1 (snapped on the way, as JUCE does). */
        static float toNormalised (float dB) noexcept
        {
            return clampedTo0to1 ((snapped (dB) - start) / (end - start));
        }

        /** A normalised value as a plain one, on the grid. */
        static float fromNormalised (float normalised) noexcept
        {
            return snapped (start + (end - start) * clampedTo0to1 (normalised));
        }

        /** What the audio path reads once a host has set a normalised value:
            the parameter keeps the plain value, and the audio reads it back
            through the normalised one. A value that is no number leaves the
            parameter as it was. */
        static float fromHostValue (float normalised, float current) noexcept
        {
            if (std::isnan (normalised))
                return current;

            return fromNormalised (toNormalised (fromNormalised (normalised)));
        }

        /** The same for a plain value in dB, as an LV2 port holds it. */
        static float fromPlainValue (float dB, float current) noexcept
        {
            if (std::isnan (dB))
                return current;

            return fromHostValue (toNormalised (dB), current);
        }

    private:
        static float clampedTo0to1 (float value) noexcept
        {
            return value < 0.0f ? 0.0f : (1.0f < value ? 1.0f : value);
        }
    };

    /** The bypass switch holds only off (0) or on (1): on above one half. */
    struct Switch
    {
        static bool isOn (float value) noexcept { return value > 0.5f; }

        static float fromValue (float value, float current) noexcept
        {
            if (std::isnan (value))
                return current;

            return isOn (value) ? 1.0f : 0.0f;
        }
    };
}
