// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/DefinitionRun.h"
#include "helpers/ProcessorDriver.h"

#include <limits>
#include <random>

using namespace processorDriver;

/*  The processor against the definition of the channel, bit for bit, through
    whatever a host may throw at it: any block size, parameters that jump or
    stand still, bypass toggled mid-stream, processing before and after
    prepareToPlay, mono and stereo, a switch from mono to stereo, signals that
    decay into the denormal range, NaN, infinity and huge values, and rates at
    which the top bands reach half the sample rate. The definition runs with
    flush-to-zero on, as the processor does.
*/
enum class Signal { noise, sines, noiseThenSilence, withNonFinite, huge };

// One row of the table at the end. startsMono overrides stereo for the opening layout and brings a
// change to two channels at block 40; preparedFirst false delays prepareToPlay to block 80.
struct Scenario
{
    const char* name;
    double rate;
    bool stereo;
    bool preparedFirst;
    Signal signal;
    bool automation;
    bool startsMono;

    // GoogleTest finds this friend through the argument's type and prints the name instead of the
    // struct's raw bytes.
    friend void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }
};

namespace
{
    /** One input sample of channel c at stream position t, in block `block` of 160. */
    float inputSample (Signal signal, int block, int c, double t, std::mt19937& random)
    {
        auto noise = [&] (float amplitude) { return std::uniform_real_distribution<float> (-amplitude, amplitude) (random); };

        switch (signal)
        {
            case Signal::sines:
                // Draws nothing from random. The factor c + 1 doubles the first sine's frequency
                // on channel 1, so swapped channels would not match.
                return (float) (0.4 * std::sin (0.031 * t * (c + 1)) + 0.2 * std::sin (0.0047 * t));

            case Signal::noiseThenSilence:
                // Noise in blocks 0 to 39 and 100 to 109, exact zeros elsewhere: the sound dies
                // away twice, over 60 blocks and then over 50.
                return block < 40 || (block >= 100 && block < 110) ? noise (0.5f) : 0.0f;

            case Signal::withNonFinite:
            {
                // Both ends are included, so 3 of 4001 rolls are non-finite, about one sample in
                // 1334.
                const auto roll = std::uniform_int_distribution<int> (0, 4000) (random);

                if (roll == 0) return std::numeric_limits<float>::quiet_NaN();
                if (roll == 1) return std::numeric_limits<float>::infinity();
                if (roll == 2) return -std::numeric_limits<float>::infinity();
                return noise (0.5f);
            }

            case Signal::huge:
                // Blocks 0, 3, 6 and so on are huge but still finite as floats, though their
                // squares can overflow. The normal blocks in between show what state the huge ones
                // leave behind.
                return block % 3 == 0 ? noise (1.0e30f) : noise (0.5f);

            case Signal::noise:
            default:
                return noise (0.5f);
        }
    }
}

class ProcessorMatchesDefinition : public ::testing::TestWithParam<Scenario> {};

