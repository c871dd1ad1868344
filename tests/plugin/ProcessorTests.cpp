// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/ProcessorDriver.h"
#include "helpers/Signals.h"
#include "dsp/ChannelDefinition.h"
#include "helpers/DefinitionRun.h"
#include "helpers/SameBits.h"

#include <cstring>
#include <limits>

using namespace processorDriver;

//==============================================================================
TEST (ProcessorIdentity, ReportsWhatTheHostListsAndReliesOn)
{
    // Asked of a processor that was never prepared: a host may read all of this before it sets a
    // sample rate or a block size, so none of these answers may depend on prepareToPlay.
    Vo3Processor processor;

    EXPECT_EQ (processor.getName(), "VO-3 EQ");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // Only index 0 exists, so 5 is out of range; it must give an empty name like the valid one
    // rather than fail.
    EXPECT_EQ (processor.getProgramName (5), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    // With no bypass parameter declared to JUCE, a host's own bypass arrives through
    // processBlockBypassed and the pedal's "bypass" stays an ordinary parameter.
    // HostBypassLeavesAudioAndTheBypassParameterAlone relies on the two being separate.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

//==============================================================================
TEST (ParameterSet, NineParametersInHostOrderWithNamesRangesAndDefaults)
{
    Vo3Processor processor;
    const auto& parameters = processor.getParameters();
    const char* names[] = { "100 Hz", "200 Hz", "400 Hz", "800 Hz", "1.6 kHz", "3.2 kHz", "6.4 kHz", "Level", "Bypass" };
    const auto ids = allIds();

    ASSERT_EQ (parameters.size(), 9);
    // No groups: the parameters form one flat list, so the index in the loop below is the position
    // itself.
    EXPECT_TRUE (processor.getParameterTree().getSubgroups (false).isEmpty());

    for (int i = 0; i < 9; ++i)
    {
        // The ID, the range and the conversions belong to RangedAudioParameter, not to the base
        // class the list holds. The assertion after the cast stops the test before a null pointer
        // is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (ids[(size_t) i]);

        EXPECT_EQ (parameter->paramID, ids[(size_t) i]);
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        // The default is 0 in plain units, compared here as a normalised value: (0 + 15) / 30 =
        // 0.5 for the gains and 0 for the bypass.
        EXPECT_EQ (parameter->getDefaultValue(), parameter->convertTo0to1 (0.0f));
        EXPECT_EQ (plain (processor, ids[(size_t) i]), 0.0f);

        // Indices 0 to 7 are the seven bands and the level, which share one range; index 8 is the
        // bypass switch.
        if (i < 8)
        {
            const auto& range = parameter->getNormalisableRange();
            EXPECT_EQ (range.start, -15.0f);
            EXPECT_EQ (range.end, 15.0f);
            EXPECT_EQ (range.interval, 0.01f);
            // A skew of 1 keeps the mapping linear, which is why the middle of the host's range,
            // 0.5, falls exactly on 0 dB.
            EXPECT_EQ (range.skew, 1.0f);
            EXPECT_EQ (parameter->convertFrom0to1 (0.0f), -15.0f);
            EXPECT_EQ (parameter->convertFrom0to1 (0.5f), 0.0f);
            EXPECT_EQ (parameter->convertFrom0to1 (1.0f), 15.0f);
            EXPECT_EQ (parameter->getCurrentValueAsText(), "0.00");
        }
        else
        {
            EXPECT_TRUE (parameter->isBoolean());
            EXPECT_TRUE (parameter->isDiscrete());
            EXPECT_EQ (parameter->getNumSteps(), 2);
            EXPECT_EQ (parameter->getCurrentValueAsText(), "Off");
            EXPECT_EQ (parameter->getText (1.0f, 10), "On");
            // Lower case here and a capital in the next line: text typed into a host must be
            // understood in either form.
            EXPECT_EQ (parameter->getValueForText ("on"), 1.0f);
            EXPECT_EQ (parameter->getValueForText ("Off"), 0.0f);
        }
    }
}

TEST (ParameterSet, HostValuesLandOnTheHundredthOfADecibelGrid)
{
    Vo3Processor processor;
    auto* level = processor.apvts.getParameter ("level");

    // None of these falls on the grid by itself. For example 0.123456 maps to -15 + 30 * 0.123456
    // = -11.29632 dB, 370.37 steps above the bottom, and must be held as step 370, -11.30 dB.
    for (auto normalised : { 0.123456f, 0.5001f, 0.99999f, 0.0000123f })
    {
        level->setValueNotifyingHost (normalised);
        const auto value = plain (processor, "level");
        const auto steps = (value + 15.0f) / 0.01f;
        // The distance to the nearest whole step is allowed a small tolerance because 0.01 has no
        // exact float, so even a value on the grid divides to slightly off an integer.
        EXPECT_NEAR (steps, std::round (steps), 1.0e-3f) << normalised << " gave " << value;
    }
}

TEST (ParameterSet, TheEnginesConversionsGiveWhatJucesParametersGiveBitForBit)
{
    // Formats without JUCE's parameters (the LV2) turn a host's value into
    // the parameter's with the engine's own copy of JUCE's conversions. Both
    // must reach the audio path as the very same float.
    Vo3Processor processor;
    auto* level = processor.apvts.getParameter ("level");
    auto* raw = processor.apvts.getRawParameterValue ("level");

    // Each value collected here is used twice below, once as a normalised value and once as
    // decibels, so either conversion also meets input far outside its range.
    std::vector<float> values;

    // Runs 0.05 past both ends of 0 to 1, so that the limiting at the edges is compared as well as
    // the inside.
    for (float v = -0.05f; v < 1.05f; v += 1.0f / 65536.0f)   // normalised values, finely
        values.push_back (v);

    // The step is a power of two, so the running sum stays exact. It puts about 41 values in each
    // 0.01 dB step, enough to land close to the points where rounding changes over, and goes 1 dB
    // past either limit.
    for (float v = -16.0f; v < 16.0f; v += 1.0f / 4096.0f)     // plain values in dB, finely
        values.push_back (v);

    // Counts through bit patterns instead of values, from the smallest normal float up to but not
    // including infinity, so small and large magnitudes get equal attention: about a thousand
    // patterns per binade. The step is odd, so the low mantissa bits vary too.
    for (uint32_t bits = 0x00800000u; bits < 0x7f800000u; bits += 0x00001f3du)   // every binade, both signs
    {
        float v;
        // Copying the bytes is the well-defined way to read an integer's bits as a float; a
        // pointer cast would break the aliasing rules.
        std::memcpy (&v, &bits, sizeof v);
        values.push_back (v);
        values.push_back (-v);
    }

    // The bit walk above leaves these out: both zeros, the infinities and a denormal, with the
    // largest finite float added explicitly. NaN is not in the list, so this test says nothing
    // about it.
    values.insert (values.end(), { 0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max() });

    for (const auto value : values)
    {
        // As a VST3 host sets it: a normalised value.
        level->setValueNotifyingHost (value);
        // Bits are compared because == would let -0 pass for +0. The 123 lies far outside the ±15
        // dB the parameter can hold, so it would show as a mismatch if it came back as the result.
        ASSERT_TRUE (exactSamples::sameBits (vo3::GainRange::fromHostValue (value, 123.0f), raw->load())) << value;

        // As the LV2 port held it before: a plain value, in dB.
        level->setValueNotifyingHost (level->convertTo0to1 (value));
        // On JUCE's side the decibel value went to normalised and back, with float rounding both
        // ways; the engine's direct conversion has to end on the same bits in spite of that.
        ASSERT_TRUE (exactSamples::sameBits (vo3::GainRange::fromPlainValue (value, 123.0f), raw->load())) << value;
    }
}

TEST (ParameterSet, TheBypassSwitchHoldsOnlyOffOrOnWhateverFractionItIsGiven)
{
    Vo3Processor processor;
    auto* bypass = processor.apvts.getParameter ("bypass");

    // On above one half, as the audio path and the editor read it.
    const std::pair<float, float> cases[] = { { 0.13f, 0.0f }, { 0.5f, 0.0f }, { 0.5001f, 1.0f }, { 0.87f, 1.0f },
                                              { 1.0f, 1.0f }, { 0.0f, 0.0f } };

    for (const auto& [written, held] : cases)
    {
        bypass->setValueNotifyingHost (written);
        // Read back both as the host sees it, normalised, and as the plain value. For a switch the
        // two scales coincide, so one expected number serves both, and the fraction written must
        // not survive in either.
        EXPECT_EQ (bypass->getValue(), held) << written;
        EXPECT_EQ (plain (processor, "bypass"), held) << written;
    }
}

//==============================================================================
struct LayoutCase
{
    // Made when the test runs: a channel set kept in the table would live on
    // in GoogleTest past the end, where JUCE's leak detector counts it.
    using ChannelSet = juce::AudioChannelSet (*)();

    // Plain function pointers, called once in the test body and again when the test's name is
    // made.
    ChannelSet input, output;
    bool accepted;
};

class BusLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (BusLayouts, OnlyMonoToMonoAndStereoToStereoAreAccepted)
{
    const auto& layoutCase = GetParam();
    const auto input = layoutCase.input(), output = layoutCase.output();
    Vo3Processor processor;

    // This only asks whether the layout would be accepted; the processor's current layout is not
    // changed by the question.
    EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (input, output)), layoutCase.accepted)
        << input.getDescription() << " -> " << output.getDescription();
}

