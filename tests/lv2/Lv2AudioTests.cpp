// SPDX-License-Identifier: GPL-3.0-or-later

/*  The LV2 plug-ins' audio library as a host drives it, through its C
    interface alone: the host's bypass (lv2:enabled) switches without a click
    and, once off, passes the input bit for bit; the rates it refuses; and
    instances on threads of their own, which share nothing.
*/

#include "helpers/Lv2Library.h"
#include "helpers/SameBits.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using exactSamples::sameBits;

namespace
{
    constexpr double rate = 48000.0;
    constexpr size_t blockSize = 256;
    constexpr uint32_t band800 = 3;

    const std::string libraryPath = std::string (VO3_LV2_BUNDLE_PATH) + "/vo3-eq.so";

    lv2Library::Library& library()
    {
        static lv2Library::Library opened (libraryPath);
        return opened;
    }

    const LV2_Descriptor* plugIn (const vo3lv2::Variant& variant) { return library().descriptor (variant.uri); }

    using Channels = std::vector<std::vector<float>>;

    Channels sine800 (int numChannels, size_t length)
    {
        return Channels ((size_t) numChannels, signals::sine (800.0, rate, length, 0.25));
    }

    /** Plays `input` with the host's bypass port set to `enabledAt (sample)` at each block. */
    template <typename EnabledAt>
    Channels playSwitching (lv2Library::Instance& instance, const Channels& input, EnabledAt&& enabledAt)
    {
        Channels output (input.size(), std::vector<float> (input.front().size()));

        for (size_t done = 0; done < input.front().size(); done += blockSize)
        {
            instance.controls[vo3lv2::enabledPort] = enabledAt (done);
            const auto end = std::min (done + blockSize, input.front().size());
            Channels block;

            for (const auto& channel : input)
                block.emplace_back (channel.begin() + (std::ptrdiff_t) done, channel.begin() + (std::ptrdiff_t) end);

            const auto played = instance.play (block, blockSize);

            for (size_t c = 0; c < input.size(); ++c)
                std::copy (played[c].begin(), played[c].end(), output[c].begin() + (std::ptrdiff_t) done);
        }

        return output;
    }

    /** The largest step from one sample to the next over [from, to). */
    float largestStep (const std::vector<float>& samples, size_t from, size_t to)
    {
        float largest = 0.0f;

        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (samples[i] - samples[i - 1]));

        return largest;
    }
}

//==============================================================================
struct SwitchCase
{
    const char* name;
    const vo3lv2::Variant* variant;
    bool inPlace;

    friend void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }
};

class Lv2HostBypass : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (Lv2HostBypass, SwitchesOffAndOnWithoutAStepTheSignalDoesNotMakeItself)
{
    ASSERT_NE (plugIn (*GetParam().variant), nullptr) << library().error;

    // A boosted 800 Hz sine: equalised, it is 5.6 times the dry signal, in
    // phase, so a hard switch between the two near a crest is a step of
    // several times the sine's own. Both switches come near a crest (a cycle
    // is 60 samples) at the start of a block.
    const size_t offAt = 91 * blockSize, onAt = 181 * blockSize, length = 280 * blockSize;
    const auto input = sine800 (GetParam().variant->numChannels, length);

    lv2Library::Instance instance (plugIn (*GetParam().variant), *GetParam().variant, rate, GetParam().inPlace);
    ASSERT_TRUE (instance.ready());
    instance.controls[band800] = 15.0f;
    const auto output = playSwitching (instance, input, [&] (size_t at) { return at >= offAt && at < onAt ? 0.0f : 1.0f; });

    // What the signal does by itself: its steps while equalised and while dry.
    const auto& played = output.back();
    const auto ownStep = std::max (largestStep (played, offAt - 4800, offAt), largestStep (played, onAt - 4800, onAt));
    const auto allowed = ownStep * 1.05f;

    EXPECT_LE (largestStep (played, offAt - 1, offAt + 4800), allowed) << "switching off";
    EXPECT_LE (largestStep (played, onAt - 1, onAt + 4800), allowed) << "switching on";

    // The same check finds the click of a hard switch between the same two
    // signals: dry from the first sample off, equalised from the first on (a
    // whole number of cycles after the fade, the equalised sine is the same).
    auto hardSwitch = played;
    std::copy (input.back().begin() + (std::ptrdiff_t) offAt, input.back().begin() + (std::ptrdiff_t) (offAt + 480),
               hardSwitch.begin() + (std::ptrdiff_t) offAt);
    std::copy (played.begin() + (std::ptrdiff_t) (onAt + 480), played.begin() + (std::ptrdiff_t) (onAt + 960),
               hardSwitch.begin() + (std::ptrdiff_t) onAt);
    EXPECT_GT (largestStep (hardSwitch, offAt - 1, offAt + 4800), allowed * 2.0f);
    EXPECT_GT (largestStep (hardSwitch, onAt - 1, onAt + 4800), allowed * 2.0f);
}

