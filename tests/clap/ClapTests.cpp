// SPDX-License-Identifier: GPL-3.0-or-later

/*  The built "VO-3 EQ.clap" through a CLAP host of our own (ClapHost.h), the
    way Bitwig or REAPER drive it: its descriptors, its parameters and their
    text, blocks with parameter, modulation and bypass events at chosen
    samples held bit for bit to the definition cut at the same samples, and
    its state, saved, restored and damaged. A CLAP of Debian's zam-plugins
    shows the host itself works.
*/

#include "clap/ClapHost.h"
#include "Identity.h"
#include "Parameters.h"
#include "dsp/ChannelDefinition.h"
#include "engine/FlushToZero.h"
#include "engine/ParameterValues.h"
#include "helpers/SameBits.h"
#include "helpers/Signals.h"
#include "state/ParameterState.h"

#include <gtest/gtest.h>

#include <clap/plugin-features.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace
{
    constexpr double rate = 48000.0;
    // The host's bypass takes the ID just past the table's last index, so table IDs can index
    // `vo3::parameters` directly and this one cannot.
    constexpr clap_id hostBypass = vo3::numParameters;

    const std::string stereoId = VO3_CLAP_ID, monoId = VO3_CLAP_ID ".mono";

    /** The built file, or the one VO3_TEST_CLAP names (an installed package's). */
    const char* clapPath()
    {
        // Only an unset variable falls back to the built file; one that is set but empty counts as
        // given and is handed on as the path.
        const auto* given = std::getenv ("VO3_TEST_CLAP");
        return given != nullptr ? given : VO3_CLAP_PATH;
    }

    clapHost::Library& library()
    {
        // Loaded on the first call and kept until the process ends, so the tests of one run share
        // a single library and the environment is read just once.
        static clapHost::Library loaded (clapPath());
        return loaded;
    }

    std::vector<std::string> featuresOf (const clap_plugin_descriptor_t& descriptor)
    {
        std::vector<std::string> features;

        // The feature list has no count: it ends at a null pointer. A null list gives an empty
        // vector, which then fails the comparison instead of crashing.
        for (auto** feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
            features.push_back (*feature);

        return features;
    }

    std::vector<std::vector<float>> noise (int channels, size_t length, unsigned seed)
    {
        std::vector<std::vector<float>> audio;

        // Each channel gets its own seed (5 and 6 for a stereo call with seed 5), so channels that
        // were swapped or mixed would not go unnoticed.
        for (int c = 0; c < channels; ++c)
            audio.push_back (signals::noise (length, seed + (unsigned) c));

        return audio;
    }

    struct Fixture : ::testing::Test
    {
        // A fatal failure in SetUp keeps the test body from running, so tests on this fixture can
        // rely on a factory being there.
        void SetUp() override { ASSERT_NE (library().factory, nullptr) << clapPath() << ": " << library().error; }
    };
}

//==============================================================================
using ClapDescriptors = Fixture;

TEST_F (ClapDescriptors, AreTheStereoAndTheMonoPlugInWithTheirFeatures)
{
    const auto descriptors = library().descriptors();
    ASSERT_EQ (descriptors.size(), 2u);

    // The order is part of the test: stereo must be listed first, mono second. The names are
    // wrapped in std::string so that both tuples have one type, as a braced list requires.
    for (const auto& [descriptor, id, name, layout] : { std::tuple { descriptors[0], stereoId, std::string (VO3_PRODUCT_NAME), "stereo" },
                                                        std::tuple { descriptors[1], monoId, std::string (VO3_PRODUCT_NAME " Mono"), "mono" } })
    {
        ASSERT_NE (descriptor, nullptr);
        EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
        // `id` is a std::string, so this compares the text; two plain char pointers would compare
        // addresses, hence EXPECT_STREQ further down.
        EXPECT_EQ (descriptor->id, id);
        EXPECT_EQ (descriptor->name, name);
        EXPECT_STREQ (descriptor->vendor, VO3_COMPANY_NAME);
        EXPECT_STREQ (descriptor->version, VO3_VERSION);
        // Comparing whole vectors fixes the order and the number of features too, so an extra
        // feature fails as much as a missing one.
        EXPECT_EQ (featuresOf (*descriptor), (std::vector<std::string> { "audio-effect", "equalizer", layout }));

        // The instance is never started: ports have to be described correctly before a rate or
        // block length is known.
        clapHost::Instance instance (library(), id.c_str());
        ASSERT_TRUE (instance.ready());
        ASSERT_NE (instance.ports, nullptr);
        clap_audio_port_info_t port {};

        for (const auto isInput : { true, false })
        {
            EXPECT_EQ (instance.ports->count (instance.plugin, isInput), 1u);
            ASSERT_TRUE (instance.ports->get (instance.plugin, 0, isInput, &port));
            EXPECT_EQ (port.channel_count, std::string (layout) == "mono" ? 1u : 2u);
            // `layout` serves twice, because CLAP spells the mono and stereo port types with the
            // same words as the matching plug-in features.
            EXPECT_STREQ (port.port_type, layout);
            EXPECT_TRUE (port.flags & CLAP_AUDIO_PORT_IS_MAIN);
        }
    }

    // Creating an instance of an unknown ID must end in a null plug-in, not in one of the two
    // listed ones.
    clapHost::Instance other (library(), "com.example.other");
    EXPECT_EQ (other.plugin, nullptr) << "no plug-in of an ID the factory does not list";
}

TEST (ClapHostItself, LoadsAndPlaysAClapOfDebiansZamPlugins)
{
    const std::string path = "/usr/lib/clap/ZamEQ2.clap";

    if (! std::filesystem::exists (path))
        GTEST_SKIP() << path << " is not installed (zam-plugins): the host is not checked against another plug-in";

    clapHost::Library zam (path);
    ASSERT_NE (zam.factory, nullptr) << zam.error;
    const auto descriptors = zam.descriptors();
    ASSERT_FALSE (descriptors.empty());

    // Takes whichever plug-in the file lists first, since only the host's side is on trial here.
    clapHost::Instance instance (zam, descriptors[0]->id);
    ASSERT_TRUE (instance.ready());
    ASSERT_TRUE (instance.start (rate));

    clap_audio_port_info_t port {};
    ASSERT_TRUE (instance.ports->get (instance.plugin, 0, true, &port));
    // The buffers follow the plug-in's own input port, so this works for a mono or a stereo
    // plug-in alike.
    auto audio = noise ((int) port.channel_count, 512, 3);
    clapHost::Events events;
    EXPECT_NE (instance.process (audio, 512, events), CLAP_PROCESS_ERROR);

    for (const auto& channel : audio)
        for (const auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));
}

