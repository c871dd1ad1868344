// SPDX-License-Identifier: GPL-3.0-or-later

/*  The engine every format adapts, without any of them: what a block reads
    of the parameters, how a block goes through the channels (against the
    definition, bit for bit, flush-to-zero included), how a value from outside
    lands on the parameter grid, and the host bypass's crossfade.
*/

#include "engine/BypassCrossfade.h"
#include "engine/Engine.h"
#include "engine/FlushToZero.h"
#include "dsp/ChannelDefinition.h"
#include "helpers/SameBits.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using exactSamples::sameBits;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** Some audio channels of one length, as a host hands them over. */
    struct Audio
    {
        // Indexed by channel, then by sample. Copying the struct copies the samples, which is how
        // the tests keep an untouched or expected version.
        std::vector<std::vector<float>> channels;

        // The pointers lead into the vectors and stay valid only while those are not resized or
        // destroyed. A copied Audio has storage of its own and needs its own call.
        std::vector<float*> pointers()
        {
            std::vector<float*> result;

            for (auto& channel : channels)
                result.push_back (channel.data());

            return result;
        }
    };

    /** What the engine must make of a block: the definition, sample by sample, under flush-to-zero. */
    void runDefinition (ChannelDefinition (&definitions)[2], Audio& audio, size_t from, size_t length,
                        const vo3::BlockSettings& settings, double rate)
    {
        // A bypassed block changes neither the audio nor the definitions' state, so the engine's
        // channels too must stand still and resume afterwards from where they were.
        if (settings.bypassed)
            return;

        // Has to live through both loops: the mode decides how the tails of decaying filters are
        // rounded, and without it the comparison would fail in the denormal range.
        const vo3::ScopedFlushToZero flushToZero;

        // There are only two definitions, so further channels keep their input, which is what the
        // engine is then held to.
        for (size_t c = 0; c < std::min<size_t> (2, audio.channels.size()); ++c)
            for (size_t i = from; i < from + length; ++i)
                audio.channels[c][i] = definitions[c].process (audio.channels[c][i], settings.bandGainsDb.data(),
                                                               settings.levelDb, (float) rate);
    }

    // Depends on the block number alone, so the engine and the definition can be given the same
    // changing settings and a failure repeats exactly.
    vo3::BlockSettings settingsFor (unsigned int block)
    {
        vo3::BlockSettings settings;
        settings.bypassed = block % 7 == 3;

        // The remainder runs from 0 to 3000, which maps to -15 to 15 dB in steps of 0.01. Block 2,
        // band 1 gives 74 + 11 = 85, so 0.85 - 15 = -14.15 dB.
        for (int band = 0; band < vo3::numBands; ++band)
            settings.bandGainsDb[(size_t) band] = (float) (int) ((block * 37u + (unsigned int) band * 11u) % 3001u) / 100.0f - 15.0f;

        settings.levelDb = block % 5 == 0 ? -3.0f : 4.5f;
        return settings;
    }
}

//==============================================================================
TEST (BlockSettings, ReadTheBypassSwitchFirstAndNothingElseWhenItIsOn)
{
    for (const auto& [switchValue, bypassed] : { std::pair { 0.0f, false }, std::pair { 0.5f, false }, std::pair { 0.51f, true },
                                                 std::pair { 1.0f, true } })
    {
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const auto bypass = switchValue;
        std::vector<int> read;
        // The reader handed to take notes each index it is asked for and answers with that index
        // as the value, so a band or level filled from the wrong parameter shows up below.
        const auto settings = vo3::BlockSettings::take ([&] (int parameter)
        {
            read.push_back (parameter);
            return parameter == vo3::bypassParameter ? bypass : (float) parameter;
        });

        EXPECT_EQ (settings.bypassed, bypassed) << bypass;
        // Calling front() on an empty vector is undefined, so the test has to stop here if nothing
        // was read.
        ASSERT_FALSE (read.empty());
        EXPECT_EQ (read.front(), vo3::bypassParameter);
        EXPECT_EQ (read.size(), bypassed ? 1u : (size_t) vo3::numParameters) << bypass;

        if (! bypassed)
        {
            // Also pins the layout: band n is read from parameter n, starting at 0.
            for (int band = 0; band < vo3::numBands; ++band)
                EXPECT_EQ (settings.bandGainsDb[(size_t) band], (float) band);

            EXPECT_EQ (settings.levelDb, (float) vo3::levelParameter);
        }
    }
}

