// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/HostedPlugin.h"
#include "helpers/StateBlocks.h"
#include "helpers/Signals.h"

using namespace hostedPlugin;

//==============================================================================
TEST (HostedBundle, IsListedWithItsNameVendorVersionAndCategory)
{
    const auto description = describe();

    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "VO-3 EQ");
    EXPECT_EQ (description.manufacturerName, "Dezovod Vovuda");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostedBundle, ShowsNineParametersAndTheHostBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Indices 0 to 8 are the plug-in's own parameters and index 9 is the host's bypass. Two of the
    // ten are called "Bypass", so the name alone does not tell the pedal's switch from the host's.
    const char* names[] = { "100 Hz", "200 Hz", "400 Hz", "800 Hz", "1.6 kHz", "3.2 kHz", "6.4 kHz", "Level", "Bypass" };
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 10);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_TRUE (parameters[i]->isAutomatable()) << names[i];
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), i < 8 ? "0.00" : "Off") << names[i];
    }

    // Gains run from -15 to +15 dB over the fractions 0 to 1, so 0 dB lies at (0 + 15) / 30 = 0.5.
    // The switch rests at 0, which is off.
    EXPECT_FLOAT_EQ (parameters[0]->getDefaultValue(), 0.5f);
    EXPECT_EQ (parameters[8]->getDefaultValue(), 0.0f);

    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass, parameters[9]);
    EXPECT_EQ (hostBypass->getName (100), "Bypass");
    EXPECT_EQ (hostBypass->getValue(), 0.0f);
}

TEST (HostedBundle, AcceptsOnlyMonoAndStereoLayouts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    // setBusesLayout really changes the instance, which the channel counts confirm, while
    // checkBusesLayoutSupported below only asks.
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // Input and output must have the same width, and matching alone is not enough: 5.1 to 5.1 is
    // refused too.
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));
}

TEST (HostedBundle, ABandAtPlusFifteenIsHeardAtItsFrequency)
{
    for (auto channelSet : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (instance->setBusesLayout (layoutOf (channelSet, channelSet)));

        // The fraction 1.0 is the top of the range, 1.0 * 30 - 15 = +15 dB. It is set before
        // prepareToPlay, so the band is already asked for when playback starts.
        parameterNamed (*instance, "800 Hz")->setValueNotifyingHost (1.0f);
        instance->prepareToPlay (48000.0, 512);

        // One second in samples at 48 kHz, used both as a length and as an offset. The sine lasts
        // two seconds and only the later one is measured, which keeps the filter's start-up out of
        // the result.
        const auto second = 48000;
        const auto sine = signals::sine (800.0, 48000.0, 2 * second);
        auto buffer = bufferFrom (std::vector<std::vector<float>> ((size_t) channelSet.size(), sine));
        processInBlocks (*instance, buffer, 512);
        instance->releaseResources();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            // Dividing by the input's amplitude over the same samples cancels the sine's own
            // level. +15 dB is a ratio of about 5.62.
            const auto gain = signals::amplitudeAt (buffer.getReadPointer (c, second), (size_t) second, 800.0, 48000.0)
                              / signals::amplitudeAt (sine.data() + second, (size_t) second, 800.0, 48000.0);
            EXPECT_NEAR (signals::decibels (gain), 15.0, 0.01) << channelSet.getDescription() << ", channel " << c;
        }
    }
}

TEST (HostedBundle, BothBypassesLeaveTheAudioUntouched)
{
    for (const juce::String which : { "host", "pedal" })
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        // Settings far from neutral, +15 dB on the band and 0.2 * 30 - 15 = -9 dB on the level, so
        // that a bypass that did nothing would show.
        parameterNamed (*instance, "100 Hz")->setValueNotifyingHost (1.0f);
        parameterNamed (*instance, "Level")->setValueNotifyingHost (0.2f);

        auto* bypass = which == "host" ? instance->getBypassParameter() : parameterNamed (*instance, "Bypass");
        bypass->setValueNotifyingHost (1.0f);
        // The bypass is on before playback is prepared, so the comparison can demand identical
        // samples from the very first one, with no fade allowed for.
        instance->prepareToPlay (48000.0, 512);

        // Each channel has noise of its own seed, so swapped or merged channels would fail as
        // well. The input stays const because processing overwrites the buffer it is given, here a
        // copy.
        const auto input = bufferFrom ({ signals::noise (4096, 1), signals::noise (4096, 2) });
        auto output = input;
        processInBlocks (*instance, output, 512);

        EXPECT_TRUE (sameSamples (output, input)) << which << " bypass";

        // Released, the effect is heard again.
        bypass->setValueNotifyingHost (0.0f);
        auto resumed = input;
        processInBlocks (*instance, resumed, 512);
        // One differing sample is enough, so a gradual return from the bypass passes too.
        EXPECT_FALSE (sameSamples (resumed, input)) << which << " bypass";
        instance->releaseResources();
    }
}