//==============================================================================
using ClapParameters = Fixture;

TEST_F (ClapParameters, AreTheTablesNineThenTheHostsBypass)
{
    clapHost::Instance instance (library(), stereoId.c_str());
    ASSERT_TRUE (instance.ready());
    ASSERT_EQ (instance.params->count (instance.plugin), (uint32_t) vo3::numParameters + 1);

    // The bound is inclusive because the host's bypass follows the table. Each ID must equal its
    // index, which lets the other tests use table indices as IDs.
    for (uint32_t index = 0; index <= (uint32_t) vo3::numParameters; ++index)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (instance.params->get_info (instance.plugin, index, &info));
        EXPECT_EQ (info.id, index);

        if (index == hostBypass)
        {
            // Masking with both flags demands that both are set while leaving the plug-in free to
            // set others.
            EXPECT_EQ (info.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED), CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED);
            EXPECT_EQ (info.default_value, 0.0);
            continue;
        }

        const auto& parameter = vo3::parameters[index];
        EXPECT_STREQ (info.name, parameter.name);
        EXPECT_EQ (info.min_value, parameter.minimum);
        EXPECT_EQ (info.max_value, parameter.maximum);
        EXPECT_EQ (info.default_value, parameter.defaultValue);
        // Asked of an instance that has received no event, so this shows the starting value as
        // well as the declared default.
        EXPECT_EQ (instance.value (index), parameter.defaultValue);
        EXPECT_FALSE (info.flags & CLAP_PARAM_IS_BYPASS) << info.name;
        // The masked flag is a bit somewhere in an integer; the cast reduces it to true or false
        // so that it can equal a bool. Switches must not be modulatable, everything else must.
        EXPECT_EQ ((bool) (info.flags & CLAP_PARAM_IS_MODULATABLE), ! parameter.isSwitch) << info.name;
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE) << info.name;
    }

    // Index `numParameters` is the host's bypass, so the first index to be refused is one further.
    clap_param_info_t beyond {};
    EXPECT_FALSE (instance.params->get_info (instance.plugin, vo3::numParameters + 1, &beyond));
}