//==============================================================================
struct EngineCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the list.
    const char* name;
    int numChannels;
    double rate;
    // A function and not finished samples, so the signal is made only when the case runs and each
    // channel can ask for its own copy.
    std::vector<float> (*signal) (size_t length);

    // GoogleTest finds this through the argument's type and prints the name instead of the raw
    // bytes of the struct.
    friend void PrintTo (const EngineCase& c, std::ostream* os) { *os << c.name; }
};

class EngineMatchesDefinition : public ::testing::TestWithParam<EngineCase> {};

TEST_P (EngineMatchesDefinition, BlockByBlockWithBypassedBlocksBetween)
{
    const auto& scenario = GetParam();
    const size_t length = 40000;
    // Seven lengths, adding up to 7690 samples, and settingsFor bypasses one block in seven, so
    // the bypassed block is each time the one with 64 samples. Adding or removing a length shifts
    // that pairing.
    const size_t blockLengths[] = { 512, 1, 0, 64, 3000, 17, 4096 };

    Audio audio, expected;

    for (int c = 0; c < scenario.numChannels; ++c)
    {
        auto channel = scenario.signal (length);

        // Scales the channels by 1, 2, 3 and so on, so that swapped channels or a state shared
        // between them cannot go unnoticed.
        for (auto& sample : channel)
            sample *= (float) (c + 1);

        audio.channels.push_back (channel);
    }

    // Must be copied before the loop, since both sides work in place and need the same input to
    // start from.
    expected = audio;

    vo3::ChannelPair channels;
    ChannelDefinition definitions[2];
    vo3::prepare (channels, scenario.rate);
    definitions[0].prepare (scenario.rate);
    definitions[1].prepare (scenario.rate);

    size_t done = 0;

    for (unsigned int block = 0; done < length; ++block)
    {
        // The last block is cut to what is left: after five rounds and four more blocks 973
        // samples remain where 3000 are due. The empty block leaves done as it is, but the block
        // number still moves on.
        const auto blockLength = std::min (blockLengths[block % std::size (blockLengths)], length - done);
        const auto settings = settingsFor (block);

        auto pointers = audio.pointers();

        // The engine knows nothing of positions in the stream, so the pointers are moved to the
        // start of the block; the definition gets the offset instead.
        for (auto& pointer : pointers)
            pointer += done;

        vo3::processBlock (channels, pointers.data(), (int) pointers.size(), (int) blockLength, settings, scenario.rate);
        runDefinition (definitions, expected, done, blockLength, settings, scenario.rate);
        done += blockLength;
    }

    for (size_t c = 0; c < audio.channels.size(); ++c)
    {
        // Compared only after the whole stream, and equal streams yield the full length. For
        // channels beyond the second the expected side is the unchanged input.
        const auto first = exactSamples::firstDifference (audio.channels[c].data(), expected.channels[c].data(), length);
        EXPECT_EQ (first, length) << "channel " << c << " differs from sample " << first;
    }
}

namespace
{
    std::vector<float> noise (size_t length) { return signals::noise (length, 5); }

    /** Noise that stops: the filters ring down into the denormal range, where flush-to-zero decides every bit. */
    std::vector<float> noiseThenSilence (size_t length)
    {
        auto samples = signals::noise (length, 9);
        // With 40000 samples the noise ends after 10000, leaving 30000 silent samples for the
        // filters to decay in.
        std::fill (samples.begin() + (std::ptrdiff_t) (length / 4), samples.end(), 0.0f);
        return samples;
    }

