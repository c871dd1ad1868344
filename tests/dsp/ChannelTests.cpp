// SPDX-License-Identifier: GPL-3.0-or-later

#include "dsp/Vo3Channel.h"
#include "dsp/ChannelDefinition.h"
#include "helpers/SameBits.h"
#include "helpers/Signals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using exactSamples::sameBits;

namespace
{
    using Gains = std::array<float, Vo3Channel::numBands>;

    // Runs signals through the channel one sample at a time and checks the results against a
    // second implementation, against formulas worked out here, or against another run of the same
    // channel. Most tests go through runFreshChannel(), which prepares a new channel each time, so
    // two runs differ only by their arguments and can be compared bit for bit. Gain measurements
    // let the smoothing settle first and read the gain from the last second. Tests of prepare()
    // and of recovery hold their own channel, because there the state left from earlier samples is
    // what matters.
    constexpr double testRate = 48000.0;

    /** Runs `input` through a channel prepared at `rate` with fixed settings. */
    std::vector<float> runChannel (Vo3Channel& channel, const std::vector<float>& input,
                                   const Gains& gains, float levelDb, double rate)
    {
        std::vector<float> output (input.size());

        // The settings go in with every sample, and the channel glides towards them by itself. It
        // is not prepared here and keeps its state afterwards, so a caller may pass one that is
        // unprepared or already used.
        for (size_t i = 0; i < input.size(); ++i)
            output[i] = channel.process (input[i], gains.data(), levelDb, (float) rate);

        return output;
    }

    std::vector<float> runFreshChannel (const std::vector<float>& input, const Gains& gains, float levelDb, double rate)
    {
        Vo3Channel channel;
        channel.prepare (rate);
        return runChannel (channel, input, gains, levelDb, rate);
    }

    /** Steady-state gain in dB at `frequency` once all smoothing has settled. */
    double settledGainDb (const Gains& gains, float levelDb, double frequency)
    {
        // One second of samples. The first of the two seconds is for settling: at a time constant
        // of 10 ms it is a hundred of them.
        const auto second = (size_t) testRate;
        const auto input = signals::sine (frequency, testRate, 2 * second);
        // The same stretch of input and output is measured, so the sine's own amplitude drops out
        // of the ratio.
        const auto output = runFreshChannel (input, gains, levelDb, testRate);

        // The last second holds whole cycles of every band frequency at 48 kHz.
        return signals::decibels (signals::amplitudeAt (output.data() + second, second, frequency, testRate)
                                  / signals::amplitudeAt (input.data() + second, second, frequency, testRate));
    }
}

//==============================================================================
// The shipped channel against the definition, sample by sample and bit by bit.
class ChannelMatchesDefinition : public ::testing::TestWithParam<double> {};

TEST_P (ChannelMatchesDefinition, OnNoiseWithMovingGainsAndLevel)
{
    const auto rate = GetParam();
    const auto fs = (float) rate;
    const auto input = signals::noise (60000, 7);

    // A fixed seed, so a failing sample number can be reached again by running the test once more.
    std::mt19937 generator { 11 };
    std::uniform_real_distribution<float> dB { -15.0f, 15.0f };

    Vo3Channel channel;
    ChannelDefinition definition;
    Gains gains {};
    float level = 0.0f;

    // The first stretch runs unprepared, so both must prepare themselves.
    for (size_t i = 0; i < input.size(); ++i)
    {
        // New targets come every 1500 samples, about 34 ms at 44.1 kHz and 16 ms at 96 kHz, so
        // that glides are often cut off before they have settled.
        if (i % 1500 == 0)
        {
            // Rounded to steps of 0.01 dB: 7.3182 becomes 7.32. The draw for band 3 is overwritten
            // by the sweep below before it is used.
            for (auto& gain : gains)
                gain = std::round (dB (generator) * 100.0f) / 100.0f;

            level = std::round (dB (generator) * 100.0f) / 100.0f;
        }

        // Halfway through, while gains and filters are in motion, so what prepare() resets is
        // compared as well.
        if (i == 30000)
        {
            channel.prepare (rate);
            definition.prepare (rate);
        }

        // A slow sweep on one band keeps its coefficients moving in small steps.
        gains[3] = -15.0f + 30.0f * (float) (i % 20000) / 20000.0f;

        // The sweep adds 30 / 20000 = 0.0015 dB per sample and falls back from nearly +15 to -15
        // dB at samples 20000 and 40000, so this band sees both tiny steps and a large jump.
        const auto expected = definition.process (input[i], gains.data(), level, fs);
        const auto actual = channel.process (input[i], gains.data(), level, fs);

        // Stops at the first difference, since recursive filters carry it on into the samples that
        // follow.
        ASSERT_TRUE (sameBits (expected, actual)) << "sample " << i << ": " << actual << " instead of " << expected;
    }
}