struct TextCase
{
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    clap_id id;
    double value;
    const char* text;
};

// Fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ClapParameterText : public Fixture, public ::testing::WithParamInterface<TextCase> {};

TEST_P (ClapParameterText, ShowsTheValueAndReadsItBack)
{
    const auto& c = GetParam();
    clapHost::Instance instance (library(), stereoId.c_str());
    ASSERT_TRUE (instance.ready());

    char shown[64] {};
    ASSERT_TRUE (instance.params->value_to_text (instance.plugin, c.id, c.value, shown, sizeof (shown)));
    EXPECT_STREQ (shown, c.text);

    // No parameter reaches -1000, so a call that returns true without writing a value still fails
    // the comparison.
    double back = -1000.0;
    ASSERT_TRUE (instance.params->text_to_value (instance.plugin, c.id, shown, &back));
    // The text has two decimals, so up to half a hundredth may be lost on the way: -0.001 is shown
    // as "0.00 dB" and reads back 0.001 away.
    EXPECT_NEAR (back, c.value, 0.005);
}

// The cases cover both signs, a tiny negative that must not appear as "-0.00 dB", the smallest
// step shown, and switches, which read as words.
INSTANTIATE_TEST_SUITE_P (Table, ClapParameterText, ::testing::Values (
    TextCase { "BandCut", 0, -4.5, "-4.50 dB" },
    TextCase { "BandTop", 6, 15.0, "15.00 dB" },
    TextCase { "LevelNearZero", vo3::levelParameter, -0.001, "0.00 dB" },
    TextCase { "LevelStep", vo3::levelParameter, 0.01, "0.01 dB" },
    TextCase { "PedalBypassOn", vo3::bypassParameter, 1.0, "On" },
    TextCase { "HostBypassOff", hostBypass, 0.0, "Off" }),
    [] (const auto& test) { return std::string (test.param.name); });

using ClapTypedText = Fixture;

TEST_F (ClapTypedText, TakesWhatAPlayerTypesAndRefusesWhatIsNoValue)
{
    clapHost::Instance instance (library(), stereoId.c_str());
    ASSERT_TRUE (instance.ready());

    // Numbers out of range are taken and limited, not refused: 99 becomes 15 and -1e9 becomes -15.
    // Sign, unit, letter case and surrounding spaces are left to the typist.
    const std::map<std::pair<clap_id, std::string>, double> taken {
        { { 2, "+3 dB" }, 3.0 }, { { 2, " -7.25db " }, -7.25 }, { { 2, "99" }, 15.0 }, { { 2, "-1e9" }, -15.0 },
        { { vo3::bypassParameter, "on" }, 1.0 }, { { vo3::bypassParameter, "OFF" }, 0.0 }, { { hostBypass, "1" }, 1.0 } };

    for (const auto& [typed, expected] : taken)
    {
        double value = -1000.0;
        EXPECT_TRUE (instance.params->text_to_value (instance.plugin, typed.first, typed.second.c_str(), &value)) << typed.second;
        EXPECT_EQ (value, expected) << typed.second;
    }

    // "nan" is a number to the C library's parsers and "3 dB extra" starts with a good value, so
    // both need refusing on purpose, as does empty text.
    for (const auto* nonsense : { "", "loud", "nan", "3 dB extra" })
    {
        double value = 5.0;
        EXPECT_FALSE (instance.params->text_to_value (instance.plugin, 2, nonsense, &value)) << nonsense;
    }

    double value = 0.0;
    EXPECT_FALSE (instance.params->text_to_value (instance.plugin, vo3::numParameters + 1, "1", &value));
}

//==============================================================================
namespace
{
    /** A change at a sample: a value set, or a modulation. */
    struct Change
    {
        // Counted from the start of the whole signal; the playing test turns it into a block and
        // an offset within it.
        uint32_t time;
        // Indexes the definition's arrays, so it must stay below `numParameters`; the host's
        // bypass cannot be a Change.
        clap_id id;
        // In the parameter's plain units. A modulation's amount replaces the one before it and
        // does not add up: 5 and later -20 on one parameter leave an offset of -20.
        double amount;
        bool isModulation;
    };

