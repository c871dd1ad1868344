// SPDX-License-Identifier: GPL-3.0-or-later

/*  The equaliser channel, fast and exact.

    ChannelDefinition.h is the definition: per sample, smooth the targets, make
    new coefficients for every band whose gain moved more than the recompute
    threshold (Voicing.h), run
    the sample through the seven stages in turn, apply the level. The code here
    produces the same bits by doing the same IEEE single-precision operations,
    each with the same operands in the same order; it only changes *when* an
    operation happens, and only where nothing depends on the other:

    - Controls apart from filtering. While the smoothing moves, ControlTrack
      plans the coefficients and level gain of every sample of a stretch of up
      to 128 samples ahead (four bands per SIMD vector, the powers batched).
      Once one smoothing step changes nothing, no later step can (the targets
      are fixed for the block): the rest of the block runs on fixed controls.
      Rate terms and the level factor are cached, recomputed only when their
      input changes.

    - Three ways to run the filters (fastpath/LaneFilters.h), each the same arithmetic
      per stage and sample:
        1. sample by sample through all stages, as defined; used whenever the
           input or the memories are large enough that a NaN or infinity might
           appear, since that needs the definition's order to be recovered;
        2. stage-interleaved: in step t, stage k works on sample t - k. A stage
           still sees its inputs in order, so its result is the same; only
           independent stages are reordered, which the processor overlaps;
        3. the same order with the seven stages in SIMD lanes, for fixed
           coefficients.
      Two channels in step with each other (same settings, prepared together)
      share one plan and run side by side in two lanes.

    What keeps this exact: no fused multiply-add anywhere (the project builds
    with -ffp-contract=off), no reassociation (no fast-math), lanes that compute
    exactly what scalar code would, and flush-to-zero set by the processor for
    the whole block, which the definition is checked under too.
*/

#include "Vo3Channel.h"
#include "Voicing.h"
#include "fastpath/ControlTrack.h"
#include "fastpath/LaneFilters.h"

#include <algorithm>

//==============================================================================
float Vo3Channel::LevelFactor::at (float levelDb) noexcept
{
    if (levelDb != computedForDb)
    {
        computedForDb = levelDb;
        factor = std::pow (10.0f, levelDb / 20.0f);
    }

    return factor;
}

//==============================================================================
void Vo3Channel::prepare (double sampleRate) noexcept
{
    useRate ((float) sampleRate);

    for (size_t band = 0; band < numBands; ++band)
    {
        setPeakingCoefficients (band, 0.0f);

        auto& stage = stages[band];
        stage.x1 = stage.x2 = stage.y1 = stage.y2 = 0.0f;
    }

    smoothedGainDb.fill (0.0f);
    coeffGainDb.fill (0.0f);
    smoothedLevelDb = 0.0f;
    prepared = true;
}

float Vo3Channel::process (float input, const float* bandGainsDb, float levelDb, float sampleRate) noexcept
{
    auto sample = input;
    processBlock (*this, &sample, nullptr, nullptr, 1, bandGainsDb, levelDb, sampleRate);
    return sample;
}

void Vo3Channel::processBlock (Vo3Channel& lead, float* leadSamples,
                               Vo3Channel* follower, float* followerSamples, int numSamples,
                               const float* bandGainsDb, float levelDb, float sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

    if (follower != nullptr && ! follower->isInStepWith (lead))
    {
        processBlock (lead, leadSamples, nullptr, nullptr, numSamples, bandGainsDb, levelDb, sampleRate);
        processBlock (*follower, followerSamples, nullptr, nullptr, numSamples, bandGainsDb, levelDb, sampleRate);
        return;
    }

    if (! lead.prepared)
        lead.prepare ((double) sampleRate);

    lead.useRate (sampleRate);

    const vo3::LaneIo io { leadSamples, follower != nullptr ? followerSamples : nullptr };
    LaneFilters filters;
    filters.load (lead, follower);

    int done = 0;

    for (bool moving = true; moving && done < numSamples;)
    {
        ControlTrack track;
        moving = track.plan (lead, std::min (ControlTrack::capacity, numSamples - done), bandGainsDb, levelDb);
        filters.run (io, done, track.length, vo3::TrackedControls { track.snapshots.data() });
        done += track.length;
    }

    if (done < numSamples)
    {
        const auto resting = ControlTrack::snapshotOf (lead);
        filters.run (io, done, numSamples - done, vo3::FixedControls { resting });
    }

    filters.store (lead, follower);

    if (follower != nullptr)
        follower->copyControlsFrom (lead);
}

bool Vo3Channel::isInStepWith (const Vo3Channel& other) const noexcept
{
    if (prepared != other.prepared || smoothedGainDb != other.smoothedGainDb
        || coeffGainDb != other.coeffGainDb || smoothedLevelDb != other.smoothedLevelDb)
        return false;

    for (size_t band = 0; band < numBands; ++band)
    {
        const auto& mine = stages[band];
        const auto& theirs = other.stages[band];

        if (mine.b0 != theirs.b0 || mine.b1 != theirs.b1 || mine.b2 != theirs.b2 || mine.a2 != theirs.a2)
            return false;
    }

    return true;
}

//==============================================================================
void Vo3Channel::useRate (float sampleRate) noexcept
{
    if (rateTerms.sampleRate == sampleRate)
        return;

    rateTerms.sampleRate = sampleRate;
    rateTerms.smoothing = 1.0f - std::exp (-1.0f / (vo3::voicing::glideTimeConstantSeconds * sampleRate));

    for (size_t band = 0; band < numBands; ++band)
        rateTerms.bands[band] = vo3::PeakingRateTerms::at (vo3::bands[band], sampleRate);
}

void Vo3Channel::setPeakingCoefficients (size_t band, float gainDb) noexcept
{
    auto& stage = stages[band];
    const auto& terms = rateTerms.bands[band];

    if (terms.beyondNyquist)
    {
        stage.b0 = 1.0f;
        stage.b1 = stage.b2 = stage.a2 = 0.0f;
        return;
    }

    const auto c = vo3::PeakingCoefficients<float>::make (terms.alpha, vo3::peakingAmplitude (gainDb), terms.minusTwoCosW0);
    stage.b0 = c.b0;
    stage.b1 = c.b1;
    stage.b2 = c.b2;
    stage.a2 = c.a2;
}

void Vo3Channel::copyControlsFrom (const Vo3Channel& lead) noexcept
{
    for (size_t band = 0; band < numBands; ++band)
    {
        auto& stage = stages[band];
        const auto& source = lead.stages[band];
        stage.b0 = source.b0;
        stage.b1 = source.b1;
        stage.b2 = source.b2;
        stage.a2 = source.a2;
    }

    smoothedGainDb = lead.smoothedGainDb;
    coeffGainDb = lead.coeffGainDb;
    smoothedLevelDb = lead.smoothedLevelDb;
    prepared = lead.prepared;
    rateTerms = lead.rateTerms;
    levelFactor = lead.levelFactor;
}
