// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "BypassCrossfade.h"
#include "Engine.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vo3
{
    /** The audio path of a format whose host has a bypass of its own (the
        LV2's `enabled` port, CLAP's bypass parameter): the engine behind a
        crossfade, so that the host's bypass never clicks. Fully bypassed, the
        equaliser stands still and the audio passes exactly as it came.

        Plain data, nothing allocated: it lives inside the plug-in instance. */
    class HostBypassedPath
    {
    public:
        /** A new stream at a rate: the equaliser flat, and the host's bypass
            to start where it stands at the first block. */
        void start (double sampleRate) noexcept
        {
            rate = sampleRate;
            fade.setRate (rate);
            vo3::prepare (channels, rate);
            startOfStream = true;
        }

        /** Plays a stretch of audio in place, with the nine parameters'
            values (`values`, in host order) and the host's bypass as they
            stand for the whole stretch. */
        void run (float* const* audio, int numChannels, int numSamples, const float* values, bool enabled) noexcept
        {
            if (startOfStream)
                fade.jumpTo (enabled);
            else
                fade.headFor (enabled);

            startOfStream = false;

            for (int done = 0; done < numSamples && ! fade.isFullyOff();)
            {
                float* stretch[2] = { audio[0] + done, numChannels > 1 ? audio[1] + done : nullptr };

                if (fade.isFullyOn())
                {
                    process (stretch, numChannels, numSamples - done, values);
                    break;
                }

                const auto chunk = std::min ({ numSamples - done, fade.remaining(), maximumFadeChunk });
                const float* dry[2] = { fadeDry[0].data(), fadeDry[1].data() };

                for (int c = 0; c < numChannels; ++c)
                    std::memcpy (fadeDry[(size_t) c].data(), stretch[c], sizeof (float) * (size_t) chunk);

                process (stretch, numChannels, chunk, values);
                fade.mix (stretch, dry, numChannels, chunk);
                done += chunk;
            }
        }

    private:
        static constexpr int maximumFadeChunk = 256;

        void process (float* const* audio, int numChannels, int numSamples, const float* values) noexcept
        {
            const auto settings = BlockSettings::take ([values] (int parameter) { return values[parameter]; });
            vo3::processBlock (channels, audio, numChannels, numSamples, settings, rate);
        }

        ChannelPair channels;
        double rate = 44100.0;
        bool startOfStream = true;   // no stretch played since start
        BypassCrossfade fade;
        std::array<std::array<float, maximumFadeChunk>, 2> fadeDry {};
    };
}