    /** What the definition makes of `audio` when the parameters change so:
        each change heard from its sample on. */
    std::vector<std::vector<float>> definitionOf (std::vector<std::vector<float>> audio, const std::vector<Change>& changes)
    {
        // One definition per channel, as each carries its own signal's past from sample to sample;
        // `audio` may therefore hold at most two channels.
        ChannelDefinition definitions[2];
        definitions[0].prepare (rate);
        definitions[1].prepare (rate);
        // Values and offsets are kept apart so that a modulation never alters what was set.
        // `played` holds their sum, which is what is heard.
        std::array<double, vo3::numParameters> set {}, modulation {};
        std::array<float, vo3::numParameters> played {};

        for (size_t index = 0; index < played.size(); ++index)
            set[index] = played[index] = vo3::parameters[index].defaultValue;

        // Stays in force to the end of the function. Flushing denormals changes the lowest results
        // of a filter, which matters when outputs are compared bit for bit.
        const vo3::ScopedFlushToZero flushToZero;

        for (uint32_t i = 0; i < audio[0].size(); ++i)
        {
            // A value set is held on the grid; a modulation offsets it.
            for (const auto& change : changes)
                if (change.time == i && change.isModulation)
                    modulation[change.id] = change.amount;
                else if (change.time == i)
                    set[change.id] = vo3::GainRange::fromPlainValue ((float) change.amount, (float) set[change.id]);

            // Reworked at every sample from the bands up to and including the level; the switches
            // after it stay at their defaults. The sum goes through the range again, as a valid
            // value plus an offset may leave it.
            for (size_t index = 0; index < (size_t) vo3::levelParameter + 1; ++index)
                played[index] = vo3::GainRange::fromPlainValue ((float) set[index] + (float) modulation[index], played[index]);

            for (size_t c = 0; c < audio.size(); ++c)
                audio[c][i] = definitions[c].process (audio[c][i], played.data(), played[vo3::levelParameter], (float) rate);
        }

        return audio;
    }
}

class ClapPlaying : public Fixture, public ::testing::WithParamInterface<int> {};

TEST_P (ClapPlaying, TakesEachChangeAtItsSampleBitForBitAsTheDefinition)
{
    const auto channels = GetParam();
    clapHost::Instance instance (library(), channels == 1 ? monoId.c_str() : stereoId.c_str());
    ASSERT_TRUE (instance.ready());
    ASSERT_TRUE (instance.start (rate));

    // Three blocks; changes inside them, two at one sample, one on a block's
    // first sample and one on its last.
    constexpr uint32_t frames = 1024;
    // With blocks of 1024, time 1023 is the last sample of block 0, 1024 is sample 0 of block 1,
    // and 2500 is sample 452 of block 2. Times ascend because CLAP wants a block's events in
    // order.
    const std::vector<Change> changes {
        { 100, 3, 9.0, false }, { 333, vo3::levelParameter, -4.0, true }, { 333, 0, -6.004, false },
        { 700, 6, 5.0, true }, { 1023, vo3::levelParameter, 2.0, false }, { 1024, 1, 12.5, false },
        { 1500, 6, -20.0, true }, { 2047, 3, 0.0, false }, { 2500, 4, 40.0, false } };

    // The definition works on its own copy in one pass without blocks, so any trace of a block
    // boundary in the plug-in shows up as a difference.
    auto audio = noise (channels, 3 * frames, 5);
    const auto expected = definitionOf (audio, changes);

    for (uint32_t block = 0; block < 3; ++block)
    {
        // A fresh copy for each block, because process overwrites it with the output; `audio`
        // stays the untouched input.
        std::vector<std::vector<float>> piece;

        for (const auto& channel : audio)
            piece.emplace_back (channel.begin() + block * frames, channel.begin() + (block + 1) * frames);

        clapHost::Events events;

        // Division picks the block and the remainder gives the offset. Walking the list in order
        // keeps events at the same sample in their given order.
        for (const auto& change : changes)
            if (change.time / frames == block && change.isModulation)
                events.modulation (change.time % frames, change.id, change.amount);
            else if (change.time / frames == block)
                events.value (change.time % frames, change.id, change.amount);

        ASSERT_EQ (instance.process (piece, frames, events), CLAP_PROCESS_CONTINUE);

        for (size_t c = 0; c < audio.size(); ++c)
        {
            const auto* wanted = expected[c].data() + block * frames;
            // Equal blocks give `frames`, which is no valid index. The message below reads sample
            // `at` only when the assertion fails, and then it lies inside the block.
            const auto at = exactSamples::firstDifference (piece[c].data(), wanted, frames);
            ASSERT_EQ (at, (size_t) frames) << "block " << block << ", channel " << c << ", sample " << at << ": "
                                            << piece[c][at] << " where the definition makes " << wanted[at];
        }
    }

    // A modulation moves the sound, never the value the host set; a value is
    // held on the grid and within the range.
    EXPECT_EQ (instance.value (vo3::levelParameter), 2.0);
    // Only modulated, by 5 and then by -20, so the value itself must still be the default.
    EXPECT_EQ (instance.value (6), 0.0);
    EXPECT_EQ (instance.value (0), (double) vo3::GainRange::snapped (-6.004f));
    // The host sent 40; the value kept is the top of the range.
    EXPECT_EQ (instance.value (4), 15.0);
}

