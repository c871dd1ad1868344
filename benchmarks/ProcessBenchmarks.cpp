// SPDX-License-Identifier: GPL-3.0-or-later

/*  What a block of the equaliser costs, side by side with two yardsticks:
    the same equaliser built the usual JUCE way (one dsp::IIR::Filter per band
    and channel, each run over the whole block in turn, no smoothing), and the
    definition of the channel (ChannelDefinition), run one sample at a time.

    All cases: 48 kHz, stereo, 512-sample blocks. Times are per stereo frame.
*/

#include "plugin/PluginProcessor.h"
#include "dsp/ChannelDefinition.h"
#include "helpers/Signals.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_dsp/processors/juce_IIRFilter.cpp>

#include <benchmark/benchmark.h>

#include <map>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    // One gain per band, in dB and in band order. None is zero, so every band's filter really
    // changes the signal.
    constexpr float restingGains[7] = { 6.0f, -3.5f, 2.0f, -9.0f, 4.25f, 12.0f, -1.0f };
    constexpr float restingLevel = -2.0f;


    /** A second of stereo noise, read out block by block. */
    struct NoiseSource
    {
        std::vector<float> left = signals::noise ((size_t) rate, 1), right = signals::noise ((size_t) rate, 2);
        size_t position = 0;

        void fill (juce::AudioBuffer<float>& block)
        {
            // One second holds 48000 / 512 = 93.75 blocks, so 93 whole ones are read. After the
            // 93rd, position is 47616; another 512 would pass 48000, so reading starts over and
            // the last 384 samples go unused.
            if (position + blockSize > left.size())
                position = 0;

            block.copyFrom (0, 0, left.data() + position, blockSize);
            block.copyFrom (1, 0, right.data() + position, blockSize);
            position += blockSize;
        }
    };

    /** New targets for every parameter on every block: jumps anywhere in the
        range (the smoothing never rests), or slow sweeps (half a hertz, as a
        hand on a fader or an LFO would draw them). */
    struct Automation
    {
        // Each entry holds the seven band gains in band order, then the level at index 7, all in
        // dB.
        std::vector<std::array<float, 8>> targets;
        size_t next = 0;

        // Fills the table up front, so that no random number or sine is computed in a timed loop.
        // The seed is fixed: the processor and the definition are given the same moves.
        explicit Automation (bool jumps)
        {
            std::mt19937 random { 5 };
            std::uniform_real_distribution<float> dB { -15.0f, 15.0f };
            targets.resize (997);

            for (size_t block = 0; block < targets.size(); ++block)
                for (size_t k = 0; k < 8; ++k)
                {
                    // The time at which the block starts. The sine below takes 2 seconds for a
                    // cycle, or 187.5 blocks, and k shifts each parameter by one radian so that
                    // the eight do not move in step.
                    const auto seconds = (double) (block * blockSize) / rate;
                    const auto value = jumps ? dB (random) : (float) (12.0 * std::sin (M_PI * seconds + (double) k));
                    // Rounds to the 0.01 dB grid of the parameters: 3.14159 becomes 314.159, then
                    // 314, then 3.14.
                    targets[block][k] = std::round (value * 100.0f) / 100.0f;
                }
        }

        // The counter only grows and the remainder wraps it, so entry 0 follows entry 996. The
        // reference points into the table and holds for as long as the Automation does.
        const std::array<float, 8>& advance() { return targets[next++ % targets.size()]; }
    };

    // Call it after the timed loop, when the iteration count is final. The rate flag divides the
    // frames by the elapsed time and the invert flag turns that over: 512000 frames in 5.12 ms are
    // 1e8 frames a second, shown as 10 ns per frame.
    void countFrames (benchmark::State& state, int framesPerIteration)
    {
        // Shown as seconds per frame, with the SI prefix (n for nanoseconds).
        state.counters["per_frame"] = benchmark::Counter ((double) framesPerIteration * (double) state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    std::unique_ptr<Vo3Processor> settledProcessor()
    {
        auto processor = std::make_unique<Vo3Processor>();
        processor->prepareToPlay (rate, blockSize);

        // Writes straight to the atomics that processBlock loads, so the next block already sees
        // the values. Index 7 is the level; bypass keeps its default, off, or the blocks would
        // pass through unprocessed.
        for (int k = 0; k < 8; ++k)
            processor->apvts.getRawParameterValue (vo3::parameters[(size_t) k].id)->store (k < 7 ? restingGains[k] : restingLevel);

        // Two seconds bring every smoothed value to its fixed point.
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        NoiseSource noise;

        // 96000 / 512 is cut to 187 blocks, just under two seconds.
        for (int i = 0; i < 2 * (int) rate / blockSize; ++i)
        {
            noise.fill (block);
            processor->processBlock (block, midi);
        }

        return processor;
    }

    //==============================================================================
    void shippedAtRest (benchmark::State& state)
    {
        auto processor = settledProcessor();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        NoiseSource noise;

        for (auto _ : state)
        {
            // The block is processed in place, so it needs fresh noise each time; otherwise the
            // output would be equalised again and again. This copy is timed in the other cases
            // too, so both sides of a ratio carry it.
            noise.fill (block);
            processor->processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countFrames (state, blockSize);
    }

    // Needs no settling time: the coefficients are computed once and stay fixed.
    void juceCascadeAtRest (benchmark::State& state)
    {
        using Filter = juce::dsp::IIR::Filter<float>;
        std::array<std::array<Filter, 7>, 2> filters;
        // One channel, because each filter keeps the state of a single channel; stereo takes two
        // sets of seven.
        const juce::dsp::ProcessSpec processSpec { rate, (juce::uint32) blockSize, 1 };

        for (auto& channel : filters)
            for (size_t band = 0; band < 7; ++band)
            {
                // Same frequencies, Qs and gains as the processor's bands. makePeakFilter wants a
                // linear factor, not dB: 6 dB becomes about 1.995.
                channel[band].coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
                    rate, vo3::bands[band].frequencyHz, vo3::bands[band].q, juce::Decibels::decibelsToGain (restingGains[band]));
                channel[band].prepare (processSpec);
            }

        juce::AudioBuffer<float> block (2, blockSize);
        NoiseSource noise;

        for (auto _ : state)
        {
            noise.fill (block);
            juce::dsp::AudioBlock<float> audio (block);

            for (size_t channel = 0; channel < 2; ++channel)
            {
                // A view of the buffer's own samples, not a copy: each filter overwrites them and
                // the next one reads the result, which puts the bands in series.
                auto single = audio.getSingleChannelBlock (channel);

                for (auto& filter : filters[channel])
                    filter.process (juce::dsp::ProcessContextReplacing<float> (single));
            }

            block.applyGain (juce::Decibels::decibelsToGain (restingLevel));
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countFrames (state, blockSize);
    }

    enum class Moves { none, sweeps, jumps };

    void runDefinition (benchmark::State& state, Moves moves)
    {
        ChannelDefinition channels[2];
        channels[0].prepare (rate);
        channels[1].prepare (rate);
        juce::AudioBuffer<float> block (2, blockSize);
        NoiseSource noise;
        // With Moves::none the table is still built, but never read.
        Automation automation { moves == Moves::jumps };
        std::array<float, 8> targets;
        std::copy (std::begin (restingGains), std::end (restingGains), targets.begin());
        // The definition takes the gains as a pointer and the level on its own, so the eighth
        // value is passed separately in each call.
        targets[7] = restingLevel;

        // 96000 silent samples per channel at the resting targets, before timing starts: about as
        // long as settledProcessor runs the processor.
        for (int i = 0; i < 2 * (int) rate; ++i)
            for (auto& channel : channels)
                channel.process (0.0f, targets.data(), targets[7], (float) rate);

        for (auto _ : state)
        {
            // New targets come once per block and hold for its 512 samples, as they do for the
            // processor, which loads its parameters once per block.
            if (moves != Moves::none)
                targets = automation.advance();

            noise.fill (block);

            for (int c = 0; c < 2; ++c)
            {
                auto* samples = block.getWritePointer (c);

                for (int i = 0; i < blockSize; ++i)
                    samples[i] = channels[c].process (samples[i], targets.data(), targets[7], (float) rate);
            }

            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countFrames (state, blockSize);
    }

    void definitionAtRest (benchmark::State& state) { runDefinition (state, Moves::none); }
    void definitionAutomated (benchmark::State& state) { runDefinition (state, Moves::jumps); }
    void definitionSwept (benchmark::State& state) { runDefinition (state, Moves::sweeps); }

    // Starts from the resting values, then moves all eight parameters before every block. The
    // stores are part of the timed work.
    void runShippedAutomated (benchmark::State& state, Moves moves)
    {
        auto processor = settledProcessor();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        NoiseSource noise;
        Automation automation { moves == Moves::jumps };

        for (auto _ : state)
        {
            const auto& targets = automation.advance();

            for (int k = 0; k < 8; ++k)
                processor->apvts.getRawParameterValue (vo3::parameters[(size_t) k].id)->store (targets[(size_t) k]);

            noise.fill (block);
            processor->processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        countFrames (state, blockSize);
    }

    void shippedAutomated (benchmark::State& state) { runShippedAutomated (state, Moves::jumps); }
    void shippedSwept (benchmark::State& state) { runShippedAutomated (state, Moves::sweeps); }

    /** One loud block, then `quietBlocks` more: of silence (the filters ring
        down through the denormal range) or of noise (the steady case). */
    void runTail (benchmark::State& state, bool silence)
    {
        // 40 blocks are about 0.43 seconds at 48 kHz.
        constexpr int quietBlocks = 40;
        auto processor = settledProcessor();
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        NoiseSource noise;

        for (auto _ : state)
        {
            for (int i = 0; i <= quietBlocks; ++i)
            {
                // Block 0 is noise in both cases, so each iteration excites the filters afresh.
                // The later blocks must be cleared every time, because processBlock has left its
                // own output in the buffer.
                if (i == 0 || ! silence)
                    noise.fill (block);
                else
                    block.clear();

                processor->processBlock (block, midi);
            }

            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        // 41 blocks, or 20992 frames, per iteration in both cases, which keeps the two times per
        // frame comparable.
        countFrames (state, blockSize * (quietBlocks + 1));
    }

    void shippedSteady (benchmark::State& state) { runTail (state, false); }
    void shippedDecayingTail (benchmark::State& state) { runTail (state, true); }
}

// The function names registered here are the keys that RatioReporter::Finalize looks up. After a
// rename on one side only, that ratio is silently left out.
BENCHMARK (shippedAtRest);
BENCHMARK (juceCascadeAtRest);
BENCHMARK (definitionAtRest);
BENCHMARK (shippedAutomated);
BENCHMARK (definitionAutomated);
BENCHMARK (shippedSwept);
BENCHMARK (definitionSwept);
BENCHMARK (shippedSteady);
BENCHMARK (shippedDecayingTail);

//==============================================================================
/** Prints the usual table, then the ratios that matter, measured in this run. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // Skips aggregates such as means, and failed runs, which may lack the counter: at() throws
        // when it is missing, so every benchmark here must call countFrames. With repetitions, the
        // last one overwrites the earlier ones. The counter is in seconds, hence the factor to
        // nanoseconds.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                nsPerFrame[run.run_name.function_name] = run.counters.at ("per_frame") * 1.0e9;
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        auto ratio = [this] (const char* label, const std::string& a, const std::string& b, const char* target)
        {
            // Either side may be absent, for instance when a filter on the command line left it
            // out. Checking first also keeps operator[] from adding a zero to divide by. With 10
            // ns against 40 ns the line shows 0.250.
            if (nsPerFrame.count (a) != 0 && nsPerFrame.count (b) != 0)
                std::printf ("%-40s %6.3f   (target %s)\n", label, nsPerFrame[a] / nsPerFrame[b], target);
        };

        // The targets are only printed for comparison: missing one does not change the exit code.
        std::printf ("\nRatios, ns per stereo frame of this run:\n");
        ratio ("at rest / JUCE IIR cascade", "shippedAtRest", "juceCascadeAtRest", "<= 0.4");
        ratio ("at rest / the definition", "shippedAtRest", "definitionAtRest", "<= 0.25");
        ratio ("automated (jumps) / the definition", "shippedAutomated", "definitionAutomated", "<= 0.5");
        ratio ("automated (sweeps) / the definition", "shippedSwept", "definitionSwept", "<= 0.5");
        ratio ("decaying tail / steady", "shippedDecayingTail", "shippedSteady", "about 1");
    }

private:
    std::map<std::string, double> nsPerFrame;
};

int main (int argc, char** argv)
{
    // Takes the library's own options out of argv, so it has to come before the run. Passing the
    // reporter below replaces the default console output.
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
