// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "plugin/PluginProcessor.h"
#include "helpers/AudioHelpers.h"

#include <memory>
#include <vector>

/** Drives a Vo3Processor the way a host does. */
namespace processorDriver
{
    using namespace audioHelpers;

    // Takes the value in the parameter's own units; `id` must name an existing parameter, since
    // the pointer is used unchecked.
    inline void setPlain (Vo3Processor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // JUCE takes host changes normalised to 0..1, so the plain value is converted through the
        // parameter's range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Reads back in the units setPlain takes, not normalised.
    inline float plain (Vo3Processor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    /** The nine parameter IDs in host order. */
    inline std::vector<juce::String> allIds()
    {
        std::vector<juce::String> ids;

        for (const auto& parameter : vo3::parameters)
            ids.push_back (parameter.id);

        return ids;
    }

    inline std::unique_ptr<Vo3Processor> makePrepared (double rate = 48000.0, int channels = 2, int blockSize = 512)
    {
        auto processor = std::make_unique<Vo3Processor>();
        // The layout is set before preparing, so that prepareToPlay sees the final channel count.
        // A refused layout fails the test but still returns a processor.
        EXPECT_TRUE (processor->setBusesLayout (layoutFor (channels)));
        // prepareToPlay does not store these itself; getSampleRate() and getBlockSize() report
        // what is set here.
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }
}
