// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Part of Vo3Channel.cpp: the smoothing planner.

#include "ControlSnapshot.h"
#include "../Vo3Channel.h"

//==============================================================================
/** The coefficients and output gain for each sample of a stretch in which the
    smoothing moves, worked out ahead of the filtering, four bands at a time in
    SIMD lanes.

    Planning goes in three steps: advance the smoothing over the stretch, then
    take every power the stretch calls for, then derive the coefficients. Kept
    apart, the powers run back to back without the rest of the state to save
    around each call, and do not wait on one another, nor on the filters, so
    the processor overlaps them. Each value is still computed by the same
    operations, in the same order, as the one-sample definition does.
*/
struct Vo3Channel::ControlTrack
{
    // Long stretches keep the filters' stage-interleaved run long too; the
    // track takes about 32 KB of the audio thread's stack.
    static constexpr int capacity = 128;

    std::array<vo3::ControlSnapshot, capacity> snapshots;
    int length = 0;

    /** The lead's coefficients as they stand, with its current output gain. */
    static vo3::ControlSnapshot snapshotOf (Vo3Channel& lead) noexcept
    {
        vo3::ControlSnapshot snapshot {};

        for (size_t band = 0; band < numBands; ++band)
        {
            const auto& stage = lead.stages[band];
            snapshot.b0.set (band, stage.b0);
            snapshot.b1.set (band, stage.b1);
            snapshot.b2.set (band, stage.b2);
            snapshot.a2.set (band, stage.a2);
        }

        snapshot.gain = lead.levelGain();
        return snapshot;
    }

    /** Plans up to `limit` samples and leaves the lead as it stands after
        them; false once a step changed nothing, after which every later step
        changes nothing either. */
    bool plan (Vo3Channel& lead, int limit, const float* bandGainsDb, float levelDb) noexcept
    {
        const auto moving = advanceSmoothing (lead, limit, bandGainsDb, levelDb);
        takePowers (lead);
        deriveCoefficients (lead);
        storeInto (lead);
        return moving;
    }

private:
    using BandQuads = vo3::lanes::BandQuads;
    using QuadMask = vo3::lanes::QuadMask;

    struct Step
    {
        BandQuads gainDb;             // the smoothed gains after this step
        QuadMask recompute[2];        // the bands whose coefficients follow them
        unsigned int recomputeBits;   // the same, bit k for band k
        BandQuads amplitude;          // 10^(gain / 40) where they do
        float levelDb, levelGain;
    };

    std::array<Step, capacity> steps;
    BandQuads smoothedGainDb, coeffGainDb;   // where the stretch leaves them
    vo3::ControlSnapshot current;            // the coefficients it leaves

    static BandQuads quadsOf (const std::array<float, numBands>& values) noexcept
    {
        BandQuads quads {};

        for (size_t band = 0; band < numBands; ++band)
            quads.set (band, values[band]);

        return quads;
    }

    /** The smoothing, step by step: each band's gain and the level glide
        towards their targets, and a band whose gain has moved more than
        the recompute threshold since its coefficients were made is marked
        for new ones. */
    bool advanceSmoothing (Vo3Channel& lead, int limit, const float* bandGainsDb, float levelDb) noexcept
    {
        using namespace vo3::lanes;

        BandQuads target {};

        for (size_t band = 0; band < numBands; ++band)
            target.set (band, bandGainsDb[band]);

        // Locals, so that they stay in registers across the loop.
        auto smoothed = quadsOf (lead.smoothedGainDb);
        auto coeffGain = quadsOf (lead.coeffGainDb);

        const auto smoothing = all (lead.rateTerms.smoothing);
        const auto threshold = all (vo3::voicing::recomputeThresholdDb);
        bool moving = true;

        for (length = 0; moving && length < limit; ++length)
        {
            auto& step = steps[(size_t) length];
            bool moved = false;
            unsigned int bits = 0;

            for (size_t h = 0; h < 2; ++h)
            {
                auto& s = smoothed.quads[h];
                const Quad next = ((target.quads[h] - s) * smoothing) + s;
                moved = moved || anyLane (next != s);
                s = next;

                const QuadMask recompute = absolute (s - coeffGain.quads[h]) > threshold;
                step.recompute[h] = recompute;
                coeffGain.quads[h] = select (recompute, s, coeffGain.quads[h]);
                bits |= laneBits (recompute) << (4 * h);
            }

            step.recomputeBits = bits;
            step.gainDb = smoothed;
            step.levelDb = (lead.rateTerms.smoothing * (levelDb - lead.smoothedLevelDb)) + lead.smoothedLevelDb;
            moved = moved || step.levelDb != lead.smoothedLevelDb;
            lead.smoothedLevelDb = step.levelDb;
            moving = moved;
        }

        smoothedGainDb = smoothed;
        coeffGainDb = coeffGain;
        return moving;
    }

