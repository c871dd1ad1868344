// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"
#include "PeakingFilter.h"

#include <array>
#include <limits>

//==============================================================================
/** One audio channel of the equaliser: seven octave-spaced peaking filters in
    series, then an output level. Gains and level glide to their targets along
    a one-pole curve in the dB domain (its time constant and the other numbers
    of the sound are in Voicing.h), so no parameter move ever steps the sound.
    Everything is single precision.

    ChannelDefinition.h defines what the channel computes, one sample at a time;
    this class computes exactly that, bit for bit, only faster. How, and why it
    stays exact, is told at the top of Vo3Channel.cpp; the machinery lives in
    fastpath/, which nothing outside this folder includes.
*/
class Vo3Channel
{
public:
    static constexpr int numBands = vo3::numBands;

    /** Makes the channel ready for a sample rate: flat filters, empty memories,
        smoothing restarted from 0 dB. */
    void prepare (double sampleRate) noexcept;

    /** Runs one sample. bandGainsDb points to the seven band targets in dB. */
    float process (float input, const float* bandGainsDb, float levelDb, float sampleRate) noexcept;

    /** Runs a block through `lead`, and through `follower` too when given, with
        exactly the result of calling process() on every sample of each. A
        follower in step with its lead (see isInStepWith) shares one set of
        smoothed gains and coefficients with it, and their filters run side by
        side; one that is not is simply run on its own. */
    static void processBlock (Vo3Channel& lead, float* leadSamples,
                              Vo3Channel* follower, float* followerSamples, int numSamples,
                              const float* bandGainsDb, float levelDb, float sampleRate) noexcept;

    /** True when both channels have the same smoothing state and coefficients,
        as two channels prepared together and fed the same settings always do. */
    bool isInStepWith (const Vo3Channel& other) const noexcept;

private:
    /** One filter stage in direct form I; a1 is always b1 for a peaking filter. */
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    /** Everything that depends on the sample rate alone, worked out once per rate. */
    struct RateTerms
    {
        float sampleRate = std::numeric_limits<float>::quiet_NaN();   // matches no rate until set
        float smoothing = 0.0f;                                        // the one-pole's c
        std::array<vo3::PeakingRateTerms, numBands> bands {};
    };

    /** 10^(level / 20), recomputed only when the smoothed level has moved. */
    struct LevelFactor
    {
        float computedForDb = 0.0f, factor = 1.0f;

        float at (float levelDb) noexcept;
    };

    struct LaneFilters;
    struct ControlTrack;

    void useRate (float sampleRate) noexcept;
    void setPeakingCoefficients (size_t band, float gainDb) noexcept;
    float levelGain() noexcept { return levelFactor.at (smoothedLevelDb); }
    void copyControlsFrom (const Vo3Channel& lead) noexcept;

    std::array<Biquad, numBands> stages {};
    std::array<float, numBands> smoothedGainDb {};
    std::array<float, numBands> coeffGainDb {};
    float smoothedLevelDb = 0.0f;
    bool prepared = false;

    // Caches that spare the per-sample transcendental work without changing a bit.
    RateTerms rateTerms;
    LevelFactor levelFactor;
};
