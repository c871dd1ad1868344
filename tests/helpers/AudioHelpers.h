// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "helpers/SameBits.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <vector>

/** Test chores shared by the in-process and the hosted tests: both drive a
    juce::AudioProcessor, ours directly or a plug-in instance loaded from the
    bundle. */
namespace audioHelpers
{
    /** Mono in and out for one channel, stereo for two. */
    inline juce::AudioProcessor::BusesLayout layoutFor (int numChannels)
    {
        // Any count other than 1 gives stereo.
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    // For pairs that layoutFor() cannot express, such as mono in and stereo out.
    inline juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    }

    inline juce::AudioBuffer<float> bufferFrom (const std::vector<std::vector<float>>& channels)
    {
        // The first channel sets the length for all, so there must be at least one channel, and
        // none may be shorter than the first: the copy below reads that many samples from each.
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, channels[(size_t) c].data(), buffer.getNumSamples());

        return buffer;
    }

    /** Runs the whole buffer through the processor in place, in host-sized blocks. */
    inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
    {
        juce::MidiBuffer midi;

        // The block size must be positive, or the loop would never advance. The last block takes
        // what is left: 1000 samples in blocks of 480 run as 480, 480 and 40.
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto count = juce::jmin (blockSize, buffer.getNumSamples() - start);
            // Refers to the caller's samples from `start` on without copying them, which is how
            // the processor's output ends up in `buffer`.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, count);
            processor.processBlock (block, midi);
        }
    }

    /** The processed copy of `input`. */
    inline juce::AudioBuffer<float> processedInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float> input, int blockSize)
    {
        // Taking `input` by value leaves the caller's buffer as it was, provided that buffer owns
        // its samples. A JUCE buffer made to refer to outside memory shares that memory with its
        // copies, and would be processed in place.
        processInBlocks (processor, input, blockSize);
        return input;
    }

    /** Bit-for-bit equality of two buffers, or of one channel of each; says
        where they first differ. */
    inline ::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                                   int onlyChannel = -1)
    {
        // With a single channel chosen, the channel counts may differ, so a channel of a mono
        // buffer can be held to the same channel of a stereo one. The chosen index must exist in
        // both.
        if (actual.getNumSamples() != expected.getNumSamples()
            || (onlyChannel < 0 && actual.getNumChannels() != expected.getNumChannels()))
            return ::testing::AssertionFailure() << actual.getNumChannels() << " x " << actual.getNumSamples() << " samples instead of "
                                                 << expected.getNumChannels() << " x " << expected.getNumSamples();

        // Both ends are included: choosing channel 1 makes first and last 1, while comparing
        // everything in a stereo buffer gives 0 and 1.
        const auto first = onlyChannel < 0 ? 0 : onlyChannel;
        const auto last = onlyChannel < 0 ? actual.getNumChannels() - 1 : onlyChannel;
        const auto length = (size_t) actual.getNumSamples();

        for (int c = first; c <= last; ++c)
        {
            const auto i = exactSamples::firstDifference (actual.getReadPointer (c), expected.getReadPointer (c), length);

            // An index below the length marks a difference; otherwise the channel matched
            // throughout.
            if (i < length)
                return ::testing::AssertionFailure() << "channel " << c << ", sample " << i << ": " << actual.getSample (c, (int) i)
                                                     << " instead of " << expected.getSample (c, (int) i);
        }

        return ::testing::AssertionSuccess();
    }

    /** The same for two runs of samples. */
    inline ::testing::AssertionResult sameSamples (const std::vector<float>& actual, const std::vector<float>& expected)
    {
        // Checked before comparing, since a single length then serves for both vectors.
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << actual.size() << " samples instead of " << expected.size();

        const auto i = exactSamples::firstDifference (actual.data(), expected.data(), actual.size());

        // Two empty vectors count as the same, as no index is below zero.
        if (i < actual.size())
            return ::testing::AssertionFailure() << "sample " << i << ": " << actual[i] << " instead of " << expected[i];

        return ::testing::AssertionSuccess();
    }
}
