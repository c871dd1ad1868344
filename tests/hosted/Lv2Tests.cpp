/*  The LV2 plug-in through JUCE's LV2 hosting, which is lilv, the library
    Ardour, jalv and Carla host LV2 with. LV2 parameters travel as patch
    messages, not control ports. The VST3 is the yardstick: the same
    parameters, the same audio to the bit, the same saved state.
*/

#include "hosted/HostedPlugin.h"
#include "helpers/Signals.h"

#include <map>

using namespace hostedPlugin;

namespace
{
    /** The bundle under test: the one this build made, unless the run names another. */
    const juce::File lv2Bundle { std::getenv ("VO3_TEST_LV2_BUNDLE") != nullptr ? std::getenv ("VO3_TEST_LV2_BUNDLE") : VO3_LV2_BUNDLE_PATH };

    // The host is given the folder that holds the bundle, not the bundle itself. A failed load
    // marks the running test as failed with the host's message but does not stop it, so a caller
    // has to check the pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double rate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = vo3host::loadLv2 (lv2Bundle.getParentDirectory(), VO3_LV2_URI, rate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << error;

        return instance;
    }

    /** The pedal's parameters by name: the host adds a "Bypass" of its own. */
    std::map<juce::String, juce::AudioProcessorParameter*> pedalParameters (juce::AudioPluginInstance& instance)
    {
        std::map<juce::String, juce::AudioProcessorParameter*> parameters;

        // The host's own bypass is told apart by pointer, not by name: the pedal has a "Bypass"
        // too, and with names as keys the two would share one entry.
        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter())
                parameters[parameter->getName (100)] = parameter;

        return parameters;
    }

    /** Sets plain values in dB (or 0/1 for the pedal's bypass) by parameter name. */
    void setPlain (juce::AudioPluginInstance& instance, const std::map<juce::String, float>& values)
    {
        auto parameters = pedalParameters (instance);

        // Bands and level run from -15 to +15 dB, laid linearly over the host's 0 to 1: 6 dB
        // becomes (6 + 15) / 30 = 0.7 and 0 dB becomes 0.5. The bypass is already 0 or 1. An
        // unknown name throws in at(), where operator[] would add a null pointer.
        for (const auto& [name, value] : values)
            parameters.at (name)->setValueNotifyingHost (name == "Bypass" ? value : (value + 15.0f) / 30.0f);
    }

    juce::AudioBuffer<float> run (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, int channels)
    {
        // The layout has to be settled before prepareToPlay, which sets the plug-in up for the
        // channels it then has. The rate and block size match the defaults of loadLv2.
        EXPECT_TRUE (instance.setBusesLayout (layoutFor (channels)));
        instance.prepareToPlay (48000.0, 512);
        auto output = processedInBlocks (instance, input, 512);
        instance.releaseResources();
        return output;
    }

    /** Parameter changes reach an LV2 plug-in as patch messages with the next block. */
    void deliver (juce::AudioPluginInstance& instance)
    {
        // One silent block is enough, and its output is thrown away. A test that reads the LV2
        // plug-in's state after setPlain calls this first, or the state could still hold the old
        // values.
        instance.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        instance.processBlock (block, midi);
        instance.releaseResources();
    }

    /** The plug-in's own saved-state block, inside the LV2 state a host keeps. */
    juce::MemoryBlock pedalBlock (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state, block;
        instance.getStateInformation (state);
        const auto text = state.toString();
        // The marker is 15 characters long, its opening quote included, so start is the first
        // character of the encoded block. The block ends at the next quote, since JUCE's Base64
        // text contains none.
        const auto start = text.indexOf (":StateString> \"") + 15;
        EXPECT_TRUE (block.fromBase64Encoding (text.substring (start, text.indexOf (start, "\""))));
        return block;
    }

    juce::String valueIn (const juce::MemoryBlock& block, const juce::String& id)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        // A block that does not parse and an ID that is not there both end in an empty string, so
        // a check against a real value fails without a crash. The child belongs to xml and is
        // valid only while xml lives.
        const auto* child = xml != nullptr ? xml->getChildByAttribute ("id", id) : nullptr;
        return child != nullptr ? child->getStringAttribute ("value") : juce::String();
    }

    // Four of the nine parameters, with cuts and boosts of different sizes; the rest stay at their
    // defaults. The values already lie on the 0.01 dB grid, so rounding leaves them as they are
    // and 9.25 can be looked up in the saved state as text.
    const std::map<juce::String, float> someSettings { { "100 Hz", 6.0f }, { "800 Hz", -4.5f }, { "3.2 kHz", 9.25f }, { "Level", -2.0f } };
}