namespace channelSets
{
namespace
{
    using juce::AudioChannelSet;

    AudioChannelSet mono() { return AudioChannelSet::mono(); }
    AudioChannelSet stereo() { return AudioChannelSet::stereo(); }
    AudioChannelSet disabled() { return AudioChannelSet::disabled(); }
    AudioChannelSet lcr() { return AudioChannelSet::createLCR(); }
    AudioChannelSet quadraphonic() { return AudioChannelSet::quadraphonic(); }
    AudioChannelSet fivePointOne() { return AudioChannelSet::create5point1(); }
    // Two channels, yet not the stereo set: its rejection shows that the layout is judged by the
    // kind of channel set and not by the channel count.
    AudioChannelSet twoDiscrete() { return AudioChannelSet::discreteChannels (2); }
}
}

INSTANTIATE_TEST_SUITE_P (Table, BusLayouts, ::testing::Values (
    LayoutCase { channelSets::mono, channelSets::mono, true },
    LayoutCase { channelSets::stereo, channelSets::stereo, true },
    LayoutCase { channelSets::mono, channelSets::stereo, false },
    LayoutCase { channelSets::stereo, channelSets::mono, false },
    LayoutCase { channelSets::disabled, channelSets::stereo, false },
    LayoutCase { channelSets::stereo, channelSets::disabled, false },
    LayoutCase { channelSets::disabled, channelSets::disabled, false },
    LayoutCase { channelSets::lcr, channelSets::lcr, false },
    LayoutCase { channelSets::quadraphonic, channelSets::quadraphonic, false },
    LayoutCase { channelSets::fivePointOne, channelSets::fivePointOne, false },
    LayoutCase { channelSets::twoDiscrete, channelSets::twoDiscrete, false }),
    [] (const auto& layoutCase)
    {
        const auto word = [] (const juce::AudioChannelSet& set)
        {
            // GoogleTest allows only letters, digits and underscores in a test name, so spaces and
            // punctuation are dropped from JUCE's descriptions. Mono in and stereo out becomes
            // "MonoToStereo".
            return set.isDisabled() ? juce::String ("Disabled") : set.getDescription().retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
        };
        return (word (layoutCase.param.input()) + "To" + word (layoutCase.param.output())).toStdString();
    });

