// SPDX-License-Identifier: GPL-3.0-or-later

#include "Engine.h"
#include "FlushToZero.h"

namespace vo3
{
    void prepare (ChannelPair& channels, double sampleRate) noexcept
    {
        for (auto& channel : channels)
            channel.prepare (sampleRate);
    }

    void processBlock (ChannelPair& channels, float* const* audio, int numChannels, int numSamples,
                       const BlockSettings& settings, double sampleRate) noexcept
    {
        // Bypass leaves the audio and the channels' state exactly as they are,
        // so the filters carry on from where they stopped when it is released.
        if (settings.bypassed || numSamples <= 0)
            return;

        const ScopedFlushToZero flushToZero;
        const auto* gains = settings.bandGainsDb.data();
        const auto rate = (float) sampleRate;

        if (numChannels == 1)
            Vo3Channel::processBlock (channels[0], audio[0], nullptr, nullptr, numSamples, gains, settings.levelDb, rate);
        else if (numChannels >= 2)
            Vo3Channel::processBlock (channels[0], audio[0], &channels[1], audio[1], numSamples, gains, settings.levelDb, rate);
    }
}