//==============================================================================
TEST (Lv2Plugin, IsFoundByItsUriWithItsNameVendorVersionAndStereoPorts)
{
    auto instance = loadLv2();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (description.pluginFormatName, "LV2");
    EXPECT_EQ (description.fileOrIdentifier, VO3_LV2_URI);
    EXPECT_EQ (description.name, "VO-3 EQ");
    EXPECT_EQ (description.manufacturerName, "Dezovod Vovuda");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    // Hosts read the version from the bundle's description.
    EXPECT_TRUE (lv2Bundle.getChildFile ("dsp.ttl").loadFileAsString().contains ("doap:revision \"1.0.0\""));
}

TEST (Lv2Plugin, HasTheSameNineParametersAsTheVst3)
{
    auto lv2 = loadLv2();
    auto vst3 = load();
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    const auto fromLv2 = pedalParameters (*lv2);
    const auto fromVst3 = pedalParameters (*vst3);
    // Seven bands, the level and the pedal's bypass; pedalParameters has already left out the
    // host's.
    ASSERT_EQ (fromLv2.size(), 9u);

    for (const auto& [name, parameter] : fromVst3)
    {
        ASSERT_EQ (fromLv2.count (name), 1u) << name;
        const auto* other = fromLv2.at (name);
        EXPECT_EQ (other->getDefaultValue(), parameter->getDefaultValue()) << name;
        // The texts at both ends of the range are compared as numbers, so the formats may differ
        // in how they write a value but not in the range itself.
        EXPECT_EQ (other->getText (1.0f, 100).getFloatValue(), parameter->getText (1.0f, 100).getFloatValue()) << name;
        EXPECT_EQ (other->getText (0.0f, 100).getFloatValue(), parameter->getText (0.0f, 100).getFloatValue()) << name;
    }

    // A host's value lands on the 0.01 dB grid, as in the VST3.
    setPlain (*lv2, { { "200 Hz", 3.14159f } });
    setPlain (*vst3, { { "200 Hz", 3.14159f } });
    deliver (*lv2);
    // The value goes in as (3.14159 + 15) / 30 = 0.60472 and must be stored as 3.14. The tolerance
    // is far below the 0.00159 that rounding takes off, so an unrounded value would fail.
    EXPECT_NEAR (valueIn (pedalBlock (*lv2), "band200").getDoubleValue(), 3.14, 1.0e-5);
    // Two missing values would compare equal as empty strings; the check for 3.14 before this one
    // rules that out for the LV2 side.
    EXPECT_EQ (valueIn (pedalBlock (*lv2), "band200"), valueIn (vo3host::processorState (*vst3), "band200"));

    // Each parameter's ID is the last part of its LV2 URI.
    const auto description = lv2Bundle.getChildFile ("dsp.ttl").loadFileAsString();

    // The line break, tab and type after the ID tie the match to the place where the parameter is
    // declared, not to some other mention of it.
    for (const auto& id : { "band100", "band200", "band400", "band800", "band1600", "band3200", "band6400", "level", "bypass" })
        EXPECT_TRUE (description.contains ("plug:" + juce::String (id) + "\n\ta lv2:Parameter")) << id;
}