/** A test name for a sample rate: "At44100Hz". */
static std::string atRate (const ::testing::TestParamInfo<double>& info) { return "At" + std::to_string ((int) info.param) + "Hz"; }

INSTANTIATE_TEST_SUITE_P (SampleRates, ChannelMatchesDefinition, ::testing::Values (44100.0, 48000.0, 96000.0), atRate);

//==============================================================================
// Where each band sits and how wide it is, as the pedal promises: a band made
// wider or narrower, or moved, fails here, even when the definition and the
// shipped channel change together. Away from its centre a band gives what the
// cookbook's analogue peaking filter of its Q gives at the prewarped ratio.
struct PromisedBand
{
    double centreHz, q;
};

// The index is the band's number: entry i describes the band that gains[i] sets. Each centre is an
// octave above the one before.
constexpr std::array<PromisedBand, 7> promisedBands { { { 100.0, 1.0 }, { 200.0, 1.0 }, { 400.0, 1.0 }, { 800.0, 1.0 },
                                                        { 1600.0, 1.0 }, { 3200.0, 1.0 }, { 6400.0, 1.0 } } };

struct BandGainCase
{
    int band;
    float gainDb;
};

// GoogleTest finds this overload by the type of its argument and uses it to show the case when a
// test fails. It has to stay in the namespace of its type.
static void PrintTo (const BandGainCase& c, std::ostream* out) { *out << "band " << c.band << " at " << c.gainDb << " dB"; }

class BandGainAtCentre : public ::testing::TestWithParam<BandGainCase> {};

TEST_P (BandGainAtCentre, SettlesToTheSetGainWithinAHundredthOfADecibel)
{
    const auto [band, gainDb] = GetParam();
    // The other bands stay at 0 dB, so the measured gain is that of one band alone.
    Gains gains {};
    gains[(size_t) band] = gainDb;

    EXPECT_NEAR (settledGainDb (gains, 0.0f, promisedBands[(size_t) band].centreHz), gainDb, 0.01);
}

static std::vector<BandGainCase> allBandGainCases()
{
    std::vector<BandGainCase> cases;

    // Five gains for each of the seven bands make 35 cases. The one at 0 dB checks that an unused
    // band leaves its centre alone.
    for (int band = 0; band < Vo3Channel::numBands; ++band)
        for (auto gain : { -15.0f, -6.0f, 0.0f, 6.0f, 15.0f })
            cases.push_back ({ band, gain });

    return cases;
}

// A test's name may hold no minus sign, so the direction is spelt out: -15 dB on band 0 is
// "Band0Cut15dB", while 0 dB counts as a boost.
INSTANTIATE_TEST_SUITE_P (AllBands, BandGainAtCentre, ::testing::ValuesIn (allBandGainCases()),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return "Band" + std::to_string (c.band) + (c.gainDb < 0.0f ? "Cut" : "Boost")
                                     + std::to_string ((int) std::abs (c.gainDb)) + "dB";
                          });

struct BandWidthCase
{
    int band;
    float gainDb;
    double frequencyRatio;   // where it is measured, against the band's centre
};

static void PrintTo (const BandWidthCase& c, std::ostream* out)
{
    *out << "band " << c.band << " at " << c.gainDb << " dB, measured at " << c.frequencyRatio << " times its centre";
}

class BandWidth : public ::testing::TestWithParam<BandWidthCase> {};