//==============================================================================
namespace
{
    juce::AudioBuffer<float> stereoNoise (size_t length, unsigned seed)
    {
        // The right channel uses the next seed, so swapped or mixed channels cannot go unnoticed.
        // Callers within one test keep their seeds two apart, as in 5, 7 and 9, or they would
        // reuse a channel's noise.
        return bufferFrom ({ signals::noise (length, seed), signals::noise (length, seed + 1) });
    }

    /** From here on, both processors must turn the same input into the same
        output on every channel: their filters and smoothing are in the same state. */
    void expectSameOutputFromHere (Vo3Processor& a, Vo3Processor& b, unsigned seed, int blockSize = 256)
    {
        // Internal state is not read but inferred from the output, so the caller must have given
        // both processors equal parameters. The call also moves both of them on by 2048 samples.
        const auto input = stereoNoise (2048, seed);
        EXPECT_TRUE (sameSamples (processedInBlocks (a, input, blockSize), processedInBlocks (b, input, blockSize)));
    }

    void setSomeGains (Vo3Processor& processor)
    {
        // Different for each band and never 0, with both limits included, so that a band left out
        // or taken for another changes the sound.
        const float gains[] = { 12.0f, -9.0f, 4.5f, -15.0f, 7.25f, 15.0f, -3.0f };

        for (int band = 0; band < 7; ++band)
            setPlain (processor, vo3::bands[(size_t) band].id, gains[band]);

        setPlain (processor, "level", -4.0f);
    }
}

