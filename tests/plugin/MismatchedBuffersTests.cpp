// SPDX-License-Identifier: GPL-3.0-or-later

/*  Hosts that pass a bus more channel buffers than its arrangement holds, as
    Ardour 7.3 does on a mono track (a mono arrangement, two buffers): the
    plug-in plays the arrangement's channels from the first buffers and clears
    the rest. Fewer buffers than the arrangement, or a missing one, still get
    silence, never a crash. The host is the VST3 SDK's interfaces alone.
*/

#include "helpers/AudioThreadWatchers.h"
#include "helpers/SameBits.h"
#include "helpers/vst3host/HostSession.h"

#include <gtest/gtest.h>

#include <random>

using namespace Steinberg;
using namespace sdkHost;

namespace
{
    /** A host's blocks with a given number of channel buffers per bus, the
        extra ones full of something else, and the 800 Hz band moved to
        +15 dB with the first block. */
    class BufferHost
    {
    public:
        BufferHost (Vst::SpeakerArrangement arrangement, int buffersPerBus) : plugIn (arrangement), numBuffers (buffersPerBus)
        {
            std::mt19937 random { 5 };
            std::uniform_real_distribution<float> noise { -0.5f, 0.5f };

            for (int c = 0; c < numBuffers; ++c)
            {
                inputs.emplace_back (samples);
                outputs.emplace_back (samples, 0.0f);

                for (auto& sample : inputs.back())
                    sample = c < 2 ? noise (random) * (c == 0 ? 1.0f : 0.5f) : 0.75f;   // a third is a constant

                inputPointers.push_back (inputs.back().data());
                outputPointers.push_back (outputs.back().data());
            }

            const auto band800 = plugIn.parameterTitled (u"800 Hz");
            changes.queues[0].id = band800;
            changes.queues[0].points[0] = { 0, 1.0 };
            changes.queues[0].count = 1;
            changes.count = 1;
        }

        /** Processes the whole signal in blocks; returns the calls that succeeded. */
        long run()
        {
            long done = 0;

            for (int32 start = 0; start < (int32) samples; start += block)
            {
                // Whatever the host left in its output buffers must not come through.
                for (auto& output : outputs)
                    std::fill (output.begin() + start, output.begin() + start + block, 9.0f);

                for (int c = 0; c < numBuffers; ++c)
                {
                    const auto missing = c == 1 && secondIsMissing;
                    inputPointers[(size_t) c] = missing ? nullptr : inputs[(size_t) c].data() + start;
                    outputPointers[(size_t) c] = missing ? nullptr : outputs[(size_t) c].data() + start;
                }

                if (plugIn.processBlock (inputPointers.data(), outputPointers.data(), numBuffers, block, start == 0 ? &changes : nullptr))
                    ++done;
            }

            return done;
        }

        static constexpr size_t samples = 48000;
        static constexpr int32 block = 480;

        PlugIn plugIn;
        const int numBuffers;
        bool secondIsMissing = false;   // a null buffer where the second should be
        std::vector<std::vector<float>> inputs, outputs;
        std::vector<float*> inputPointers, outputPointers;
        ParameterChanges changes;
    };

    bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && exactSamples::firstDifference (a.data(), b.data(), a.size()) == a.size();
    }

    bool silent (const std::vector<float>& samples)
    {
        return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
    }
}

//==============================================================================
struct ExtraBuffersCase
{
    const char* name;
    Vst::SpeakerArrangement arrangement;
    int channels, buffers;

    friend void PrintTo (const ExtraBuffersCase& c, std::ostream* os) { *os << c.name; }
};

class ExtraBuffers : public ::testing::TestWithParam<ExtraBuffersCase> {};

TEST_P (ExtraBuffers, PlayTheArrangementsChannelsFromTheFirstAndClearTheRest)
{
    const auto& extraCase = GetParam();

    BufferHost exact (extraCase.arrangement, extraCase.channels);
    BufferHost generous (extraCase.arrangement, extraCase.buffers);
    ASSERT_TRUE (exact.plugIn.ready && generous.plugIn.ready);

    EXPECT_EQ (exact.run(), 100);
    EXPECT_EQ (generous.run(), 100);

    for (int c = 0; c < extraCase.channels; ++c)
    {
        EXPECT_TRUE (sameBits (generous.outputs[(size_t) c], exact.outputs[(size_t) c])) << "channel " << c << " as a host with the right buffers hears it";
        EXPECT_FALSE (sameBits (generous.outputs[(size_t) c], generous.inputs[(size_t) c])) << "channel " << c << " processed";
    }

    for (int c = extraCase.channels; c < extraCase.buffers; ++c)
        EXPECT_TRUE (silent (generous.outputs[(size_t) c])) << "extra buffer " << c;
}

INSTANTIATE_TEST_SUITE_P (Table, ExtraBuffers, ::testing::Values (
    ExtraBuffersCase { "MonoGivenTwo", Vst::SpeakerArr::kMono, 1, 2 },
    ExtraBuffersCase { "StereoGivenThree", Vst::SpeakerArr::kStereo, 2, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ExtraBuffers, FewerBuffersThanTheArrangementOrAMissingOneGiveSilenceNotACrash)
{
    BufferHost tooFew (Vst::SpeakerArr::kStereo, 1);
    ASSERT_TRUE (tooFew.plugIn.ready);
    tooFew.run();
    EXPECT_TRUE (silent (tooFew.outputs[0]));

    BufferHost missing (Vst::SpeakerArr::kStereo, 2);
    ASSERT_TRUE (missing.plugIn.ready);
    missing.secondIsMissing = true;
    missing.run();
    EXPECT_TRUE (silent (missing.outputs[0]));
}

TEST (ExtraBuffers, CostNoAllocationAndNoLockButJucesOwn)
{
    BufferHost generous (Vst::SpeakerArr::kMono, 2);
    ASSERT_TRUE (generous.plugIn.ready);
    generous.run();   // the first calls set up what the host's layout needs

    long calls = 0;
    const auto counts = audioThreadWatchers::countDuring ([&] { calls = generous.run(); });
    EXPECT_EQ (calls, 100);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.locks, calls) << "JUCE's callback lock, once a call";
    EXPECT_EQ (counts.distinctLocks, 1);
}