TEST_P (ClapPlaying, TheHostsBypassFadesOutToTheDryInputAndBackWithoutAStep)
{
    const auto channels = GetParam();
    clapHost::Instance instance (library(), channels == 1 ? monoId.c_str() : stereoId.c_str());
    ASSERT_TRUE (instance.ready());
    ASSERT_TRUE (instance.start (rate));

    constexpr uint32_t frames = 2048, off = 300, on = 1500;
    // Ten milliseconds, 480 samples at 48 kHz. The input is thus heard alone from sample 780 to
    // 1499, and the fade back ends at 1980, inside the block.
    const auto fade = (uint32_t) (rate * 0.01);
    const auto input = noise (channels, frames, 9);

    clapHost::Events boosted, bypassed;
    boosted.value (0, 3, 15.0);
    // The same boost as in `boosted`, so up to the bypass event the two instances receive
    // identical input and must agree exactly.
    bypassed.value (0, 3, 15.0);
    bypassed.value (off, hostBypass, 1.0);
    bypassed.value (on, hostBypass, 0.0);

    auto wet = input;
    // A second instance plays the same input without bypass, giving the equalised sound that the
    // fade is measured against.
    clapHost::Instance reference (library(), channels == 1 ? monoId.c_str() : stereoId.c_str());
    ASSERT_TRUE (reference.start (rate));
    reference.process (wet, frames, boosted);

    auto audio = input;
    instance.process (audio, frames, bypassed);

    for (size_t c = 0; c < audio.size(); ++c)
    {
        // Up to the event, the equalised sound; once faded out, the input bit for bit.
        EXPECT_EQ (exactSamples::firstDifference (audio[c].data(), wet[c].data(), off), (size_t) off);
        // Compares the 720 samples between the end of the fade out and the event that switches
        // back; an almost silent remainder of the equalised sound would fail.
        EXPECT_EQ (exactSamples::firstDifference (audio[c].data() + off + fade, input[c].data() + off + fade, on - off - fade),
                   (size_t) (on - off - fade));

        // Along each fade, every sample between the equalised and the dry one.
        for (uint32_t i = off; i < off + fade; ++i)
        {
            // Which of the two sounds is higher changes from sample to sample, so the limits are
            // found anew each time; the small margin allows for rounding in the mix.
            const auto low = std::min (wet[c][i], input[c][i]), high = std::max (wet[c][i], input[c][i]);
            ASSERT_TRUE (audio[c][i] >= low - 1.0e-6f && audio[c][i] <= high + 1.0e-6f) << "sample " << i;
        }

        // The first faded sample may move by at most two of the fade's 480 steps: where wet and
        // dry differ by 0.48, that is 0.002, plus rounding.
        EXPECT_NEAR (audio[c][off], wet[c][off], std::abs (wet[c][off] - input[c][off]) * 2.0f / (float) fade + 1.0e-6f);
        EXPECT_NEAR (audio[c][on], input[c][on], 0.1f) << "the way back starts from the dry sound";
    }
}

INSTANTIATE_TEST_SUITE_P (BothPlugIns, ClapPlaying, ::testing::Values (2, 1),
                          [] (const auto& test) { return test.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });

