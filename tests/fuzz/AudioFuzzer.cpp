// SPDX-License-Identifier: GPL-3.0-or-later

/*  The audio path driven by bytes: any rate from 8 to 384 kHz, mono or
    stereo, prepared or not, blocks of 0 to 8192 samples with NaN, infinity,
    denormal and huge values among them, and parameters moved between blocks
    and between the parts of a block. Every sample must equal, bit for bit,
    what the definition of the channel makes of it.
*/

#include "helpers/DefinitionRun.h"
#include "helpers/SameBits.h"
#include "FuzzBytes.h"
#include "FuzzerEntryPoints.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
    using Bytes = FuzzBytes;

    juce::AudioProcessor::BusesLayout layoutFor (int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    /** Samples from a small generator, with special values where the bytes say. */
    void fill (juce::AudioBuffer<float>& buffer, Bytes& bytes)
    {
        auto state = bytes.triple() | 1u;
        const auto special = bytes.byte();
        const auto where = bytes.word();
        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 1.0e-40f, -3.0e-39f, 1.0e30f, -1.0e30f,
                                   std::numeric_limits<float>::max(), 0.0f };

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                state = state * 1664525u + 1013904223u;
                buffer.setSample (c, i, (float) (state >> 8) / (float) (1u << 24) - 0.5f);
            }

        if (special != 0 && buffer.getNumSamples() > 0)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = (int) where % buffer.getNumSamples(); i < buffer.getNumSamples(); i += 1 + (int) (special & 63u) * 37)
                    buffer.setSample (c, i, specials[(special >> 6) % std::size (specials)]);
    }

    struct Session
    {
        Vo3Processor processor;
        ChannelDefinition definitions[2];
        double rate = 44100.0;   // what an unprepared processor runs at
        int numChannels = 2;

        void prepare (double newRate)
        {
            rate = newRate;
            processor.prepareToPlay (rate, 8192);
            definitions[0].prepare (rate);
            definitions[1].prepare (rate);
        }

        void setParameter (Bytes& bytes)
        {
            const auto index = (int) (bytes.byte() % 9);
            auto* parameter = processor.getParameters()[index];
            parameter->setValueNotifyingHost ((float) bytes.word() / 65535.0f);
        }

        void process (int numSamples, Bytes& bytes)
        {
            juce::AudioBuffer<float> buffer (numChannels, numSamples);
            fill (buffer, bytes);
            const auto expected = expectedFromDefinition (processor, definitions, buffer, rate);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);

            for (int c = 0; c < numChannels; ++c)
                if (exactSamples::firstDifference (buffer.getReadPointer (c), expected.getReadPointer (c), (size_t) numSamples) < (size_t) numSamples)
                {
                    std::fprintf (stderr, "audio fuzzer: channel %d of a %d-sample block at %g Hz differs from the definition\n",
                                  c, numSamples, rate);
                    std::abort();
                }
        }
    };
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // As in the state fuzzer: JUCE up for good, its singletons made here.
    juce::initialiseJuce_GUI();
    Session warmUp;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Bytes bytes { data, size };
    Session session;

    const auto setup = bytes.byte();
    session.numChannels = (setup & 1) != 0 ? 1 : 2;
    session.processor.setBusesLayout (layoutFor (session.numChannels));

    auto newRate = [&] { return 8000.0 + (double) (bytes.triple() % 376001u); };

    if ((setup & 2) == 0)
        session.prepare (newRate());

    for (int operations = 0; bytes.more() && operations < 64; ++operations)
    {
        switch (bytes.byte() % 6)
        {
            case 0:
            case 1:
                session.setParameter (bytes);
                break;

            case 2:
                session.process ((int) (bytes.word() % 8193u), bytes);
                break;

            case 3:
            {
                // One host block in two parts, parameters moved in between.
                const auto numSamples = (int) (bytes.word() % 8193u);
                const auto split = numSamples > 0 ? (int) (bytes.word() % (unsigned) numSamples) : 0;
                session.process (split, bytes);
                session.setParameter (bytes);
                session.process (numSamples - split, bytes);
                break;
            }

            case 4:
                session.prepare (newRate());
                break;

            case 5:
                // From mono to stereo and back, as a host may switch layouts.
                session.numChannels = 3 - session.numChannels;
                session.processor.setBusesLayout (layoutFor (session.numChannels));
                break;
        }
    }

    return 0;
}