TEST (Lv2Plugin, ABandAtPlusFifteenIsHeardAtItsFrequencyInMonoAndStereo)
{
    // The LV2 plug-in's ports are stereo: on a mono track a host feeds its first input.
    const auto second = 48000;
    const auto sine = signals::sine (800.0, 48000.0, 2 * second);

    for (int channels : { 1, 2 })
    {
        auto instance = loadLv2();
        ASSERT_NE (instance, nullptr);
        setPlain (*instance, { { "800 Hz", 15.0f } });

        // The buffer has two channels in both cases. For a mono track the second is silent, and
        // only the first is measured below.
        auto input = bufferFrom ({ sine, channels == 1 ? std::vector<float> (sine.size(), 0.0f) : sine });
        const auto output = run (*instance, input, 2);

        for (int c = 0; c < channels; ++c)
        {
            // Only the second half of the two seconds is measured, when the filter has settled. At
            // 48 kHz a cycle of 800 Hz is 60 samples, so the window holds exactly 800 cycles.
            // Dividing by the input's amplitude cancels the level of the sine.
            const auto gain = signals::amplitudeAt (output.getReadPointer (c, second), (size_t) second, 800.0, 48000.0)
                              / signals::amplitudeAt (sine.data() + second, (size_t) second, 800.0, 48000.0);
            EXPECT_NEAR (signals::decibels (gain), 15.0, 0.01) << channels << " channel(s), channel " << c;
        }
    }
}

TEST (Lv2Plugin, PlaysBitForBitWhatTheVst3PlaysAndItsBypassPassesTheInput)
{
    // The two seeds give the channels different noise, so swapped or mixed channels would show.
    // 20000 samples are 39 blocks of 512 with 32 left over.
    const auto input = bufferFrom ({ signals::noise (20000, 3), signals::noise (20000, 4) });

    // Stereo against stereo.
    auto lv2 = loadLv2();
    auto vst3 = load();
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);
    setPlain (*lv2, someSettings);

    // The same formula as in setPlain: both formats must start from the identical float, or the
    // outputs could differ in their last bits.
    for (const auto& [name, value] : someSettings)
        parameterNamed (*vst3, name)->setValueNotifyingHost ((value + 15.0f) / 30.0f);

    const auto fromLv2 = run (*lv2, input, 2);
    EXPECT_TRUE (sameSamples (fromLv2, run (*vst3, input, 2)));
    // If neither plug-in had taken its settings, both would pass the noise through and still match
    // each other; this rules that out.
    EXPECT_FALSE (sameSamples (fromLv2, input));

    // Mono: the LV2's first channel against the VST3 on a mono track.
    auto monoLv2 = loadLv2();
    auto monoVst3 = load();
    setPlain (*monoLv2, someSettings);

    for (const auto& [name, value] : someSettings)
        parameterNamed (*monoVst3, name)->setValueNotifyingHost ((value + 15.0f) / 30.0f);

    juce::AudioBuffer<float> monoInput (1, input.getNumSamples());
    monoInput.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    auto leftOnly = input;
    leftOnly.clear (1, 0, input.getNumSamples());
    // One output has two channels and the other has one, so only channel 0 is compared.
    EXPECT_TRUE (sameSamples (run (*monoLv2, leftOnly, 2), run (*monoVst3, monoInput, 1), 0));

    // The pedal's bypass.
    auto bypassed = loadLv2();
    setPlain (*bypassed, someSettings);
    // The settings stay in place, so a pedal that was not bypassed would change the noise. The
    // bypass is set before the first block, so the output has to match from the first sample on.
    setPlain (*bypassed, { { "Bypass", 1.0f } });
    EXPECT_TRUE (sameSamples (run (*bypassed, input, 2), input));
}

