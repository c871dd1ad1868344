// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Part of Vo3Channel.cpp: the filter loops.

#include "ControlSnapshot.h"
#include "../Vo3Channel.h"

#include <type_traits>

namespace vo3
{
    /** Far inside the float range: filters fed with values up to this size,
        from memories no larger, cannot overflow, whatever the settings. */
    constexpr float tameLimit = 1.0e25f;

    inline bool isTame (lanes::Lanes values) noexcept
    {
        return std::abs (values[0]) <= tameLimit && std::abs (values[1]) <= tameLimit;
    }

    /** The samples of one channel, or of two side by side. */
    struct LaneIo
    {
        float* first;
        float* second;   // null for a single channel

        lanes::Lanes read (int i) const noexcept { return lanes::Lanes { first[i], second != nullptr ? second[i] : 0.0f }; }

        void write (int i, lanes::Lanes values) const noexcept
        {
            first[i] = values[0];

            if (second != nullptr)
                second[i] = values[1];
        }

        bool isTame (int start, int count) const noexcept
        {
            bool tame = true;

            for (int i = start; i < start + count; ++i)
                tame = tame && vo3::isTame (read (i));

            return tame;
        }
    };
}

//==============================================================================
/** The filter memories of one or two channels, held in SIMD lanes for the
    length of a block, and the three ways of running the seven stages over a
    stretch of samples (see the overview in Vo3Channel.cpp). */
struct Vo3Channel::LaneFilters
{
    using Lanes = vo3::lanes::Lanes;

    std::array<Lanes, numBands> x1, x2, y1, y2;

    void load (const Vo3Channel& lead, const Vo3Channel* follower) noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            const auto& first = lead.stages[band];
            const auto second = follower != nullptr ? follower->stages[band] : Biquad {};
            x1[band] = Lanes { first.x1, second.x1 };
            x2[band] = Lanes { first.x2, second.x2 };
            y1[band] = Lanes { first.y1, second.y1 };
            y2[band] = Lanes { first.y2, second.y2 };
        }
    }

    void store (Vo3Channel& lead, Vo3Channel* follower) const noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            auto& first = lead.stages[band];
            first.x1 = x1[band][0];
            first.x2 = x2[band][0];
            first.y1 = y1[band][0];
            first.y2 = y2[band][0];

            if (follower != nullptr)
            {
                auto& second = follower->stages[band];
                second.x1 = x1[band][1];
                second.x2 = x2[band][1];
                second.y1 = y1[band][1];
                second.y2 = y2[band][1];
            }
        }
    }

    /** Runs samples [start, start + count) through all seven stages. */
    template <typename Controls>
    void run (const vo3::LaneIo& io, int start, int count, const Controls& controls) noexcept
    {
        if (! (io.isTame (start, count) && memoriesAreTame()))
            runSampleBySample (io, start, count, controls);
        else if constexpr (std::is_same_v<Controls, vo3::FixedControls>)
            io.second != nullptr ? runStagesInLanes<2> (io, start, count, controls.snapshot)
                                 : runStagesInLanes<1> (io, start, count, controls.snapshot);
        else
            runStageInterleaved (io, start, count, controls);
    }