TEST_P (BandWidth, OffCentreTheBandGivesThePeakingResponseOfItsQ)
{
    const auto [band, gainDb, ratio] = GetParam();
    Gains gains {};
    gains[(size_t) band] = gainDb;

    const double pi = 3.14159265358979323846, q = promisedBands[(size_t) band].q;
    const double centre = promisedBands[(size_t) band].centreHz, frequency = centre * ratio;
    // The bilinear transform bends the frequency axis, so the distance from the centre is a ratio
    // of tangents. For band 6 at twice its centre this is tan 48° / tan 24°, about 2.49 instead of
    // 2.
    const double omega = std::tan (pi * frequency / testRate) / std::tan (pi * centre / testRate);
    // A fortieth and not a twentieth, because `a` is applied once above and once below the
    // fraction line. At the centre `across` is 0 and the fraction becomes a to the fourth power,
    // which is exactly gainDb.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double across = (1.0 - omega * omega) * (1.0 - omega * omega);
    // For band 0 at +15 dB and twice its centre, omega is about 2, a² is 5.62 and `across` is 9:
    // (9 + 22.5) / (9 + 0.71) is 3.24, or 5.1 dB.
    const double expectedDb = 10.0 * std::log10 ((across + std::pow (omega * a / q, 2.0)) / (across + std::pow (omega / (a * q), 2.0)));

    EXPECT_NEAR (settledGainDb (gains, 0.0f, frequency), expectedDb, 0.01) << "expected " << expectedDb << " dB";
}

static std::vector<BandWidthCase> everyBandsWidthCases()
{
    // A band added to the channel without a promise here stops the build, where the loop below
    // would read past the table.
    static_assert (promisedBands.size() == (size_t) Vo3Channel::numBands);
    std::vector<BandWidthCase> cases;

    // Each centre times its ratio is a whole number of hertz, from 50 to 12800, so the measured
    // second holds whole cycles and stays below Nyquist at 48 kHz.
    for (int band = 0; band < Vo3Channel::numBands; ++band)
        for (const auto& [gainDb, ratio] : { std::pair { 15.0f, 2.0 }, std::pair { -15.0f, 0.5 }, std::pair { 6.0f, 1.5 } })
            cases.push_back ({ band, gainDb, ratio });

    return cases;
}

// The ratio is written in percent to avoid a dot in the name:
// "Band0Boost15dBAt200PercentOfItsCentre".
INSTANTIATE_TEST_SUITE_P (OctaveAway, BandWidth, ::testing::ValuesIn (everyBandsWidthCases()),
                          [] (const auto& info)
                          {
                              const auto& c = info.param;
                              return "Band" + std::to_string (c.band) + (c.gainDb < 0.0f ? "Cut" : "Boost")
                                     + std::to_string ((int) std::abs (c.gainDb)) + "dBAt"
                                     + std::to_string ((int) (c.frequencyRatio * 100.0)) + "PercentOfItsCentre";
                          });

TEST (ChannelResponse, EveryBandBoostedLeavesDirectCurrentAtUnity)
{
    Gains gains;
    gains.fill (15.0f);
    // A constant input is 0 Hz, where a peaking filter has unity gain whatever its boost. One
    // second is enough for the glide and the filters to settle, so the last sample can stand for
    // the result.
    const auto output = runFreshChannel (std::vector<float> (48000, 0.25f), gains, 0.0f, testRate);

    EXPECT_NEAR (signals::decibels (output.back() / 0.25), 0.0, 0.01);
}

TEST (ChannelResponse, LevelScalesTheSettledOutput)
{
    // At +15 dB the 0.25 comes out as about 1.41, so a channel that clipped at full scale would
    // fail here.
    for (auto levelDb : { -15.0f, 15.0f })
    {
        const auto output = runFreshChannel (std::vector<float> (48000, 0.25f), {}, levelDb, testRate);
        // The float glide parks a few ten-thousandths of a dB short of its target.
        EXPECT_NEAR (signals::decibels (output.back() / 0.25), levelDb, 1.0e-3) << levelDb;
    }
}

//==============================================================================
TEST (ChannelSmoothing, LevelStepFollowsTheTenMillisecondOnePoleLaw)
{
    for (auto rate : { 44100.0, 48000.0 })
    {
        const auto fs = (float) rate;
        // The share of the remaining distance covered by each sample: 1 - exp(-1/480), about
        // 0.00208, at 48 kHz.
        const auto c = 1.0 - std::exp (-1.0 / (0.01 * rate));
        const auto output = runFreshChannel (std::vector<float> (2000, 1.0f), {}, 12.0f, rate);

        // With flat bands the output is the level factor itself.
        for (size_t n : { (size_t) 1, (size_t) 100, (size_t) (0.01f * fs), (size_t) 1500 })
        {
            // output[n - 1] comes after n steps of smoothing, so the first sample has already
            // moved, by about 0.025 dB of the 12 at 48 kHz.
            const auto smoothedDb = 20.0 * std::log10 ((double) output[n - 1]);
            EXPECT_NEAR (smoothedDb, 12.0 * (1.0 - std::pow (1.0 - c, (double) n)), 1.0e-3) << "sample " << n << " at " << rate;
        }

        // After one time constant 1 - 1/e of the way is done, about 63 percent or 7.6 of the 12
        // dB.
        const auto afterTimeConstant = 20.0 * std::log10 ((double) output[(size_t) (0.01f * fs) - 1]) / 12.0;
        EXPECT_NEAR (afterTimeConstant, 1.0 - std::exp (-1.0), 1.0e-3);
    }
}