    std::vector<float> withNonFinite (size_t length)
    {
        auto samples = signals::noise (length, 13);

        for (size_t i = 1000; i < length; i += 9000)
            samples[i] = i % 2 == 0 ? notANumber : -infinity;

        return samples;
    }
}

INSTANTIATE_TEST_SUITE_P (Streams, EngineMatchesDefinition,
                          ::testing::Values (EngineCase { "Mono", 1, 48000.0, noise },
                                             EngineCase { "Stereo", 2, 44100.0, noise },
                                             EngineCase { "StereoRingingDown", 2, 96000.0, noiseThenSilence },
                                             EngineCase { "MonoRingingDown", 1, 8000.0, noiseThenSilence },
                                             EngineCase { "StereoWithNonFinite", 2, 48000.0, withNonFinite },
                                             EngineCase { "FourChannels", 4, 48000.0, noise }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (EngineBlock, ChannelsBeyondTheSecondAndEmptyBlocksAreLeftAsTheyAre)
{
    Audio audio;

    for (unsigned seed = 1; seed <= 3; ++seed)
        audio.channels.push_back (signals::noise (256, seed));

    const auto before = audio;
    vo3::ChannelPair channels;
    vo3::prepare (channels, 48000.0);
    // The bypass is not set here, so the two EXPECT_NE checks below also rely on it being off by
    // default.
    vo3::BlockSettings settings;
    settings.bandGainsDb.fill (9.0f);

    auto pointers = audio.pointers();
    // Three channels but no samples: even the first two must come back unchanged.
    vo3::processBlock (channels, pointers.data(), 3, 0, settings, 48000.0);
    EXPECT_EQ (audio.channels, before.channels);

    vo3::processBlock (channels, pointers.data(), 3, 256, settings, 48000.0);
    EXPECT_NE (audio.channels[0], before.channels[0]);
    EXPECT_NE (audio.channels[1], before.channels[1]);
    EXPECT_EQ (audio.channels[2], before.channels[2]);
}

TEST (FlushToZero, FlushesDenormalsWhileItLivesAndRestoresTheModeAfter)
{
    // Volatile makes the multiplications happen at run time, under the mode then in force;
    // otherwise the compiler could work them out beforehand and the mode would not matter.
    volatile float smallestNormal = std::numeric_limits<float>::min();
    volatile float half = 0.5f;

    // Half of the smallest normal number is a denormal, so it is nonzero only while flushing is
    // off. The test therefore needs a thread that starts with denormals enabled.
    EXPECT_NE (smallestNormal * half, 0.0f) << "denormals are on outside";

    {
        const vo3::ScopedFlushToZero flushToZero;
        EXPECT_EQ (smallestNormal * half, 0.0f);

        // Denormal inputs count as zero too.
        volatile float denormal = std::numeric_limits<float>::denorm_min();
        EXPECT_EQ (denormal + 0.0f, 0.0f);
    }

    EXPECT_NE (smallestNormal * half, 0.0f) << "the previous mode is back";
}

//==============================================================================
// How a value from outside becomes a parameter's. The JUCE suite holds these
// to JUCE's own conversions over millions of values; here, what they mean.
TEST (GainRange, ValuesLandOnTheHundredthsOfADecibelWithinTheRange)
{
    struct Case
    {
        float plain, expected;
    };

    // The second argument is the parameter's present value. It is 1, which none of the cases
    // expects, so falling back to it by mistake would fail.
    for (const auto& [plain, expected] : { Case { 0.0f, 0.0f }, Case { 6.0f, 6.0f }, Case { -15.0f, -15.0f }, Case { 15.0f, 15.0f },
                                           Case { 99.0f, 15.0f }, Case { -1.0e30f, -15.0f }, Case { infinity, 15.0f }, Case { -infinity, -15.0f } })
        EXPECT_EQ (vo3::GainRange::fromPlainValue (plain, 1.0f), expected) << plain;

    // Between steps: the nearest step, within the float error of the grid.
    EXPECT_NEAR (vo3::GainRange::fromPlainValue (3.14159f, 0.0f), 3.14f, 1.0e-5f);
    // Tells rounding to the nearest step from cutting off digits, which would give -7.77.
    EXPECT_NEAR (vo3::GainRange::fromPlainValue (-7.777f, 0.0f), -7.78f, 1.0e-5f);

    // The normalised scale: 0 is -15 dB, one half 0 dB, 1 is +15 dB.
    EXPECT_EQ (vo3::GainRange::fromHostValue (0.0f, 3.0f), -15.0f);
    EXPECT_EQ (vo3::GainRange::fromHostValue (0.5f, 3.0f), 0.0f);
    EXPECT_EQ (vo3::GainRange::fromHostValue (1.0f, 3.0f), 15.0f);
    // Normalised values outside 0 to 1 are clamped too, so -2 counts as 0.
    EXPECT_EQ (vo3::GainRange::fromHostValue (-2.0f, 3.0f), -15.0f);

    // A value that is no number says nothing: the parameter keeps its own.
    EXPECT_EQ (vo3::GainRange::fromPlainValue (notANumber, 4.25f), 4.25f);
    EXPECT_EQ (vo3::GainRange::fromHostValue (notANumber, -2.5f), -2.5f);

    // A value taken once is taken again as the very same value.
    for (float plain = -16.0f; plain < 16.0f; plain += 0.0037f)
    {
        // Starts and ends beyond the range, so clamped values are covered as well. If taking a
        // value twice could change it, a setting passed back and forth would creep.
        const auto once = vo3::GainRange::fromPlainValue (plain, 0.0f);
        ASSERT_TRUE (sameBits (vo3::GainRange::fromPlainValue (once, 0.0f), once)) << plain;
    }
}

TEST (Switch, IsOnAboveOneHalfAndKeepsItsValueForNoNumber)
{
    // In these first four checks the present value is the opposite of the expected one, so keeping
    // it would fail.
    EXPECT_EQ (vo3::Switch::fromValue (0.5f, 1.0f), 0.0f);
    EXPECT_EQ (vo3::Switch::fromValue (0.5001f, 0.0f), 1.0f);
    EXPECT_EQ (vo3::Switch::fromValue (-infinity, 1.0f), 0.0f);
    EXPECT_EQ (vo3::Switch::fromValue (infinity, 0.0f), 1.0f);
    // The telling case of the two: a bare comparison with one half is false for NaN and would
    // switch this off.
    EXPECT_EQ (vo3::Switch::fromValue (notANumber, 1.0f), 1.0f);
    EXPECT_EQ (vo3::Switch::fromValue (notANumber, 0.0f), 0.0f);
}

//==============================================================================
namespace
{
    /** Runs the fade over `length` samples of a constant wet and dry signal, returning what it makes. */
    std::vector<float> faded (vo3::BypassCrossfade& fade, size_t length, float wetValue, float dryValue)
    {
        std::vector<float> wet (length, wetValue), dry (length, dryValue);
        float* wetChannels[] = { wet.data() };
        const float* dryChannels[] = { dry.data() };

        for (size_t done = 0; done < length;)
        {
            // At either end there is nothing left to mix. Fully on leaves the wet samples as they
            // are, and fully off copies the dry ones over the rest.
            if (fade.isFullyOn() || fade.isFullyOff())
            {
                if (fade.isFullyOff())
                    std::copy (dry.begin() + (std::ptrdiff_t) done, dry.end(), wet.begin() + (std::ptrdiff_t) done);

                break;
            }

            // Never goes past the end of the fade, and splits it to check that it continues across
            // calls: 480 samples become four chunks of 100 and one of 80. remaining() must be at
            // least 1 here, or the loop would not advance.
            const auto chunk = std::min<size_t> ({ length - done, (size_t) fade.remaining(), 100 });
            float* at[] = { wetChannels[0] + done };
            const float* dryAt[] = { dryChannels[0] + done };
            // Writes the mix over the wet samples and moves the fade on by the chunk, which the
            // next pass reads back through remaining().
            fade.mix (at, dryAt, 1, (int) chunk);
            done += chunk;
        }

        return wet;
    }
}

TEST (BypassCrossfade, FadesInAStraightLineOverTenMillisecondsEachWay)
{
    vo3::BypassCrossfade fade;
    fade.setRate (48000.0);
    fade.jumpTo (true);
    ASSERT_TRUE (fade.isFullyOn());

    fade.headFor (false);
    EXPECT_EQ (fade.remaining(), 480);
    const auto out = faded (fade, 1000, 1.0f, 0.0f);
    EXPECT_TRUE (fade.isFullyOff());

    // The first sample already takes a step, so it is 479/480 and the sample at index 479 is the
    // first to reach 0.
    for (size_t i = 0; i < 480; ++i)
        ASSERT_NEAR (out[i], 1.0 - (double) (i + 1) / 480.0, 1.0e-6) << i;

    // Exactly 0, without a tolerance: the last step must land on the end and not a rounding error
    // away from it.
    for (size_t i = 479; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;

    fade.headFor (true);
    const auto back = faded (fade, 1000, 1.0f, 0.0f);
    EXPECT_TRUE (fade.isFullyOn());
    // Index 239 is the 240th of 480 steps, the middle of the line.
    EXPECT_NEAR (back[239], 0.5, 1.0e-6);
    EXPECT_EQ (back[479], 1.0f);
}

TEST (BypassCrossfade, TurnsRoundHalfwayWithoutAJump)
{
    vo3::BypassCrossfade fade;
    fade.setRate (44100.0);
    // There is no jumpTo before this, so the test counts on a new fade starting fully on.
    fade.headFor (false);
    const auto down = faded (fade, 100, 1.0f, 0.0f);

    // At 44.1 kHz a full fade takes 441 samples. After 100 steps down it stands at 341/441; the
    // way back starts at 342/441 and needs only those 100 steps to reach 1, not a whole new fade.
    fade.headFor (true);
    const auto up = faded (fade, 100, 1.0f, 0.0f);

    EXPECT_NEAR (up.front() - down.back(), 1.0 / 441.0, 1.0e-6) << "one step back up from where it was";
    EXPECT_NEAR (up.back(), 1.0f, 1.0e-6);
}

TEST (BypassCrossfade, AtEitherEndPassesItsSignalBitForBit)
{
    // Values that arithmetic would change: a negative zero, a NaN, a denormal.
    for (const auto special : { -0.0f, notANumber, std::numeric_limits<float>::denorm_min() })
    {
        vo3::BypassCrossfade toOff;
        toOff.setRate (48000.0);
        toOff.headFor (false);
        // Exactly as long as the fade, so the last sample comes from mix itself and not from the
        // copy in faded. Plain arithmetic would fail here: 0 * 7 + -0.0 is +0.0.
        const auto off = faded (toOff, 480, 7.0f, special);
        // An ordinary comparison would not do, since NaN differs from itself and -0.0 equals 0.0.
        EXPECT_TRUE (sameBits (off.back(), special)) << special;

        vo3::BypassCrossfade toOn;
        toOn.setRate (48000.0);
        toOn.jumpTo (false);
        toOn.headFor (true);
        const auto on = faded (toOn, 480, special, 7.0f);
        EXPECT_TRUE (sameBits (on.back(), special)) << special;
    }
}

TEST (BypassCrossfade, LastsAtLeastOneSampleAtAnyRate)
{
    for (const auto rate : { 1.0, 49.0, 8000.0, 1.0e9 })
    {
        vo3::BypassCrossfade fade;
        fade.setRate (rate);
        fade.headFor (false);
        // At 1 Hz and 49 Hz ten milliseconds are less than one sample. The limits then allow
        // exactly 1; at 8000 Hz they allow up to 81.
        EXPECT_GE (fade.remaining(), 1) << rate;
        EXPECT_LE (fade.remaining(), (int) (rate / 100.0) + 1) << rate;
    }
}