TEST (Lv2Plugin, ItsStateRestoresInAFreshInstanceAndADamagedOneIsIgnored)
{
    auto original = loadLv2();
    ASSERT_NE (original, nullptr);
    setPlain (*original, someSettings);
    setPlain (*original, { { "Bypass", 1.0f } });
    // The changes have to reach the plug-in before its state is read.
    deliver (*original);

    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    const auto block = pedalBlock (*original);
    EXPECT_EQ (valueIn (block, "band3200"), "9.25");
    EXPECT_EQ (valueIn (block, "bypass"), "1.0");

    auto restored = loadLv2();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    // No block is run between restoring and reading, so the restored state must be in place
    // without one.
    EXPECT_EQ (pedalBlock (*restored), block) << "restored exactly, byte for byte";

    // A damaged block inside an otherwise good LV2 state: ignored whole, as the VST3 ignores it.
    const auto text = saved.toString();
    const auto start = text.indexOf (":StateString> \"") + 15;
    const auto end = text.indexOf (start, "\"");

    // Three kinds of damage: an attribute given twice, XML that breaks off inside a comment, and
    // text without the binary header. The second has a length byte of 12 for its 12 characters of
    // XML, which with the 8 bytes of header makes 20; the size is passed because the zero bytes
    // would otherwise end the string.
    for (const std::string damaged : { std::string ("VC2!\x40\0\0\0<PARAMS><PARAM id=\"level\" value=\"1\" value=\"3\"/></PARAMS>", 73),
                                       std::string ("VC2!\x0c\0\0\0<PARAMS><!--", 20),
                                       std::string ("not a state block at all") })
    {
        // Only the text between the quotes is exchanged, so the LV2 state around it stays well
        // formed and the damage reaches the plug-in's own reader.
        const auto crafted = text.substring (0, start) + juce::MemoryBlock (damaged.data(), damaged.size()).toBase64Encoding() + text.substring (end);
        restored->setStateInformation (crafted.toRawUTF8(), (int) crafted.getNumBytesAsUTF8());
        // The same instance takes all three, so anything one of them changed would also show in
        // the rounds after it.
        EXPECT_EQ (pedalBlock (*restored), block);
    }
}

TEST (Lv2Plugin, ItsWindowIsThePedalAt360By400)
{
    auto instance = loadLv2();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Gives messages queued while the window was made time to be handled before its size is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (editor->getWidth(), 360);
    EXPECT_EQ (editor->getHeight(), 400);
    // An editor has to be gone before the processor it belongs to.
    editor.reset();
}

//==============================================================================
namespace
{
    /** What one of Debian's LV2 command-line tools prints, finding plug-ins through LV2_PATH. */
    juce::String lilvTool (const juce::String& command)
    {
        // The quotes keep a path with spaces in one piece. Error output is merged in, so a tool
        // that is missing or fails leaves its message in the text the tests print. If the pipe
        // cannot be opened the result is empty, and the checks on it fail.
        const auto line = "LV2_PATH='" + lv2Bundle.getParentDirectory().getFullPathName() + "' " + command + " 2>&1";
        juce::String output;

        if (auto* pipe = popen (line.toRawUTF8(), "r"))
        {
            char buffer[4096];

            // fread adds no terminator, so the count it returns is passed on as the length. A
            // count of 0 ends the loop.
            for (size_t got; (got = fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
                output += juce::String::fromUTF8 (buffer, (int) got);

            pclose (pipe);
        }

        return output;
    }
}

TEST (Lv2Plugin, DebiansLv2ToolsFindAndDescribeIt)
{
    EXPECT_TRUE (lilvTool ("lv2ls").contains (VO3_LV2_URI));

    const auto info = lilvTool ("lv2info " + juce::String (VO3_LV2_URI));
    // The runs of spaces are lv2info's own column padding, so these checks depend on how the tool
    // lays out its output.
    EXPECT_TRUE (info.contains ("Name:              VO-3 EQ")) << info;
    EXPECT_TRUE (info.contains ("Author:            Dezovod Vovuda")) << info;
    EXPECT_TRUE (info.contains ("http://lv2plug.in/ns/extensions/ui#X11UI")) << info;

    for (const auto* port : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2" })
        EXPECT_TRUE (info.contains (juce::String ("Symbol:      ") + port)) << port;
}