    /** The powers of ten: one per band whose coefficients follow its gain,
        and the level factor of every step. */
    void takePowers (Vo3Channel& lead) noexcept
    {
        for (int j = 0; j < length; ++j)
        {
            auto& step = steps[(size_t) j];
            step.amplitude = { { vo3::lanes::all (1.0f), vo3::lanes::all (1.0f) } };

            for (auto bits = step.recomputeBits; bits != 0; bits &= bits - 1)
            {
                const auto band = (size_t) __builtin_ctz (bits);
                step.amplitude.set (band, vo3::peakingAmplitude (step.gainDb[band]));
            }

            step.levelGain = lead.levelFactor.at (step.levelDb);
        }
    }

    /** Each step's snapshot: the previous one, with new coefficients for the
        bands marked in this step. */
    void deriveCoefficients (Vo3Channel& lead) noexcept
    {
        using namespace vo3::lanes;

        BandQuads alpha {}, minusTwoCosW0 {};
        QuadMask leftOut[2] {};

        for (size_t band = 0; band < numBands; ++band)
        {
            const auto& terms = lead.rateTerms.bands[band];
            alpha.set (band, terms.alpha);
            minusTwoCosW0.set (band, terms.minusTwoCosW0);
            leftOut[band / 4][band % 4] = terms.beyondNyquist ? -1 : 0;
        }

        auto snapshot = snapshotOf (lead);

        for (int j = 0; j < length; ++j)
        {
            const auto& step = steps[(size_t) j];

            for (size_t h = 0; h < 2; ++h)
            {
                const auto recompute = step.recompute[h];

                if (! anyLane (recompute))
                    continue;

                auto c = vo3::PeakingCoefficients<Quad>::make (alpha.quads[h], step.amplitude.quads[h], minusTwoCosW0.quads[h]);

                if (anyLane (leftOut[h]))
                {
                    c.b0 = select (leftOut[h], all (1.0f), c.b0);
                    c.b1 = select (leftOut[h], all (0.0f), c.b1);
                    c.b2 = select (leftOut[h], all (0.0f), c.b2);
                    c.a2 = select (leftOut[h], all (0.0f), c.a2);
                }

                snapshot.b0.quads[h] = select (recompute, c.b0, snapshot.b0.quads[h]);
                snapshot.b1.quads[h] = select (recompute, c.b1, snapshot.b1.quads[h]);
                snapshot.b2.quads[h] = select (recompute, c.b2, snapshot.b2.quads[h]);
                snapshot.a2.quads[h] = select (recompute, c.a2, snapshot.a2.quads[h]);
            }

            snapshot.gain = step.levelGain;
            snapshots[(size_t) j] = snapshot;
        }

        current = snapshot;
    }

    /** The lead as the last step leaves it. */
    void storeInto (Vo3Channel& lead) const noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            auto& stage = lead.stages[band];
            lead.smoothedGainDb[band] = smoothedGainDb[band];
            lead.coeffGainDb[band] = coeffGainDb[band];
            stage.b0 = current.b0[band];
            stage.b1 = current.b1[band];
            stage.b2 = current.b2[band];
            stage.a2 = current.a2[band];
        }
    }
};