TEST (ChannelSmoothing, AfterPrepareTheOutputStartsFlatAndGlides)
{
    Gains gains {};
    gains[0] = 15.0f;
    const auto output = runFreshChannel (std::vector<float> (480, 1.0f), gains, -15.0f, testRate);

    // The first step takes the level to only about -0.03 dB, a factor of 0.996. A channel that
    // began at its target would give about 0.18 here.
    EXPECT_NEAR (output[0], 1.0f, 0.01f);
    EXPECT_GT (output[0], output[100]);
    EXPECT_GT (output[100], output[479]);
}

TEST (ChannelSmoothing, CoefficientsStayUntilTheSmoothedGainMovesMoreThanTwoThousandthsOfADecibel)
{
    // A sine on band 0's own centre, where a change of that band's gain has its full effect on the
    // output.
    const auto input = signals::sine (100.0, testRate, 4800);
    const auto flat = runFreshChannel (input, {}, 0.0f, testRate);

    // Targets whose glide never gets 0.002 dB away from the 0 dB coefficients:
    // the filter must not change at all.
    for (auto target : { 0.0015f, -0.0019f })
    {
        // One target on either side of zero, so the threshold has to hold for cuts as well as for
        // boosts.
        Gains gains {};
        gains[0] = target;
        const auto output = runFreshChannel (input, gains, 0.0f, testRate);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_TRUE (sameBits (output[i], flat[i])) << "target " << target << ", sample " << i;
    }

    // One parameter step (0.01 dB) crosses the threshold once the glide has
    // covered a fifth of it: ln (0.8) / ln (1 - c) = 107.1 samples at 48 kHz.
    // Samples 0 to 106 must be untouched; the tiny change of coefficients then
    // surfaces in the output within a few samples.
    Gains gains {};
    gains[0] = 0.01f;
    const auto output = runFreshChannel (input, gains, 0.0f, testRate);
    size_t firstChange = 0;

    // Counts the samples that are still identical. If none ever differs, the count ends at the
    // input's length and the upper limit below fails.
    while (firstChange < output.size() && sameBits (output[firstChange], flat[firstChange]))
        ++firstChange;

    // Too early a change means the threshold is lower or the glide faster than promised, too late
    // a one the opposite. The upper limit leaves 13 samples for the change to show.
    EXPECT_GE (firstChange, 107u);
    EXPECT_LE (firstChange, 120u);
}

TEST (ChannelLifecycle, ProcessBeforePrepareBehavesAsIfPreparedAtThatRate)
{
    const auto input = signals::noise (4000, 3);
    Gains gains {};
    gains[2] = 9.0f;

    Vo3Channel unprepared;
    // The only rate this channel is ever told is the one passed with each sample.
    const auto withoutPrepare = runChannel (unprepared, input, gains, -3.0f, 44100.0);
    const auto prepared = runFreshChannel (input, gains, -3.0f, 44100.0);

    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE (sameBits (withoutPrepare[i], prepared[i])) << i;
}

TEST (ChannelLifecycle, PrepareAgainStartsOverFromFlat)
{
    const auto input = signals::noise (3000, 5);
    Gains gains;
    gains.fill (-12.0f);

    Vo3Channel channel;
    channel.prepare (96000.0);
    // The output is thrown away: this run is there to leave moved gains, filled filters and
    // another rate behind, all of which the next prepare() has to clear.
    runChannel (channel, input, gains, 6.0f, 96000.0);
    channel.prepare (48000.0);

    const auto again = runChannel (channel, input, gains, 6.0f, 48000.0);
    const auto fresh = runFreshChannel (input, gains, 6.0f, 48000.0);

    // Anything that survived the second prepare() would show as a difference in some sample.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_TRUE (sameBits (again[i], fresh[i])) << i;
}