private:
    static constexpr int lastStage = numBands - 1;

    /** Direct form I, summed in the order b0 x, b1 x1, b2 x2, a1 y1, a2 y2 (a1 = b1). */
    Lanes stage (size_t band, const vo3::ControlSnapshot& c, Lanes x) noexcept
    {
        using vo3::lanes::both;
        const auto feedback = both (c.b1[band]);
        const Lanes y = both (c.b0[band]) * x + feedback * x1[band] + both (c.b2[band]) * x2[band]
                        - feedback * y1[band] - both (c.a2[band]) * y2[band];
        x2[band] = x1[band];
        x1[band] = x;
        y2[band] = y1[band];
        y1[band] = y;
        return y;
    }

    bool memoriesAreTame() const noexcept
    {
        bool tame = true;

        for (size_t band = 0; band < numBands; ++band)
            tame = tame && vo3::isTame (x1[band]) && vo3::isTame (x2[band]) && vo3::isTame (y1[band]) && vo3::isTame (y2[band]);

        return tame;
    }

    void clearMemoriesOfLane (int lane) noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
            x1[band][lane] = x2[band][lane] = y1[band][lane] = y2[band][lane] = 0.0f;
    }

    //==============================================================================
    /** Sample after sample, each through all stages: the order the algorithm
        is defined in, needed where a NaN or infinity may turn up. */
    template <typename Controls>
    void runSampleBySample (const vo3::LaneIo& io, int start, int count, const Controls& controls) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& snapshot = controls.at (i);
            auto x = io.read (start + i);

            for (size_t band = 0; band < numBands; ++band)
                x = stage (band, snapshot, x);

            // A NaN or infinity from upstream would otherwise sit in the
            // recursive memories for good and silence the track until the host
            // re-prepares us. Every stage has a non-zero b0, so a bad value
            // anywhere shows up in the last stage's output.
            for (int lane = 0; lane < 2; ++lane)
                if (! std::isfinite (x[lane]))
                    clearMemoriesOfLane (lane);

            io.write (start + i, x * vo3::lanes::both (snapshot.gain));
        }
    }

    //==============================================================================
    /** Stage-interleaved: in step t, stage k works on sample t - k. The seven
        stages of one step do not wait for each other, so the processor
        overlaps them, where sample after sample would leave it waiting on each
        stage's result in turn. Only for tame signals, which cannot produce a
        NaN or infinity partway through. */
    template <typename Controls>
    void runStageInterleaved (const vo3::LaneIo& io, int start, int count, const Controls& controls) noexcept
    {
        std::array<Lanes, numBands> pending {};   // pending[k]: stage k's input in this step

        auto step = [&] (int t, auto hasSample)
        {
            for (size_t band = numBands - 1; band > 0; --band)
            {
                const auto i = t - (int) band;

                if (hasSample (i))
                {
                    const auto y = stage (band, controls.at (i), pending[band]);

                    if (band == numBands - 1)
                        io.write (start + i, y * vo3::lanes::both (controls.at (i).gain));
                    else
                        pending[band + 1] = y;
                }
            }

            if (hasSample (t))
                pending[1] = stage (0, controls.at (t), io.read (start + t));
        };

        const auto inRun = [count] (int i) { return i >= 0 && i < count; };
        const auto always = [] (int) { return true; };

        int t = 0;

        for (; t < lastStage; ++t)
            step (t, inRun);

        for (; t < count; ++t)
            step (t, always);

        for (; t < count + lastStage; ++t)
            step (t, inRun);
    }

    //==============================================================================
    /** One channel's seven stages with their memories in SIMD lanes: stage k
        in lane k % 4 of vector k / 4. */
    struct StageLanes
    {
        using BandQuads = vo3::lanes::BandQuads;
        using Quad = vo3::lanes::Quad;
        using QuadMask = vo3::lanes::QuadMask;

        BandQuads x1 {}, x2 {}, y1 {}, y2 {};

        /** Stage-interleaved step t of a run of `count` samples, with the
            stages in lanes: every stage takes the previous stage's last output
            (stage 0 the new sample) and all seven run in two vector
            computations. Returns the last stage's output. At the ends of the
            run, stages without a sample leave their memories alone. */
        template <bool atEdge>
        float step (int t, int count, float input, const vo3::ControlSnapshot& c) noexcept
        {
            using namespace vo3::lanes;

            const Quad x[2] { shiftIn (input, y1.quads[0]), shiftIn (y1.quads[0], y1.quads[1]) };

            for (size_t h = 0; h < 2; ++h)
            {
                const Quad y = c.b0.quads[h] * x[h] + c.b1.quads[h] * x1.quads[h] + c.b2.quads[h] * x2.quads[h]
                               - c.b1.quads[h] * y1.quads[h] - c.a2.quads[h] * y2.quads[h];

                if constexpr (atEdge)
                {
                    const auto busy = hasSample (h, t, count);
                    x2.quads[h] = select (busy, x1.quads[h], x2.quads[h]);
                    x1.quads[h] = select (busy, x[h], x1.quads[h]);
                    y2.quads[h] = select (busy, y1.quads[h], y2.quads[h]);
                    y1.quads[h] = select (busy, y, y1.quads[h]);
                }
                else
                {
                    x2.quads[h] = x1.quads[h];
                    x1.quads[h] = x[h];
                    y2.quads[h] = y1.quads[h];
                    y1.quads[h] = y;
                }
            }

            return y1[lastStage];
        }

        /** The stages of vector h that have a sample in step t: 0 <= t - k < count. */
        static QuadMask hasSample (size_t h, int t, int count) noexcept
        {
            const QuadMask stage = h == 0 ? QuadMask { 0, 1, 2, 3 } : QuadMask { 4, 5, 6, 7 };
            return (stage <= QuadMask { t, t, t, t }) & (stage > QuadMask { t - count, t - count, t - count, t - count });
        }
    };

    StageLanes stageLanesOf (int channel) const noexcept
    {
        StageLanes lanes;

        for (size_t band = 0; band < numBands; ++band)
        {
            lanes.x1.set (band, x1[band][channel]);
            lanes.x2.set (band, x2[band][channel]);
            lanes.y1.set (band, y1[band][channel]);
            lanes.y2.set (band, y2[band][channel]);
        }

        return lanes;
    }

    void storeStageLanes (int channel, const StageLanes& lanes) noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            x1[band][channel] = lanes.x1[band];
            x2[band][channel] = lanes.x2[band];
            y1[band][channel] = lanes.y1[band];
            y2[band][channel] = lanes.y2[band];
        }
    }

    /** The stage-interleaved order again, with the stages themselves in SIMD
        lanes, for coefficients that stay fixed over the run. */
    template <size_t numChannels>
    void runStagesInLanes (const vo3::LaneIo& io, int start, int count, const vo3::ControlSnapshot& controls) noexcept
    {
        StageLanes channels[numChannels];

        for (size_t channel = 0; channel < numChannels; ++channel)
            channels[channel] = stageLanesOf ((int) channel);

        auto step = [&] (int t, auto atEdge)
        {
            const auto input = t < count ? io.read (start + t) : Lanes {};
            Lanes output {};

            for (size_t channel = 0; channel < numChannels; ++channel)
                output[channel] = channels[channel].template step<decltype (atEdge)::value> (t, count, input[channel], controls);

            const auto i = t - lastStage;

            if (i >= 0 && i < count)
                io.write (start + i, output * controls.gain);
        };

        int t = 0;

        for (; t < lastStage; ++t)
            step (t, std::true_type {});

        for (; t < count; ++t)
            step (t, std::false_type {});

        for (; t < count + lastStage; ++t)
            step (t, std::true_type {});

        for (size_t channel = 0; channel < numChannels; ++channel)
            storeStageLanes ((int) channel, channels[channel]);
    }
};