TEST_P (Lv2HostBypass, OnceOffPassesTheInputBitForBitAndTheEqualiserStandsStill)
{
    ASSERT_NE (plugIn (*GetParam().variant), nullptr) << library().error;
    const auto& variant = *GetParam().variant;

    auto input = Channels ((size_t) variant.numChannels, signals::noise (48000, 21));

    // Values that any arithmetic on the way would change.
    const float specials[] = { -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (auto& channel : input)
        for (size_t i = 12000; i < channel.size(); i += 997)
            channel[i] = specials[i % std::size (specials)];

    lv2Library::Instance instance (plugIn (variant), variant, rate, GetParam().inPlace);
    ASSERT_TRUE (instance.ready());
    instance.controls[band800] = 12.0f;
    instance.controls[vo3lv2::numParameterPorts - 2] = -6.0f;   // the level
    const size_t offAt = 10240;
    const auto output = playSwitching (instance, input, [&] (size_t at) { return at >= offAt ? 0.0f : 1.0f; });

    for (size_t c = 0; c < input.size(); ++c)
    {
        EXPECT_FALSE (sameBits (output[c][offAt - 1], input[c][offAt - 1])) << "equalised before";
        const auto from = offAt + 480;
        const auto first = exactSamples::firstDifference (output[c].data() + from, input[c].data() + from, input[c].size() - from);
        EXPECT_EQ (first, input[c].size() - from) << "channel " << c << " differs " << first << " samples after the fade";
    }
}

TEST_P (Lv2HostBypass, OffBeforeTheFirstBlockPassesTheInputFromItsFirstSample)
{
    ASSERT_NE (plugIn (*GetParam().variant), nullptr) << library().error;
    const auto& variant = *GetParam().variant;
    const auto input = sine800 (variant.numChannels, 8 * blockSize);

    // Activated enabled (the port's default), then switched off before any
    // block, as ffmpeg does: no fade from the equalised signal.
    lv2Library::Instance instance (plugIn (variant), variant, rate, GetParam().inPlace);
    ASSERT_TRUE (instance.ready());
    instance.controls[band800] = 15.0f;
    instance.controls[vo3lv2::enabledPort] = 0.0f;
    const auto output = instance.play (input, blockSize);

    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ (exactSamples::firstDifference (output[c].data(), input[c].data(), input[c].size()), input[c].size()) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P (PlugInsAndBuffers, Lv2HostBypass,
                          ::testing::Values (SwitchCase { "Stereo", &vo3lv2::stereo, false },
                                             SwitchCase { "StereoInPlace", &vo3lv2::stereo, true },
                                             SwitchCase { "Mono", &vo3lv2::mono, false },
                                             SwitchCase { "MonoInPlace", &vo3lv2::mono, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Lv2HostBypass, AboveZeroProcessesZeroOrBelowBypassesAndNoNumberChangesNothing)
{
    ASSERT_NE (plugIn (vo3lv2::mono), nullptr) << library().error;
    const auto input = sine800 (1, 4 * blockSize);

    struct Case
    {
        float value;
        bool processes;
    };

    for (const auto& [value, processes] : { Case { 1.0f, true }, Case { 1.0e-6f, true }, Case { 0.0f, false },
                                            Case { -1.0f, false }, Case { -0.0f, false } })
    {
        for (const auto before : { 0.0f, 1.0f })
        {
            lv2Library::Instance instance (plugIn (vo3lv2::mono), vo3lv2::mono, rate);
            instance.controls[band800] = 15.0f;
            instance.controls[vo3lv2::enabledPort] = before;
            instance.play (input, blockSize);   // the fade, if any, is over

            instance.controls[vo3lv2::enabledPort] = value;
            instance.play (input, blockSize);
            const auto output = instance.play (input, blockSize);
            EXPECT_EQ (output != input, processes) << value << " after " << before;

            instance.controls[vo3lv2::enabledPort] = std::numeric_limits<float>::quiet_NaN();
            instance.play (input, blockSize);
            EXPECT_EQ (instance.play (input, blockSize) != input, processes) << "NaN after " << value;
        }
    }
}

//==============================================================================
TEST (Lv2Instantiate, RefusesARateThatIsNoRateOrBeyondTheEqualisersAndRunsAtAnyOther)
{
    ASSERT_NE (plugIn (vo3lv2::stereo), nullptr) << library().error;

    for (const auto badRate : { 0.0, -48000.0, std::nan (""), HUGE_VAL, -HUGE_VAL, 1.0e9, 1536001.0 })
    {
        lv2Library::Instance instance (plugIn (vo3lv2::stereo), vo3lv2::stereo, badRate);
        EXPECT_FALSE (instance.ready()) << badRate;
    }

    for (const auto goodRate : { 1.0, 8000.0, 768000.0, 1536000.0 })
    {
        lv2Library::Instance instance (plugIn (vo3lv2::stereo), vo3lv2::stereo, goodRate);
        ASSERT_TRUE (instance.ready()) << goodRate;

        for (uint32_t port = 0; port < vo3lv2::numParameterPorts - 1; ++port)
            instance.controls[port] = 15.0f;

        for (const auto& channel : instance.play (Channels (2, signals::noise (4096, 3)), 512))
            for (const auto sample : channel)
                ASSERT_TRUE (std::isfinite (sample)) << goodRate;
    }
}

TEST (Lv2Instantiate, InstancesOnThreadsOfTheirOwnShareNothing)
{
    ASSERT_NE (plugIn (vo3lv2::stereo), nullptr) << library().error;
    const Channels input { signals::noise (48000, 1), signals::noise (48000, 2) };

    auto playOnce = [&]
    {
        lv2Library::Instance instance (plugIn (vo3lv2::stereo), vo3lv2::stereo, rate);

        for (uint32_t port = 0; port < 8; ++port)
            instance.controls[port] = (float) port * 1.5f - 5.0f;

        return instance.play (input, 333);
    };

    const auto alone = playOnce();
    std::vector<Channels> results (4);
    std::vector<std::thread> threads;

    for (auto& result : results)
        threads.emplace_back ([&] { result = playOnce(); });

    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ (exactSamples::firstDifference (result[c].data(), alone[c].data(), alone[c].size()), alone[c].size());
}