//==============================================================================
class ChannelAtUnusualRates : public ::testing::TestWithParam<double> {};

TEST_P (ChannelAtUnusualRates, StaysFiniteAndBoundedWithEveryBandAtItsExtremes)
{
    const auto rate = GetParam();
    // Half a second at whatever rate is tested: 4000 samples at 8 kHz, 192000 at 384 kHz.
    const auto input = signals::noise ((size_t) (rate * 0.5), 13, 1.0f);

    for (auto gain : { 15.0f, -15.0f })
    {
        Gains gains;
        gains.fill (gain);
        const auto output = runFreshChannel (input, gains, 15.0f, rate);

        // 1000 is 60 dB above full scale. The limit is there to catch a filter that runs away, not
        // to check the gain.
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_TRUE (std::isfinite (output[i]) && std::abs (output[i]) < 1000.0f)
                << "sample " << i << " at " << rate << " Hz, gain " << gain << ": " << output[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, ChannelAtUnusualRates,
                          ::testing::Values (8000.0, 11025.0, 12800.0, 16000.0, 22050.0, 192000.0, 384000.0), atRate);

TEST (ChannelAtUnusualRates, BandsAtOrAboveNyquistAreLeftOutWhileTheOthersStillWork)
{
    const auto input = signals::noise (8000, 17);

    // At 8 kHz the 6.4 kHz band lies above Nyquist; at 12.8 kHz exactly on it.
    for (auto rate : { 8000.0, 12800.0 })
    {
        // Only the top band is raised, so if it is left out the output has to equal the flat run
        // to the last bit.
        Gains boosted {};
        boosted[6] = 15.0f;
        const auto flat = runFreshChannel (input, {}, 0.0f, rate);
        const auto withTopBand = runFreshChannel (input, boosted, 0.0f, rate);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_TRUE (sameBits (flat[i], withTopBand[i])) << rate << " Hz, sample " << i;
    }

    // 3.2 kHz is still below Nyquist at 8 kHz and keeps its full boost.
    const auto second = (size_t) 8000;
    // settledGainDb() works at 48 kHz only, so its measurement is repeated here at 8 kHz: two
    // seconds of sine, with the gain read from the second one.
    const auto sine = signals::sine (3200.0, 8000.0, 2 * second);
    Gains gains {};
    gains[5] = 15.0f;
    Vo3Channel channel;
    channel.prepare (8000.0);
    const auto output = runChannel (channel, sine, gains, 0.0f, 8000.0);
    const auto gainDb = signals::decibels (signals::amplitudeAt (output.data() + second, second, 3200.0, 8000.0)
                                           / signals::amplitudeAt (sine.data() + second, second, 3200.0, 8000.0));
    EXPECT_NEAR (gainDb, 15.0, 0.01);
}

//==============================================================================
TEST (ChannelRecovery, FiniteInputAfterNaNOrInfinityGivesFiniteOutputAgain)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto bad : { nan, inf, -inf })
    {
        // Made anew for each bad value, so that no run carries the one before it. Two bad samples
        // in a row also cover a bad value that arrives while the channel is already upset.
        auto input = signals::noise (2000, 19);
        input[1000] = bad;
        input[1001] = bad;

        Gains gains {};
        gains[1] = 6.0f;
        Vo3Channel channel;
        // Serves as the reference up to sample 999. What it gives from the first bad sample on is
        // not compared with anything.
        ChannelDefinition definition;
        channel.prepare (testRate);
        definition.prepare (testRate);

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto output = channel.process (input[i], gains.data(), 3.0f, (float) testRate);
            const auto expected = definition.process (input[i], gains.data(), 3.0f, (float) testRate);

            // Nothing is asked of samples 1000 and 1001, the bad ones themselves.
            if (i < 1000)
            {
                ASSERT_TRUE (sameBits (output, expected)) << "finite input must be untouched, sample " << i;
            }
            else if (i > 1001)
            {
                // Has to hold from the very first finite sample, 1002. A NaN kept in a recursive
                // filter's memory would turn every later output into NaN, since arithmetic on it
                // gives NaN again.
                ASSERT_TRUE (std::isfinite (output)) << "input " << bad << ", sample " << i;
            }
        }
    }
}
