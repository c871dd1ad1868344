/*
 * Plays whole signals through a Vo3Processor and compares the outcome bit for bit. A test takes a
 * processor from makePrepared, moves its parameters in plain units with setPlain, sends samples
 * through processInBlocks and checks a channel with sameSamples. The helpers keep no state of
 * their own: whatever carries over between blocks or calls lives in the processor, so a run that
 * must start fresh needs a new one.
 */
#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

/** Helpers for driving a Vo3Processor the way a host does. */
namespace processorDriver
{
    inline void setPlain (Vo3Processor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        /* The value passes through the parameter's range on its way to 0 to 1, so reading it back
           with `plain` may give a rounded figure. */
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    inline float plain (Vo3Processor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    inline std::vector<juce::String> allIds()
    {
        std::vector<juce::String> ids (std::begin (Vo3Processor::bandIds), std::end (Vo3Processor::bandIds));
        ids.push_back ("level");
        ids.push_back ("bypass");
        return ids;
    }

    inline std::unique_ptr<Vo3Processor> makePrepared (double rate = 48000.0, int channels = 2, int blockSize = 512)
    {
        auto processor = std::make_unique<Vo3Processor>();
        /* Any count other than 1 gives stereo, on the input and the output alike. */
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor->setBusesLayout (layout));
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }

    /** Processes `input` (one vector per channel) in blocks of `blockSize`. */
    inline juce::AudioBuffer<float> processInBlocks (Vo3Processor& processor,
                                                     const std::vector<std::vector<float>>& input,
                                                     int blockSize)
    {
        const auto numChannels = (int) input.size();
        /* The first channel sets the length, so there must be one, and the others must be at least
           as long. */
        const auto length = (int) input[0].size();
        juce::AudioBuffer<float> output (numChannels, length);
        juce::MidiBuffer midi;

        for (int start = 0; start < length; start += blockSize)
        {
            /* 1000 samples in blocks of 300 go through as 300, 300, 300 and 100. */
            const auto count = juce::jmin (blockSize, length - start);
            juce::AudioBuffer<float> block (numChannels, count);

            for (int c = 0; c < numChannels; ++c)
                block.copyFrom (c, 0, input[(size_t) c].data() + start, count);

            /* The block is both input and output: the processor overwrites the copy, and the
               caller's input stays as it was. */
            processor.processBlock (block, midi);

            for (int c = 0; c < numChannels; ++c)
                output.copyFrom (c, start, block, c, 0, count);
        }

        return output;
    }

    inline bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const float* b, int length)
    {
        /* Bytes are compared, not values: 0.0 and -0.0 differ, while a NaN matches a NaN of the
           same bits. */
        return std::memcmp (a.getReadPointer (channelA), b, sizeof (float) * (size_t) length) == 0;
    }
}
