// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "plugin/PluginProcessor.h"
#include "dsp/ChannelDefinition.h"

/** What the processor must make of a block, worked out by the channel's
    definition: one ChannelDefinition per audio channel, fed the block's
    parameter snapshot, with flush-to-zero on as in processBlock. A bypassed
    block is left as it is. */
inline juce::AudioBuffer<float> expectedFromDefinition (Vo3Processor& processor, ChannelDefinition (&definitions)[2],
                                                        const juce::AudioBuffer<float>& block, double sampleRate)
{
    auto expected = block;

    if (processor.apvts.getRawParameterValue (vo3::bypassId)->load() > 0.5f)
        return expected;

    float gains[Vo3Processor::numBands];

    for (size_t band = 0; band < vo3::bands.size(); ++band)
        gains[band] = processor.apvts.getRawParameterValue (vo3::bands[band].id)->load();

    const auto level = processor.apvts.getRawParameterValue (vo3::levelId)->load();
    const juce::ScopedNoDenormals flushToZeroAsTheProcessorDoes;

    for (int c = 0; c < juce::jmin (2, expected.getNumChannels()); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            expected.setSample (c, i, definitions[c].process (expected.getSample (c, i), gains, level, (float) sampleRate));

    return expected;
}
