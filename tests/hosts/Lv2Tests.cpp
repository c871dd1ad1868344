// SPDX-License-Identifier: GPL-3.0-or-later

/*  The LV2 plug-ins through JUCE's LV2 hosting, which is lilv, the library
    Ardour, jalv and Carla host LV2 with: control ports for the nine
    parameters and the host's own bypass. The VST3 is the yardstick: the same
    parameters, the same audio to the bit.
*/

#include "helpers/HostedPlugin.h"
#include "hosts/Lv2Bundle.h"
#include "helpers/Signals.h"

#include <map>

using namespace hostedPlugin;
using namespace lv2Bundle;

namespace
{
    /** The pedal's parameters by name: the host's bypass is the other one. */
    std::map<juce::String, juce::AudioProcessorParameter*> pedalParameters (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, juce::AudioProcessorParameter*> parameters;

        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter())
                parameters[parameter->getName (100)] = parameter;

        return parameters;
    }

    /** Plain values in dB (or 0/1 for the pedal's bypass), as a host sets them: normalised. */
    void setPlain (juce::AudioPluginInstance& instance, const std::map<juce::String, float>& values)
    {
        auto parameters = pedalParameters (instance);

        for (const auto& [name, value] : values)
            parameters.at (name)->setValueNotifyingHost (name == "Bypass" ? value : (value + 15.0f) / 30.0f);
    }

    /** Plays `input` through a plug-in set up as a host sets one up, the
        settings given once it is active. */
    juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                  const std::map<juce::String, float>& settings = {}, double rate = 48000.0)
    {
        EXPECT_TRUE (instance.setBusesLayout (layoutFor (input.getNumChannels())));
        instance.prepareToPlay (rate, 512);
        setPlain (instance, settings);
        auto output = processedInBlocks (instance, input, 512);
        instance.releaseResources();
        return output;
    }

    /** The same settings on the LV2 plug-in and on the VST3, the same input through each. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> throughBoth (const juce::String& uri, const std::map<juce::String, float>& settings,
                                                                               const juce::AudioBuffer<float>& input, double rate = 48000.0)
    {
        auto lv2 = loadLv2 (uri, rate);
        auto vst3 = load (rate);

        if (lv2 == nullptr || vst3 == nullptr)
            return {};

        return { run (*lv2, input, settings, rate), run (*vst3, input, settings, rate) };
    }

    const std::map<juce::String, float> someSettings { { "100 Hz", 6.0f }, { "800 Hz", -4.5f }, { "3.2 kHz", 9.25f }, { "Level", -2.0f } };
}

//==============================================================================
TEST (Lv2Plugin, StereoAndMonoAreFoundByTheirUrisWithTheirNamesVendorAndPorts)
{
    for (const auto& [uri, name, channels] : { std::tuple { stereoUri, "VO-3 EQ", 2 }, std::tuple { monoUri, "VO-3 EQ Mono", 1 } })
    {
        auto instance = loadLv2 (uri);
        ASSERT_NE (instance, nullptr) << uri;

        const auto description = instance->getPluginDescription();
        EXPECT_EQ (description.pluginFormatName, "LV2");
        EXPECT_EQ (description.fileOrIdentifier, uri);
        EXPECT_EQ (description.name, name);
        EXPECT_EQ (description.manufacturerName, "Dezovod Vovuda");
        EXPECT_EQ (description.numInputChannels, channels) << uri;
        EXPECT_EQ (description.numOutputChannels, channels) << uri;
    }
}

TEST (Lv2Plugin, HasTheVst3sNineParametersAsControlPortsAndTheHostsOwnBypass)
{
    auto vst3 = load();
    ASSERT_NE (vst3, nullptr);

    for (const auto* uri : { stereoUri, monoUri })
    {
        auto lv2 = loadLv2 (uri);
        ASSERT_NE (lv2, nullptr);

        const auto fromLv2 = pedalParameters (*lv2);
        ASSERT_EQ (fromLv2.size(), 9u) << uri;

        for (const auto& [name, parameter] : pedalParameters (*vst3))
        {
            ASSERT_EQ (fromLv2.count (name), 1u) << name;
            const auto* other = fromLv2.at (name);
            EXPECT_EQ (other->getDefaultValue(), parameter->getDefaultValue()) << name;
            EXPECT_EQ (other->getText (1.0f, 100).getFloatValue(), parameter->getText (1.0f, 100).getFloatValue()) << name;
            EXPECT_EQ (other->getText (0.0f, 100).getFloatValue(), parameter->getText (0.0f, 100).getFloatValue()) << name;
        }

        // The host's bypass is the port designated lv2:enabled.
        auto* hostBypass = lv2->getBypassParameter();
        ASSERT_NE (hostBypass, nullptr) << uri;
        EXPECT_EQ (hostBypass->getValue(), 0.0f) << "enabled by default";
    }
}

TEST (Lv2Plugin, PlaysBitForBitWhatTheVst3PlaysInStereoAndMono)
{
    const auto stereo = bufferFrom ({ signals::noise (20000, 3), signals::noise (20000, 4) });
    const auto mono = bufferFrom ({ signals::noise (20000, 5) });

    // On the grid, and between its steps: a port's value lands on the grid as a VST3 host's does.
    for (const auto& settings : { someSettings, std::map<juce::String, float> { { "200 Hz", 3.14159f }, { "Level", -7.777f } } })
    {
        const auto [fromLv2, fromVst3] = throughBoth (stereoUri, settings, stereo);
        EXPECT_TRUE (sameSamples (fromLv2, fromVst3));
        EXPECT_FALSE (sameSamples (fromLv2, stereo));

        const auto [monoLv2, monoVst3] = throughBoth (monoUri, settings, mono);
        EXPECT_TRUE (sameSamples (monoLv2, monoVst3));
    }
}

TEST (Lv2Plugin, PlaysWhatTheVst3PlaysAtEveryRateFrom8To384kHz)
{
    const auto input = bufferFrom ({ signals::noise (8000, 8), signals::noise (8000, 9) });

    for (const auto rate : { 8000.0, 11025.0, 22050.0, 44100.0, 88200.0, 192000.0, 384000.0 })
    {
        const auto [fromLv2, fromVst3] = throughBoth (stereoUri, someSettings, input, rate);
        EXPECT_TRUE (sameSamples (fromLv2, fromVst3)) << rate << " Hz";
    }
}

TEST (Lv2Plugin, BothBypassesPassTheInputBitForBit)
{
    const auto input = bufferFrom ({ signals::noise (20000, 3), signals::noise (20000, 4) });

    auto bypassed = someSettings;
    bypassed["Bypass"] = 1.0f;
    auto pedalBypassed = loadLv2 (stereoUri);
    ASSERT_NE (pedalBypassed, nullptr);
    EXPECT_TRUE (sameSamples (run (*pedalBypassed, input, bypassed), input));

    // The host's own: its bypass parameter is the port lv2:enabled. Set
    // before the first block, the input passes from its first sample.
    auto hostBypassed = loadLv2 (stereoUri);
    ASSERT_NE (hostBypassed, nullptr);
    ASSERT_TRUE (hostBypassed->setBusesLayout (layoutFor (2)));
    hostBypassed->prepareToPlay (48000.0, 512);
    setPlain (*hostBypassed, someSettings);
    hostBypassed->getBypassParameter()->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (sameSamples (processedInBlocks (*hostBypassed, input, 512), input)) << "bypassed from the start";

    // Switched while playing, it fades over 10 ms.
    hostBypassed->getBypassParameter()->setValueNotifyingHost (0.0f);
    processedInBlocks (*hostBypassed, input, 512);
    hostBypassed->getBypassParameter()->setValueNotifyingHost (1.0f);
    const auto played = processedInBlocks (*hostBypassed, input, 512);

    const auto fade = 480;
    const auto afterTheFade = [&] (const juce::AudioBuffer<float>& buffer)
    {
        juce::AudioBuffer<float> rest (2, buffer.getNumSamples() - fade);

        for (int c = 0; c < 2; ++c)
            rest.copyFrom (c, 0, buffer, c, fade, rest.getNumSamples());

        return rest;
    };

    EXPECT_TRUE (sameSamples (afterTheFade (played), afterTheFade (input)));
    EXPECT_FALSE (sameSamples (played, input)) << "the equalised signal fades out first";
}

TEST (Lv2Plugin, AHostsSavedSessionRestoresEveryValueAndTheSameSound)
{
    const auto input = bufferFrom ({ signals::noise (20000, 6), signals::noise (20000, 7) });
    auto original = loadLv2 (stereoUri);
    ASSERT_NE (original, nullptr);
    const auto played = run (*original, input, someSettings);   // the host writes the ports as it plays

    // What a host keeps of an LV2 plug-in: its control ports' values.
    juce::MemoryBlock saved;
    original->getStateInformation (saved);

    auto restored = loadLv2 (stereoUri);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (sameSamples (run (*restored, input), played));

    const auto before = pedalParameters (*original), after = pedalParameters (*restored);

    for (const auto& [name, parameter] : before)
        EXPECT_EQ (after.at (name)->getValue(), parameter->getValue()) << name;
}
