// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cmath>

namespace vo3
{
    /** A host's own bypass without a click: each change crossfades between
        the equalised and the dry signal over 10 ms, in a straight line, and
        turns round smoothly if the host changes its mind halfway.

        At either end no arithmetic is done at all: fully on is the equalised
        signal as it is, fully off the dry signal bit for bit. */
    class BypassCrossfade
    {
    public:
        static constexpr double seconds = 0.01;

        /** The fade's length for a rate, at least one sample. */
        void setRate (double sampleRate) noexcept
        {
            const auto samples = std::round (sampleRate * seconds);
            length = samples >= 1.0 ? (int) std::fmin (samples, 1.0e9) : 1;
            position = on ? length : 0;
        }

        /** Straight to a state, as at the start of a stream: nothing to fade from. */
        void jumpTo (bool enabled) noexcept
        {
            on = enabled;
            position = on ? length : 0;
        }

        /** Heads for a state from wherever the fade is now. */
        void headFor (bool enabled) noexcept { on = enabled; }

        bool isFullyOn() const noexcept { return on && position == length; }
        bool isFullyOff() const noexcept { return ! on && position == 0; }

        /** Samples until the fade reaches the state it heads for. */
        int remaining() const noexcept { return on ? length - position : position; }

        /** The next `numSamples` of the fade, at most remaining() of them:
            wet becomes wet * g + dry * (1 - g), g moving one step towards
            the state it heads for on every sample. */
        void mix (float* const* wet, const float* const* dry, int numChannels, int numSamples) noexcept
        {
            const auto step = on ? 1 : -1;
            const auto start = position;

            for (int c = 0; c < numChannels; ++c)
            {
                auto at = start;

                for (int i = 0; i < numSamples; ++i)
                {
                    at += step;
                    const auto g = (float) ((double) at / (double) length);
                    wet[c][i] = at == length ? wet[c][i] : (at == 0 ? dry[c][i] : wet[c][i] * g + dry[c][i] * (1.0f - g));
                }
            }

            position = start + step * numSamples;
        }

    private:
        int length = 1, position = 1;
        bool on = true;
    };
}