TEST (HostedBundle, StateSavedThroughTheHostRestoresEveryValueInAFreshInstance)
{
    auto original = load();
    ASSERT_NE (original, nullptr);

    const auto& parameters = original->getParameters();
    std::vector<float> values;

    for (int i = 0; i < 9; ++i)
    {
        // The gains get 0.1 to 0.8, all different, so that values restored to the wrong parameter
        // are noticed; the switch gets 1.
        const auto value = i == 8 ? 1.0f : (float) (i + 1) / 10.0f;
        parameters[i]->setValueNotifyingHost (value);
        // Read back instead of keeping the value written, so the comparison is with what the
        // instance reports.
        values.push_back (parameters[i]->getValue());
    }

    juce::MemoryBlock state;
    original->getStateInformation (state);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR (restored->getParameters()[i]->getValue(), values[(size_t) i], 1.0e-6f)
            << restored->getParameters()[i]->getName (100);

    EXPECT_EQ (restored->getParameters()[8]->getCurrentValueAsText(), "On");
}

//==============================================================================
namespace
{
    // Puts the given XML in place of the processor's part of a state the host saved. The result
    // can go through setStateInformation like a real one, so the test reaches the plug-in's own
    // parsing.
    juce::MemoryBlock withProcessorBlock (const juce::MemoryBlock& hostState, const std::string& processorXml)
    {
        return vo3host::withProcessorState (hostState, stateBlocks::stateBlock<juce::MemoryBlock> (processorXml));
    }
}

TEST (HostedBundle, RestoringAPartialOrBrokenStateKeepsWhatItDoesNotSetSensibly)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    std::string deep;
    // The tags are never closed, so this XML is malformed as well as 100000 levels deep.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    struct Case
    {
        const char* name;
        std::string xml;
        // The gain in dB the 100 Hz band must show after the restore: the state's own 3 where that
        // is usable, otherwise the 12 set beforehand.
        float expectedBand100;
    };

    const Case cases[] = {
        { "only band100", header + "<PARAMS><PARAM id=\"band100\" value=\"3\"/></PARAMS>", 3.0f },
        { "band100 is nan", header + "<PARAMS><PARAM id=\"band100\" value=\"nan\"/></PARAMS>", 12.0f },
        { "deeply nested", header + "<PARAMS>" + deep + "</PARAMS>", 12.0f },
    };

    for (const auto& c : cases)
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        auto* band100 = parameterNamed (*instance, "100 Hz");
        auto* level = parameterNamed (*instance, "Level");
        auto* pedalBypass = parameterNamed (*instance, "Bypass");
        band100->setValueNotifyingHost (0.9f);  // +12 dB
        level->setValueNotifyingHost (0.25f);   // -7.5 dB
        pedalBypass->setValueNotifyingHost (1.0f);

        // Saved only for the host's wrapping; its processor part is replaced by the case's XML.
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto crafted = withProcessorBlock (saved, c.xml);
        instance->setStateInformation (crafted.getData(), (int) crafted.getSize());

        // Turns dB back into the host's fraction: 3 dB gives 18 / 30 = 0.6, and 12 dB gives 27 /
        // 30 = 0.9.
        EXPECT_NEAR (band100->getValue(), (c.expectedBand100 + 15.0f) / 30.0f, 1.0e-6f) << c.name;
        // No case's XML mentions the level or the pedal's bypass, so both must keep what was set
        // above and not fall back to their defaults of 0.5 and 0.
        EXPECT_NEAR (level->getValue(), 0.25f, 1.0e-6f) << c.name;
        EXPECT_EQ (pedalBypass->getValue(), 1.0f) << c.name;
    }
}

TEST (HostedBundle, EveryParameterComesBackFromASavedStateWhateverFractionsTheHostWrote)
{
    // As a validator tries it: random fractions written through the host,
    // a save, other fractions, a restore; each parameter must hold again what
    // it held when it was saved, and a second save must give the same bytes.
    for (int seed = 1; seed <= 6; ++seed)
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        // Seeded, so a failure can be repeated from the seed in its message.
        juce::Random random (seed);
        const auto& parameters = instance->getParameters();

        for (int i = 0; i < 9; ++i)
            parameters[i]->setValue (random.nextFloat());

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);

        // Restoring the state just saved shows the host what the plug-in held.
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        std::vector<float> held;

        for (int i = 0; i < 9; ++i)
            held.push_back (parameters[i]->getValue());

        // The switch was sent a random fraction too, yet must hold exactly one of its two ends.
        EXPECT_TRUE (held[8] == 0.0f || held[8] == 1.0f) << "the bypass switch holds " << held[8];

        // Carries on the same random sequence, so these fractions are new ones and the restore has
        // something to undo.
        for (int i = 0; i < 9; ++i)
            parameters[i]->setValue (random.nextFloat());

        juce::MemoryBlock other;
        instance->getStateInformation (other);
        instance->setStateInformation (saved.getData(), (int) saved.getSize());

        // Exact equality, with no tolerance: held was itself read after a restore of this same
        // state, so a second restore has to land on the same floats.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ (parameters[i]->getValue(), held[(size_t) i]) << parameters[i]->getName (100) << ", seed " << seed;

        juce::MemoryBlock savedAgain;
        instance->getStateInformation (savedAgain);
        // Compares the whole state, the host's wrapping included, so saving must not depend on the
        // values held in between.
        EXPECT_EQ (savedAgain, saved) << "seed " << seed;
    }
}