TEST (ProcessorAudio, EachChannelRunsTheDefinitionWithTheBlockSnapshot)
{
    auto processor = makePrepared (44100.0);
    setSomeGains (*processor);
    const auto input = stereoNoise (4096, 1);
    const auto output = processedInBlocks (*processor, input, 256);

    // One reference per channel, because each carries its own filter history, prepared at the same
    // rate as the processor.
    ChannelDefinition definitions[2];
    definitions[0].prepare (44100.0);
    definitions[1].prepare (44100.0);
    EXPECT_TRUE (sameSamples (output, expectedFromDefinition (*processor, definitions, input, 44100.0)));
}

TEST (ProcessorAudio, BlockSizeDoesNotChangeTheOutputWhileParametersStandStill)
{
    const auto input = stereoNoise (8192, 3);
    juce::AudioBuffer<float> first;

    for (auto blockSize : { 1, 64, 4096 })
    {
        // A new processor for each block size: a reused one would start with the previous run's
        // filter state and differ for that reason alone.
        auto processor = makePrepared();
        setSomeGains (*processor);
        const auto output = processedInBlocks (*processor, input, blockSize);

        // An empty buffer marks the first pass, so the output at block size 1 becomes the
        // reference for 64 and 4096.
        if (first.getNumSamples() == 0)
            first = output;
        else
            EXPECT_TRUE (sameSamples (output, first)) << "block size " << blockSize;
    }
}

TEST (ProcessorAudio, BypassPassesAudioUntouchedAndFreezesTheFilters)
{
    const auto before = stereoNoise (2000, 5);
    const auto during = stereoNoise (3000, 7);

    // Twins with the same gains and the same audio so far; only the first will go through the
    // bypassed stretch, and the second shows what its state should be afterwards.
    auto bypassed = makePrepared();
    auto uninterrupted = makePrepared();
    setSomeGains (*bypassed);
    setSomeGains (*uninterrupted);

    processedInBlocks (*bypassed, before, 128);
    processedInBlocks (*uninterrupted, before, 128);

    setPlain (*bypassed, "bypass", 1.0f);
    juce::MidiBuffer midi;
    // A note in the buffer, passed to all six bypassed blocks, shows whether bypass clears or adds
    // to the host's MIDI; the count is checked after the loop.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    for (int start = 0; start < 3000; start += 500)
    {
        juce::AudioBuffer<float> expected (2, 500);
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, 0, during, c, start, 500);

        // processBlock works in place, so a copy is processed and the original kept for the
        // comparison.
        auto block = expected;
        bypassed->processBlock (block, midi);
        ASSERT_TRUE (sameSamples (block, expected));
    }

    EXPECT_EQ (midi.getNumEvents(), 1);

    // Released, the bypassed processor carries on as if the bypassed stretch
    // had never happened: no reset, no crossfade.
    setPlain (*bypassed, "bypass", 0.0f);
    // The twin never received the noise from the bypassed stretch. Had the filters been fed with
    // it, the two outputs would part here.
    expectSameOutputFromHere (*bypassed, *uninterrupted, 9, 128);
}

TEST (ProcessorAudio, BypassCountsAsOnOnlyAboveOneHalf)
{
    auto processor = makePrepared();
    setSomeGains (*processor);
    // Stored straight into the raw value, since setting the parameter would snap 0.5 to 0 and the
    // audio path's own threshold would go untested.
    processor->apvts.getRawParameterValue ("bypass")->store (0.5f);

    const auto input = stereoNoise (512, 11);
    // Output that differs from the input on the first channel means the pedal is still processing,
    // so 0.5 counted as off.
    EXPECT_FALSE (sameSamples (processedInBlocks (*processor, input, 512), input, 0));
}

TEST (ProcessorAudio, HostBypassLeavesAudioAndTheBypassParameterAlone)
{
    auto processor = makePrepared();
    auto uninterrupted = makePrepared();
    setSomeGains (*processor);
    setSomeGains (*uninterrupted);

    const auto input = stereoNoise (1024, 13);
    auto block = input;
    juce::MidiBuffer midi;
    processor->processBlockBypassed (block, midi);

    EXPECT_TRUE (sameSamples (block, input));

    EXPECT_EQ (plain (*processor, "bypass"), 0.0f);
    // The twin never saw the bypassed block, so equal output from here on means that
    // processBlockBypassed left the filters and the smoothing where they were.
    expectSameOutputFromHere (*processor, *uninterrupted, 15);
}

