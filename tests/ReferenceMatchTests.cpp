/*
 * Runs one processor and two reference channels side by side for 160 blocks per scenario and
 * compares their output after every block. Each block first moves parameters, then draws a size
 * and an input, copies that input for the references, and lets both sides process it. Filter state
 * and sample position carry over from block to block, so a difference in history can surface
 * later. Preparation, layout changes and bypass must therefore reach both sides at the same block.
 */
#include "helpers/ProcessorFixture.h"
#include "helpers/ReferenceChannel.h"
#include "helpers/Signals.h"

#include <random>

using namespace processorDriver;

/*  The processor against the literal channel model, bit for bit, through
    whatever a host may throw at it: any block size, parameters that jump or
    stand still, bypass toggled mid-stream, processing before and after
    prepareToPlay, mono and stereo, and a switch from mono to stereo.
*/
struct Scenario
{
    const char* name;
    double rate;
    bool stereo;
    // When false, both sides run unprepared up to block 80 and are prepared there, in mid-stream.
    bool preparedFirst;
    bool sines;
    bool automation;
    // Starts in mono and turns stereo at block 40; it has an effect only together with `stereo`.
    bool startsMono;

    // GoogleTest finds this by argument lookup and prints the scenario's name in place of its raw
    // bytes.
    friend void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }
};

class ProcessorMatchesReference : public ::testing::TestWithParam<Scenario> {};

TEST_P (ProcessorMatchesReference, OnEverySample)
{
    const auto& scenario = GetParam();
    // The fixed seed makes a failure repeatable. Everything draws from this one generator, so
    // adding or moving a draw changes all later blocks.
    std::mt19937 random { 1234 };
    auto chance = [&] (double p) { return std::uniform_real_distribution<double> (0.0, 1.0) (random) < p; };

    Vo3Processor processor;
    ReferenceChannel references[2];
    double rate = 44100.0;   // what an unprepared processor runs at

    auto setLayout = [&] (bool stereo)
    {
        const auto set = stereo ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    };

    // Both references are prepared even in mono, so the second is ready when the layout turns
    // stereo.
    auto prepare = [&]
    {
        rate = scenario.rate;
        processor.prepareToPlay (rate, 4096);
        references[0].prepare (rate);
        references[1].prepare (rate);
    };

    setLayout (scenario.stereo && ! scenario.startsMono);

    if (scenario.preparedFirst)
        prepare();

    const int blockSizes[] = { 1, 2, 31, 64, 100, 512, 1000, 4096 };
    const auto ids = allIds();
    long long position = 0;

    for (int block = 0; block < 160; ++block)
    {
        if (! scenario.preparedFirst && block == 80)
            prepare();

        // No prepare follows the switch: the first channel carries on with its history, while the
        // second reference has not processed a sample yet.
        if (scenario.startsMono && block == 40)
            setLayout (true);

        // Parameter moves, as automation or a user would make them.
        if (block == 0 || (scenario.automation ? chance (0.7) : chance (0.05)))
        {
            // Block 0 sets all seven bands; later each moves with an even chance, so some jump
            // while others stand still.
            for (int band = 0; band < 7; ++band)
                if (block == 0 || chance (0.5))
                    setPlain (processor, ids[(size_t) band], std::uniform_real_distribution<float> (-15.0f, 15.0f) (random));

            if (chance (0.5))
                setPlain (processor, "level", std::uniform_real_distribution<float> (-15.0f, 15.0f) (random));
        }

        // At 8 percent a block, bypass flips about 13 times in 160 blocks.
        if (chance (0.08))
            setPlain (processor, "bypass", plain (processor, "bypass") > 0.5f ? 0.0f : 1.0f);

        const auto numSamples = blockSizes[std::uniform_int_distribution<size_t> (0, std::size (blockSizes) - 1) (random)];
        const auto numChannels = processor.getTotalNumInputChannels();
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
            {
                // Counted from the start of the run, so the sines continue across block borders.
                // The first sine is twice as fast in channel 1, which makes the channels differ.
                const auto t = (double) (position + i);
                buffer.setSample (c, i, scenario.sines ? (float) (0.4 * std::sin (0.031 * t * (c + 1)) + 0.2 * std::sin (0.0047 * t))
                                                       : std::uniform_real_distribution<float> (-0.5f, 0.5f) (random));
            }

        // Copied before processBlock, which overwrites its buffer.
        auto expected = buffer;
        const auto bypassed = plain (processor, "bypass") > 0.5f;

        // In bypass the expected output is the input itself and the references do not advance, so
        // the processor's state must stand still too.
        if (! bypassed)
        {
            float gains[7];
            for (int band = 0; band < 7; ++band)
                gains[band] = plain (processor, ids[(size_t) band]);

            const auto level = plain (processor, "level");

            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    expected.setSample (c, i, references[c].process (expected.getSample (c, i), gains, level, (float) rate));
        }

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // Stops at the first mismatch, since later blocks build on the same state.
        for (int c = 0; c < numChannels; ++c)
            ASSERT_TRUE (sameSamples (buffer, c, expected.getReadPointer (c), numSamples))
                << "block " << block << " (" << numSamples << " samples" << (bypassed ? ", bypassed" : "") << "), channel " << c;

        position += numSamples;
    }
}

// The flags follow the field order: stereo, preparedFirst, sines, automation, startsMono. Names
// become part of the test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P (Scenarios, ProcessorMatchesReference, ::testing::Values (
    Scenario { "StereoNoiseAutomated48k", 48000.0, true, true, false, true, false },
    Scenario { "StereoSinesStill44k", 44100.0, true, true, true, false, false },
    Scenario { "MonoNoiseAutomated96k", 96000.0, false, true, false, true, false },
    Scenario { "MonoSinesStill22k", 22050.0, false, true, true, false, false },
    Scenario { "StereoUnpreparedThenPrepared192k", 192000.0, true, false, false, true, false },
    Scenario { "MonoUnpreparedThenPrepared48k", 48000.0, false, false, true, true, false },
    Scenario { "MonoThenStereo48k", 48000.0, true, true, false, true, true },
    Scenario { "MonoThenStereoStill44k", 44100.0, true, true, true, false, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