TEST_P (ProcessorMatchesDefinition, OnEverySample)
{
    const auto& scenario = GetParam();
    // The fixed seed repeats the same run with a given standard library. Noise, parameter moves
    // and block sizes share this generator, so one more or one fewer draw changes everything after
    // it.
    std::mt19937 random { 1234 };
    auto chance = [&] (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < p; };

    Vo3Processor processor;
    ChannelDefinition definitions[2];
    double rate = 44100.0;   // what an unprepared processor runs at

    // Moves rate, processor and definitions together, since expectedFromDefinition later takes
    // this rate. 4096 is the largest entry of blockSizes.
    auto prepare = [&]
    {
        rate = scenario.rate;
        processor.prepareToPlay (rate, 4096);
        definitions[0].prepare (rate);
        definitions[1].prepare (rate);
    };

    ASSERT_TRUE (processor.setBusesLayout (layoutFor (scenario.stereo && ! scenario.startsMono ? 2 : 1)));

    if (scenario.preparedFirst)
        prepare();

    const int blockSizes[] = { 1, 2, 31, 64, 100, 512, 1000, 4096 };
    const auto ids = allIds();
    long long position = 0;

    for (int block = 0; block < 160; ++block)
    {
        if (! scenario.preparedFirst && block == 80)
            prepare();

        if (scenario.startsMono && block == 40)
        {
            // No prepare() follows the switch, so the second channel has to start correctly from
            // the layout change alone.
            ASSERT_TRUE (processor.setBusesLayout (layoutFor (2)));
        }

        // Parameter moves, as automation or a user would make them.
        if (block == 0 || (scenario.automation ? chance (0.7) : chance (0.05)))
        {
            // Block 0 moves all seven bands. Later, with automation, a band moves in about 0.7 *
            // 0.5 = 35% of blocks; without it, in about 2.5%.
            for (int band = 0; band < 7; ++band)
                if (block == 0 || chance (0.5))
                    setPlain (processor, ids[(size_t) band], std::uniform_real_distribution<float> (-15.0f, 15.0f) (random));

            if (chance (0.5))
                setPlain (processor, "level", std::uniform_real_distribution<float> (-15.0f, 15.0f) (random));
        }

        // Outside the automation condition, so bypass also flips in the still scenarios, on
        // average about 13 times in 160 blocks.
        if (chance (0.08))
            setPlain (processor, "bypass", plain (processor, "bypass") > 0.5f ? 0.0f : 1.0f);

        const auto numSamples = blockSizes[std::uniform_int_distribution<size_t> (0, std::size (blockSizes) - 1) (random)];
        // Read again for each block, because the layout can change at block 40.
        const auto numChannels = processor.getTotalNumInputChannels();
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, inputSample (scenario.signal, block, c, (double) (position + i), random));

        const auto bypassed = plain (processor, "bypass") > 0.5f;
        // Must come before processBlock, which works in place: afterwards the input would be gone.
        const auto expected = expectedFromDefinition (processor, definitions, buffer, rate);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        ASSERT_TRUE (sameSamples (buffer, expected))
            << "block " << block << " (" << numSamples << " samples" << (bypassed ? ", bypassed" : "") << ")";

        position += numSamples;
    }
}

INSTANTIATE_TEST_SUITE_P (Scenarios, ProcessorMatchesDefinition, ::testing::Values (
    Scenario { "StereoNoiseAutomated48k", 48000.0, true, true, Signal::noise, true, false },
    Scenario { "StereoSinesStill44k", 44100.0, true, true, Signal::sines, false, false },
    Scenario { "MonoNoiseAutomated96k", 96000.0, false, true, Signal::noise, true, false },
    Scenario { "MonoSinesStill22k", 22050.0, false, true, Signal::sines, false, false },
    Scenario { "StereoUnpreparedThenPrepared192k", 192000.0, true, false, Signal::noise, true, false },
    Scenario { "MonoUnpreparedThenPrepared48k", 48000.0, false, false, Signal::sines, true, false },
    Scenario { "MonoThenStereo48k", 48000.0, true, true, Signal::noise, true, true },
    Scenario { "MonoThenStereoStill44k", 44100.0, true, true, Signal::sines, false, true },
    Scenario { "StereoNoiseThenSilentTail48k", 48000.0, true, true, Signal::noiseThenSilence, false, false },
    Scenario { "MonoNoiseThenSilentTailAutomated44k", 44100.0, false, true, Signal::noiseThenSilence, true, false },
    Scenario { "StereoNaNAndInfinity48k", 48000.0, true, true, Signal::withNonFinite, true, false },
    Scenario { "StereoHugeValues44k", 44100.0, true, true, Signal::huge, true, false },
    Scenario { "StereoNoiseAutomated8k", 8000.0, true, true, Signal::noise, true, false },
    Scenario { "MonoSinesStill12k8", 12800.0, false, true, Signal::sines, false, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