TEST (ProcessorAudio, ChannelsBeyondTheSecondPassUnchanged)
{
    auto processor = makePrepared();
    setSomeGains (*processor);

    // Each channel gets noise of its own, so a third or fourth channel overwritten with another's
    // audio would be noticed.
    std::vector<std::vector<float>> channels;
    for (unsigned c = 0; c < 4; ++c)
        channels.push_back (signals::noise (1024, 20 + c));

    const auto input = bufferFrom (channels);
    const auto output = processedInBlocks (*processor, input, 256);

    EXPECT_FALSE (sameSamples (output, input, 0));
    EXPECT_FALSE (sameSamples (output, input, 1));
    EXPECT_TRUE (sameSamples (output, input, 2));
    EXPECT_TRUE (sameSamples (output, input, 3));
}

TEST (ProcessorAudio, EmptyBlocksChangeNothing)
{
    auto processor = makePrepared();
    auto fresh = makePrepared();
    setSomeGains (*processor);
    setSomeGains (*fresh);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> noSamples (2, 0);
    // It has a length of 256 but nothing to process, and must not count as 256 samples of progress
    // for the filters or the smoothing.
    juce::AudioBuffer<float> noChannels (0, 256);
    processor->processBlock (noSamples, midi);
    processor->processBlock (noChannels, midi);

    expectSameOutputFromHere (*processor, *fresh, 23, 1024);
}

TEST (ProcessorAudio, MonoRunsOnlyTheFirstChannel)
{
    auto processor = makePrepared (48000.0, 1);
    setSomeGains (*processor);
    processedInBlocks (*processor, bufferFrom ({ signals::noise (4096, 25) }), 512);

    // Going stereo without a new prepare: the second channel must still be in
    // its freshly prepared state, exactly like a new processor's.
    ASSERT_TRUE (processor->setBusesLayout (layoutFor (2)));

    auto fresh = makePrepared();
    setSomeGains (*fresh);
    const auto input = stereoNoise (1024, 27);
    const auto output = processedInBlocks (*processor, input, 1024);
    const auto reference = processedInBlocks (*fresh, input, 1024);

    EXPECT_TRUE (sameSamples (output, reference, 1));
    // The first channel still carries the history of the mono run and so must differ from the new
    // processor's. This also shows that the comparison above could have failed.
    EXPECT_FALSE (sameSamples (output, reference, 0));
}

TEST (ProcessorAudio, ProcessingBeforePrepareRunsAtTheDefaultRate)
{
    Vo3Processor unprepared;
    setSomeGains (unprepared);
    // The default rate is pinned to 44.1 kHz by this reference: a processor that starts at another
    // rate would filter the same noise differently.
    auto prepared = makePrepared (44100.0);
    setSomeGains (*prepared);

    expectSameOutputFromHere (unprepared, *prepared, 29, 512);
}

TEST (ProcessorAudio, AParameterChangeGlidesInFromTheNextBlock)
{
    auto processor = makePrepared();
    // A constant input of 1 with all bands at 0 dB makes each output sample read directly as the
    // level's gain. The first block runs at the default level, so the change that follows starts
    // from 0 dB.
    const auto ones = bufferFrom ({ std::vector<float> (512, 1.0f), std::vector<float> (512, 1.0f) });
    processedInBlocks (*processor, ones, 512);

    setPlain (*processor, "level", 15.0f);
    const auto output = processedInBlocks (*processor, ones, 512);

    // First sample: one smoothing step (c is about 1/480 at 48 kHz), not a jump.
    EXPECT_NEAR (output.getSample (0, 0), std::pow (10.0f, 15.0f * 0.0020811f / 20.0f), 1.0e-4f);
    // The expected first sample is about 1.0036, some 0.03 dB up, and the last one must lie higher
    // but still under the target of +15 dB, a gain of about 5.62: one block of 512 samples does
    // not complete the glide.
    EXPECT_LT (output.getSample (0, 0), output.getSample (0, 511));
    EXPECT_LT (output.getSample (0, 511), std::pow (10.0f, 15.0f / 20.0f));
}
