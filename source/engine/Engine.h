// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"
#include "../dsp/Vo3Channel.h"
#include "ParameterValues.h"

#include <array>

/*  The audio path of every format, in plain C++: what a block plays with, and
    how it goes through the equaliser. The VST3's processor and the LV2
    plug-ins are thin adapters over it, each holding its own two channels and
    its own parameter values, so both make the same sound from the same
    values by construction.
*/
namespace vo3
{
    /** What one block plays with, taken once at its start: a change made
        during the block is heard from the next one. */
    struct BlockSettings
    {
        bool bypassed = false;
        std::array<float, numBands> bandGainsDb {};
        float levelDb = 0.0f;

        /** Reads the parameters through `valueOf (parameterIndex)`, once each
            and the bypass switch first: a bypassed block reads nothing more. */
        template <typename ValueOf>
        static BlockSettings take (ValueOf&& valueOf)
        {
            BlockSettings settings;
            settings.bypassed = Switch::isOn (valueOf (bypassParameter));

            if (settings.bypassed)
                return settings;

            for (int band = 0; band < numBands; ++band)
                settings.bandGainsDb[(size_t) band] = valueOf (band);

            settings.levelDb = valueOf (levelParameter);
            return settings;
        }
    };

    /** The highest sample rate the equaliser is sound at, twice the highest
        any audio interface offers. Far above it the lowest band's cosine
        rounds to 1 in single precision, which puts a pole of its filter on
        the unit circle: the filter no longer settles. */
    inline constexpr double maximumSampleRate = 1536000.0;

    /** The equaliser for a stream: one channel per audio channel, the first
        alone for mono. */
    using ChannelPair = std::array<Vo3Channel, 2>;

    /** Both channels ready for a rate: flat filters, empty memories. */
    void prepare (ChannelPair& channels, double sampleRate) noexcept;

    /** One block, in place. Unless bypassed, the first one or two audio
        channels go through the equaliser, with flush-to-zero on; any further
        channels, and every sample of a bypassed block, stay exactly as they
        are, and a bypassed block leaves the equaliser standing still. */
    void processBlock (ChannelPair& channels, float* const* audio, int numChannels, int numSamples,
                       const BlockSettings& settings, double sampleRate) noexcept;
}