// A new instance for each rate, so that one refusal cannot influence the next. NaN needs its own
// case, since every ordered comparison with it is false.
TEST_F (ClapParameters, RefusesARateThatIsNoRateOrBeyondTheEqualisers)
{
    for (const auto sampleRate : { 0.0, -48000.0, std::nan (""), 1.0e7 })
    {
        clapHost::Instance instance (library(), stereoId.c_str());
        ASSERT_TRUE (instance.ready());
        EXPECT_FALSE (instance.start (sampleRate)) << sampleRate;
    }
}

//==============================================================================
using ClapState = Fixture;

TEST_F (ClapState, SavesTheBlockTheOtherFormatsSaveAndRestoresItByteForByte)
{
    clapHost::Instance first (library(), stereoId.c_str());
    ASSERT_TRUE (first.ready());

    clapHost::Events settings;
    settings.value (0, 0, 3.5);
    settings.value (0, 3, -12.25);
    settings.value (0, vo3::levelParameter, -2.0);
    settings.value (0, vo3::bypassParameter, 1.0);
    // Flush delivers the events without any audio: the instance is never started, yet the values
    // must arrive and be saved. No list is given for events coming back.
    first.params->flush (first.plugin, settings.list(), nullptr);

    bool saved = false;
    const auto block = first.save (&saved);
    ASSERT_TRUE (saved);

    // The chosen settings are exact in binary, so converting between double and float loses
    // nothing and the blocks can be compared byte for byte.
    auto expected = vo3::defaultParameters();
    expected[0] = 3.5f;
    expected[3] = -12.25f;
    expected[vo3::levelParameter] = -2.0f;
    expected[vo3::bypassParameter] = 1.0f;
    EXPECT_EQ (block, vo3::writeStateBlock (expected));

    // Saved by the stereo plug-in and loaded into the mono one: the two share one state format.
    clapHost::Instance second (library(), monoId.c_str());
    ASSERT_TRUE (second.ready());
    ASSERT_TRUE (second.load (block));
    EXPECT_GE (second.rescans, 1) << "the host is asked to read the values again";

    for (clap_id id = 0; id < (clap_id) vo3::numParameters; ++id)
        EXPECT_EQ (second.value (id), expected[id]) << "parameter " << id;

    // Saving again must give the same bytes, so repeated saving and loading cannot drift.
    EXPECT_EQ (second.save(), block);
}

TEST_F (ClapState, IgnoresADamagedOrForeignStateAndKeepsItsValues)
{
    clapHost::Instance instance (library(), stereoId.c_str());
    ASSERT_TRUE (instance.ready());

    clapHost::Events settings;
    settings.value (0, 2, 4.0);
    instance.params->flush (instance.plugin, settings.list(), nullptr);
    // Taken after a setting that is not the default, so a load that fell back to defaults would be
    // noticed.
    const auto before = instance.save();

    std::string cut = before.substr (0, before.size() / 2);
    std::string wrongMagic = before;
    // Flips a single bit of the first byte; the rest of the block stays valid.
    wrongMagic[0] ^= 0x20;

    // Nothing at all, four zero bytes (the length is given because a C string would end at the
    // first), half a block, a wrong start, and 3 MiB of filler.
    for (const auto& damaged : { std::string(), std::string ("\0\0\0\0", 4), cut, wrongMagic, std::string (3u << 20, 'x') })
    {
        // The result is not examined; what counts is that the value and the saved bytes are the
        // same after every attempt.
        instance.load (damaged, 65536);
        EXPECT_EQ (instance.value (2), 4.0);
        EXPECT_EQ (instance.save(), before);
    }
}

TEST_F (ClapState, IsTakenAndGivenOnTheMainThreadOnly)
{
    clapHost::Instance instance (library(), stereoId.c_str());
    ASSERT_TRUE (instance.ready());
    // Saved while the host still reports the main thread, so the block is sound and the refusal to
    // load it below can only come from the thread.
    const auto block = instance.save();

    instance.onMainThread = false;
    // Starts as true, so the false expected below has to come from the refused save.
    bool saved = true;
    instance.save (&saved);
    EXPECT_FALSE (saved);
    EXPECT_FALSE (instance.load (block));
}
