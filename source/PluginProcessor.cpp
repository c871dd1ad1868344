#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstring>
#include <set>
#include <type_traits>

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

//==============================================================================
namespace
{
    // Two audio channels side by side in one SIMD register, or four bands: each
    // operation is the very same IEEE single-precision operation per lane as in
    // scalar code, so working in lanes changes no result.
    typedef float Lanes __attribute__ ((vector_size (8)));
    typedef float Quad __attribute__ ((vector_size (16)));
    typedef int QuadMask __attribute__ ((vector_size (16)));

    inline Lanes both (float value) noexcept { return Lanes { value, value }; }
    inline Quad all (float value) noexcept { return Quad { value, value, value, value }; }
    /** Bit k set where lane k of the mask is set. */
    inline unsigned int laneBits (QuadMask mask) noexcept
    {
       #if defined (__SSE__)
        return (unsigned int) _mm_movemask_ps ((__m128) mask);
       #else
        return (unsigned int) ((mask[0] & 1) | (mask[1] & 2) | (mask[2] & 4) | (mask[3] & 8));
       #endif
    }

    inline bool anyLane (QuadMask mask) noexcept { return laneBits (mask) != 0; }
    inline Quad absolute (Quad values) noexcept { return (Quad) ((QuadMask) values & 0x7fffffff); }

    /** Far inside the float range: filters fed with values up to this size,
        from memories no larger, cannot overflow, whatever the settings. */
    constexpr float tameLimit = 1.0e25f;

    inline bool isTame (Lanes values) noexcept
    {
        return std::abs (values[0]) <= tameLimit && std::abs (values[1]) <= tameLimit;
    }

    /** The samples of one channel, or of two side by side. */
    struct LaneIo
    {
        float* first;
        float* second;   // null for a single channel

        Lanes read (int i) const noexcept { return Lanes { first[i], second != nullptr ? second[i] : 0.0f }; }

        void write (int i, Lanes values) const noexcept
        {
            first[i] = values[0];

            if (second != nullptr)
                second[i] = values[1];
        }

        bool isTame (int start, int count) const noexcept
        {
            bool tame = true;

            for (int i = start; i < start + count; ++i)
                tame = tame && ::isTame (read (i));

            return tame;
        }
    };

    /** Band k's value sits in lane k % 4 of vector k / 4; lane 7 is unused. */
    struct BandQuads
    {
        Quad quads[2];

        float operator[] (size_t band) const noexcept { return quads[band / 4][band % 4]; }
    };

    /** What the filters need for one sample: each band's coefficients (a1 is
        always b1) and the output gain. */
    struct ControlSnapshot
    {
        BandQuads b0, b1, b2, a2;
        float gain;
    };

    struct FixedControls
    {
        const ControlSnapshot& snapshot;
        const ControlSnapshot& at (int) const noexcept { return snapshot; }
    };

    struct TrackedControls
    {
        const ControlSnapshot* snapshots;
        const ControlSnapshot& at (int i) const noexcept { return snapshots[i]; }
    };

    struct QuadCoefficients
    {
        Quad b0, b1, b2, a2;
    };

    /** The peaking filter's normalised coefficients for four bands at once,
        lane by lane exactly what the scalar formulas give: amplitude is
        10^(gain / 40), alpha is sin (w0) / 2. */
    inline QuadCoefficients peakingCoefficients (Quad alpha, Quad amplitude, Quad minusTwoCosW0) noexcept
    {
        const auto one = all (1.0f);
        const Quad alphaTimesA = alpha * amplitude;
        const Quad alphaOverA = alpha / amplitude;
        const Quad a0 = one + alphaOverA;
        return { (one + alphaTimesA) / a0, minusTwoCosW0 / a0, (one - alphaTimesA) / a0, (one - alphaOverA) / a0 };
    }
}

//==============================================================================
/** The filter memories of one or two channels, held in SIMD lanes for the
    length of a block. */
struct Vo3Channel::LaneFilters
{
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
    void run (const LaneIo& io, int start, int count, const Controls& controls) noexcept
    {
        if (! (io.isTame (start, count) && memoriesAreTame()))
            runSampleBySample (io, start, count, controls);
        else if constexpr (std::is_same_v<Controls, FixedControls>)
            io.second != nullptr ? runStagesInLanes<2> (io, start, count, controls.snapshot)
                                 : runStagesInLanes<1> (io, start, count, controls.snapshot);
        else
            runWavefront (io, start, count, controls);
    }

private:
    /** Direct form I, summed in the order b0 x, b1 x1, b2 x2, a1 y1, a2 y2. */
    Lanes stage (size_t band, const ControlSnapshot& c, Lanes x) noexcept
    {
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
            tame = tame && isTame (x1[band]) && isTame (x2[band]) && isTame (y1[band]) && isTame (y2[band]);

        return tame;
    }

    /** Sample after sample, each through all stages: the order the algorithm
        is defined in, needed where a NaN or infinity may turn up. */
    template <typename Controls>
    void runSampleBySample (const LaneIo& io, int start, int count, const Controls& controls) noexcept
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
                    for (size_t band = 0; band < numBands; ++band)
                        x1[band][lane] = x2[band][lane] = y1[band][lane] = y2[band][lane] = 0.0f;

            io.write (start + i, x * both (snapshot.gain));
        }
    }

    /** The stage-interleaved order again, with the stages themselves in SIMD
        lanes (band k in lane k % 4 of vector k / 4, one set per channel) for
        coefficients that stay fixed: each step shifts every stage's last
        output into the next stage's input lane, takes the new sample into
        lane 0, and runs all seven stages in two vector computations. */
    template <size_t numChannels>
    void runStagesInLanes (const LaneIo& io, int start, int count, const ControlSnapshot& controls) noexcept
    {
        struct Memories
        {
            Quad x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};
        };

        Memories memories[numChannels];

        for (size_t channel = 0; channel < numChannels; ++channel)
            for (size_t band = 0; band < numBands; ++band)
            {
                auto& m = memories[channel];
                m.x1[band / 4][band % 4] = x1[band][channel];
                m.x2[band / 4][band % 4] = x2[band][channel];
                m.y1[band / 4][band % 4] = y1[band][channel];
                m.y2[band / 4][band % 4] = y2[band][channel];
            }

        const auto& b0 = controls.b0.quads;
        const auto& b1 = controls.b1.quads;
        const auto& b2 = controls.b2.quads;
        const auto& a2 = controls.a2.quads;
        const auto lastStage = numBands - 1;
        const QuadMask stageOf[2] { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } };

        // In step t, stage k works on sample t - k; at the edges of the run
        // some stages have no sample and must leave their memories alone.
        auto step = [&] (int t, auto edge)
        {
            QuadMask busy[2] {};

            if constexpr (edge)
                for (size_t h = 0; h < 2; ++h)
                    busy[h] = (stageOf[h] <= QuadMask { t, t, t, t }) & (stageOf[h] > QuadMask { t - count, t - count, t - count, t - count });

            const auto input = t < count ? io.read (start + t) : Lanes {};
            Lanes output;

            for (size_t channel = 0; channel < numChannels; ++channel)
            {
                auto& m = memories[channel];
                const Quad x[2] { __builtin_shuffle (m.y1[0], all (input[channel]), QuadMask { 4, 0, 1, 2 }),
                                  __builtin_shuffle (m.y1[1], m.y1[0], QuadMask { 7, 0, 1, 2 }) };

                for (size_t h = 0; h < 2; ++h)
                {
                    const Quad y = b0[h] * x[h] + b1[h] * m.x1[h] + b2[h] * m.x2[h] - b1[h] * m.y1[h] - a2[h] * m.y2[h];

                    if constexpr (edge)
                    {
                        m.x2[h] = busy[h] ? m.x1[h] : m.x2[h];
                        m.x1[h] = busy[h] ? x[h] : m.x1[h];
                        m.y2[h] = busy[h] ? m.y1[h] : m.y2[h];
                        m.y1[h] = busy[h] ? y : m.y1[h];
                    }
                    else
                    {
                        m.x2[h] = m.x1[h];
                        m.x1[h] = x[h];
                        m.y2[h] = m.y1[h];
                        m.y1[h] = y;
                    }
                }

                output[channel] = m.y1[1][lastStage - 4];
            }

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
            for (size_t band = 0; band < numBands; ++band)
            {
                const auto& m = memories[channel];
                x1[band][channel] = m.x1[band / 4][band % 4];
                x2[band][channel] = m.x2[band / 4][band % 4];
                y1[band][channel] = m.y1[band / 4][band % 4];
                y2[band][channel] = m.y2[band / 4][band % 4];
            }
    }

    /** The same arithmetic in a different order: in step t, stage k works on
        sample t - k. The seven stages of one step do not wait for each other,
        so the processor overlaps them, where sample after sample would leave
        it waiting on each stage's result in turn. Only for tame signals, which
        cannot produce a NaN or infinity partway through. */
    template <typename Controls>
    void runWavefront (const LaneIo& io, int start, int count, const Controls& controls) noexcept
    {
        std::array<Lanes, numBands> pending {};   // pending[k]: stage k's input in this step

        auto step = [&] (int t, auto busy)
        {
            for (size_t band = numBands - 1; band > 0; --band)
            {
                const auto i = t - (int) band;

                if (busy (i))
                {
                    const auto y = stage (band, controls.at (i), pending[band]);

                    if (band == numBands - 1)
                        io.write (start + i, y * both (controls.at (i).gain));
                    else
                        pending[band + 1] = y;
                }
            }

            if (busy (t))
                pending[1] = stage (0, controls.at (t), io.read (start + t));
        };

        const auto inBlock = [count] (int i) { return i >= 0 && i < count; };
        const auto always = [] (int) { return true; };
        const auto lastStage = numBands - 1;

        int t = 0;

        for (; t < lastStage; ++t)
            step (t, inBlock);

        for (; t < count; ++t)
            step (t, always);

        for (; t < count + lastStage; ++t)
            step (t, inBlock);
    }
};

//==============================================================================
/** The coefficients and output gain for each sample of a stretch in which the
    smoothing moves, worked out ahead of the filtering, four bands at a time in
    SIMD lanes. The powers of separate bands and samples do not wait on one
    another, nor on the filters, so the processor overlaps them. */
struct Vo3Channel::ControlTrack
{
    // Long stretches keep the filters' stage-interleaved run long too; the
    // track and its working steps take about 32 KB of the audio thread's stack.
    static constexpr int capacity = 128;

    std::array<ControlSnapshot, capacity> snapshots;
    int length = 0;

    /** The lead's coefficients as they stand, with its current output gain. */
    static ControlSnapshot snapshotOf (Vo3Channel& lead) noexcept
    {
        ControlSnapshot snapshot {};

        for (size_t band = 0; band < numBands; ++band)
        {
            const auto& stage = lead.stages[band];
            snapshot.b0.quads[band / 4][band % 4] = stage.b0;
            snapshot.b1.quads[band / 4][band % 4] = stage.b1;
            snapshot.b2.quads[band / 4][band % 4] = stage.b2;
            snapshot.a2.quads[band / 4][band % 4] = stage.a2;
        }

        snapshot.gain = lead.levelGain();
        return snapshot;
    }

    /** Advances the lead's smoothing by up to `limit` samples; false once a
        step changed nothing, after which every later step changes nothing.

        Three passes: the smoothing steps, then every power the steps call for,
        then the coefficients. Kept apart, the powers run back to back without
        the rest of the state to save around each call, and do not wait on one
        another. */
    bool plan (Vo3Channel& lead, int limit, const float* bandGainsDb, float levelDb) noexcept
    {
        const auto& terms = lead.rateTerms;
        BandQuads smoothed {}, computedAt {}, target {}, alpha {}, minusTwoCosW0 {};
        QuadMask outOfRange[2] {};

        for (size_t band = 0; band < numBands; ++band)
        {
            const auto h = band / 4, l = band % 4;
            smoothed.quads[h][l] = lead.smoothedGainDb[band];
            computedAt.quads[h][l] = lead.coeffGainDb[band];
            target.quads[h][l] = bandGainsDb[band];
            alpha.quads[h][l] = terms.alpha[band];
            minusTwoCosW0.quads[h][l] = terms.minusTwoCosW0[band];
            outOfRange[h][l] = terms.beyondNyquist[band] ? -1 : 0;
        }

        struct Step
        {
            BandQuads gainDb;             // the smoothed gains after this step
            QuadMask recompute[2];        // the bands whose coefficients follow them
            unsigned int recomputeBits;   // the same, bit k for band k
            BandQuads amplitude;          // 10^(gain / 40) where they do
            float levelDb, levelGain;
        };

        std::array<Step, capacity> steps;
        const auto smoothing = all (terms.smoothing);
        const auto threshold = all (0.002f);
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

                // Recomputing costs a power; below this step the difference
                // is far under anything audible.
                const QuadMask recompute = absolute (s - computedAt.quads[h]) > threshold;
                step.recompute[h] = recompute;
                computedAt.quads[h] = recompute ? s : computedAt.quads[h];
                bits |= laneBits (recompute) << (4 * h);
            }

            step.recomputeBits = bits;

            step.gainDb = smoothed;
            step.levelDb = (terms.smoothing * (levelDb - lead.smoothedLevelDb)) + lead.smoothedLevelDb;
            moved = moved || step.levelDb != lead.smoothedLevelDb;
            lead.smoothedLevelDb = step.levelDb;
            moving = moved;
        }

        for (int j = 0; j < length; ++j)
        {
            auto& step = steps[(size_t) j];

            step.amplitude = { { all (1.0f), all (1.0f) } };

            for (auto bits = step.recomputeBits; bits != 0; bits &= bits - 1)
            {
                const auto band = (size_t) __builtin_ctz (bits);
                step.amplitude.quads[band / 4][band % 4] = std::pow (10.0f, step.gainDb[band] / 40.0f);
            }

            lead.smoothedLevelDb = step.levelDb;
            step.levelGain = lead.levelGain();
        }

        auto current = snapshotOf (lead);

        for (int j = 0; j < length; ++j)
        {
            const auto& step = steps[(size_t) j];

            for (size_t h = 0; h < 2; ++h)
            {
                const auto recompute = step.recompute[h];

                if (! anyLane (recompute))
                    continue;

                auto c = peakingCoefficients (alpha.quads[h], step.amplitude.quads[h], minusTwoCosW0.quads[h]);
                const auto identity = outOfRange[h];

                if (anyLane (identity))
                {
                    c.b0 = identity ? all (1.0f) : c.b0;
                    c.b1 = identity ? all (0.0f) : c.b1;
                    c.b2 = identity ? all (0.0f) : c.b2;
                    c.a2 = identity ? all (0.0f) : c.a2;
                }

                current.b0.quads[h] = recompute ? c.b0 : current.b0.quads[h];
                current.b1.quads[h] = recompute ? c.b1 : current.b1.quads[h];
                current.b2.quads[h] = recompute ? c.b2 : current.b2.quads[h];
                current.a2.quads[h] = recompute ? c.a2 : current.a2.quads[h];
            }

            current.gain = step.levelGain;
            snapshots[(size_t) j] = current;
        }

        for (size_t band = 0; band < numBands; ++band)
        {
            auto& stage = lead.stages[band];
            lead.smoothedGainDb[band] = smoothed[band];
            lead.coeffGainDb[band] = computedAt[band];
            stage.b0 = current.b0[band];
            stage.b1 = current.b1[band];
            stage.a1 = current.b1[band];
            stage.b2 = current.b2[band];
            stage.a2 = current.a2[band];
        }

        return moving;
    }
};

//==============================================================================
const float Vo3Channel::bandFreq[numBands] = { 100.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f };

void Vo3Channel::prepare (double sampleRate) noexcept
{
    useRate ((float) sampleRate);

    for (int band = 0; band < numBands; ++band)
        setPeakingCoefficients (band, 0.0f);

    clearMemories();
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

    const LaneIo io { leadSamples, follower != nullptr ? followerSamples : nullptr };
    LaneFilters filters;
    filters.load (lead, follower);

    // While the smoothing moves, coefficients and level may change on any
    // sample: they are worked out ahead for a stretch of samples, then the
    // filters run through it. Once one step of the smoothing changes nothing,
    // nothing changes for the rest of the block: the targets are fixed, and so
    // is the smoothing's fixed point.
    int done = 0;

    for (bool moving = true; moving && done < numSamples;)
    {
        ControlTrack track;
        moving = track.plan (lead, juce::jmin (ControlTrack::capacity, numSamples - done), bandGainsDb, levelDb);
        filters.run (io, done, track.length, TrackedControls { track.snapshots.data() });
        done += track.length;
    }

    if (done < numSamples)
    {
        const auto resting = ControlTrack::snapshotOf (lead);
        filters.run (io, done, numSamples - done, FixedControls { resting });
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

        if (mine.b0 != theirs.b0 || mine.b1 != theirs.b1 || mine.b2 != theirs.b2
            || mine.a1 != theirs.a1 || mine.a2 != theirs.a2)
            return false;
    }

    return true;
}

void Vo3Channel::useRate (float sampleRate) noexcept
{
    if (rateTerms.sampleRate == sampleRate)
        return;

    rateTerms.sampleRate = sampleRate;
    rateTerms.smoothing = 1.0f - std::exp (-1.0f / (0.01f * sampleRate));

    for (size_t band = 0; band < numBands; ++band)
    {
        const float w0 = (bandFreq[band] * 6.2831855f) / sampleRate;
        const float sinW0 = std::sin (w0);

        rateTerms.alpha[band] = sinW0 * 0.5f;
        rateTerms.minusTwoCosW0[band] = -2.0f * std::cos (w0);

        // At very low sample rates the upper bands reach or pass Nyquist, where
        // the peaking formulas no longer describe a stable filter: such a band
        // simply stays out of the signal path.
        rateTerms.beyondNyquist[band] = bandFreq[band] * 2.0f >= sampleRate || ! (sinW0 > 0.0f);
    }
}

void Vo3Channel::setPeakingCoefficients (int band, float gainDb) noexcept
{
    auto& stage = stages[(size_t) band];

    if (rateTerms.beyondNyquist[(size_t) band])
    {
        stage.b0 = 1.0f;
        stage.b1 = stage.b2 = stage.a1 = stage.a2 = 0.0f;
        return;
    }

    const auto amplitude = std::pow (10.0f, gainDb / 40.0f);
    const auto c = peakingCoefficients (all (rateTerms.alpha[(size_t) band]), all (amplitude),
                                        all (rateTerms.minusTwoCosW0[(size_t) band]));
    stage.b0 = c.b0[0];
    stage.b1 = c.b1[0];
    stage.a1 = c.b1[0];
    stage.b2 = c.b2[0];
    stage.a2 = c.a2[0];
}

float Vo3Channel::levelGain() noexcept
{
    if (smoothedLevelDb != levelGainDb)
    {
        levelGainDb = smoothedLevelDb;
        levelGainFactor = std::pow (10.0f, smoothedLevelDb / 20.0f);
    }

    return levelGainFactor;
}

void Vo3Channel::clearMemories() noexcept
{
    for (auto& stage : stages)
        stage.x1 = stage.x2 = stage.y1 = stage.y2 = 0.0f;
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
        stage.a1 = source.a1;
        stage.a2 = source.a2;
    }

    smoothedGainDb = lead.smoothedGainDb;
    coeffGainDb = lead.coeffGainDb;
    smoothedLevelDb = lead.smoothedLevelDb;
    prepared = lead.prepared;
    rateTerms = lead.rateTerms;
    levelGainDb = lead.levelGainDb;
    levelGainFactor = lead.levelGainFactor;
}

//==============================================================================
namespace
{
    const char* const bandNames[Vo3Channel::numBands] = { "100 Hz", "200 Hz", "400 Hz", "800 Hz",
                                                          "1.6 kHz", "3.2 kHz", "6.4 kHz" };

    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    /*  JUCE's XML parser recurses once per nesting level, reads DTDs (and the
        files they name), and its value trees keep attributes in flat lists, so a
        corrupt or hostile project could overflow the stack, make us read a file
        or stall the message thread. Our own state is two levels deep with two
        attributes per element: this screen passes plain XML of roughly that
        shape and refuses everything else before the parser ever sees it.
        It is deliberately stricter than XML: no comments, DTDs, CDATA or
        processing instructions other than the leading declaration.
    */
    bool isPlainShallowXml (const char* text)
    {
        constexpr int maxDepth = 8;
        constexpr int maxElements = 1024;
        constexpr int maxAttributes = 4096;

        int depth = 0, elements = 0, attributes = 0;
        auto* s = text;

        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            ++s;

        if (std::strncmp (s, "<?xml", 5) == 0)
        {
            s = std::strstr (s, "?>");

            if (s == nullptr)
                return false;

            s += 2;
        }

        while (*s != 0)
        {
            if (*s != '<')
            {
                ++s;
                continue;
            }

            if (s[1] == '!' || s[1] == '?')
                return false;

            if (s[1] == '/')
            {
                s = std::strchr (s, '>');

                if (--depth < 0 || s == nullptr)
                    return false;

                ++s;
                continue;
            }

            if (++depth > maxDepth || ++elements > maxElements)
                return false;

            for (++s;; ++s)
            {
                const auto c = *s;

                if (c == 0 || c == '<')
                    return false;

                if (c == '"' || c == '\'')
                {
                    s = std::strchr (s + 1, c);

                    if (s == nullptr || ++attributes > maxAttributes)
                        return false;
                }
                else if (c == '/' && s[1] == '>')
                {
                    --depth;
                    s += 2;
                    break;
                }
                else if (c == '>')
                {
                    ++s;
                    break;
                }
            }
        }

        return true;
    }

    /*  The same reading as juce::AudioProcessor::getXmlFromBinary, with the
        screen above between decoding and parsing. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                                  juce::jmin (sizeInBytes - 8, textLength));

        if (! isPlainShallowXml (text.toRawUTF8()))
            return {};

        return juce::parseXML (text);
    }
}

//==============================================================================
const char* const Vo3Processor::bandIds[numBands] = { "band100", "band200", "band400", "band800",
                                                      "band1600", "band3200", "band6400" };

juce::AudioProcessorValueTreeState::ParameterLayout Vo3Processor::createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    const juce::NormalisableRange<float> gainRange { -15.0f, 15.0f, 0.01f };

    for (int band = 0; band < numBands; ++band)
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { bandIds[band], 1 },
                                                                           bandNames[band], gainRange, 0.0f));

    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 },
                                                                       "Level", gainRange, 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 },
                                                                      "Bypass", false));

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
Vo3Processor::Vo3Processor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    for (int band = 0; band < numBands; ++band)
        bandGainRaw[(size_t) band] = apvts.getRawParameterValue (bandIds[band]);

    levelRaw = apvts.getRawParameterValue ("level");
    bypassRaw = apvts.getRawParameterValue ("bypass");
}

Vo3Processor::~Vo3Processor() = default;

//==============================================================================
const juce::String Vo3Processor::getName() const { return "VO-3 EQ"; }

void Vo3Processor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    for (auto& channel : channels)
        channel.prepare (sampleRate);

    setLatencySamples (0);
}

void Vo3Processor::releaseResources() {}

void Vo3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Bypass leaves the audio and the channels' state exactly as they are, so
    // the filters carry on from where they stopped when bypass is released.
    if (bypassRaw->load() > 0.5f)
        return;

    std::array<float, numBands> bandGains;

    for (size_t band = 0; band < bandGains.size(); ++band)
        bandGains[band] = bandGainRaw[band]->load();

    const auto level = levelRaw->load();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto sampleRate = (float) currentSampleRate;

    if (numChannels == 1)
        Vo3Channel::processBlock (channels[0], buffer.getWritePointer (0), nullptr, nullptr,
                                  numSamples, bandGains.data(), level, sampleRate);
    else if (numChannels == 2)
        Vo3Channel::processBlock (channels[0], buffer.getWritePointer (0), &channels[1], buffer.getWritePointer (1),
                                  numSamples, bandGains.data(), level, sampleRate);
}

double Vo3Processor::getTailLengthSeconds() const { return 0.0; }
bool Vo3Processor::acceptsMidi() const { return false; }
bool Vo3Processor::producesMidi() const { return false; }
bool Vo3Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Vo3Processor::createEditor() { return new Vo3Editor (*this); }
bool Vo3Processor::hasEditor() const { return true; }

int Vo3Processor::getNumPrograms() { return 1; }
int Vo3Processor::getCurrentProgram() { return 0; }
void Vo3Processor::setCurrentProgram (int) {}
const juce::String Vo3Processor::getProgramName (int) { return {}; }
void Vo3Processor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void Vo3Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Vo3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = readStateXml (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            restoreParameterTree (juce::ValueTree::fromXml (*xml));
}

void Vo3Processor::restoreParameterTree (juce::ValueTree restored)
{
    // The value tree state would reset every parameter that the restored tree
    // lacks to its default, and would pass a "nan" straight to the audio path.
    // A parameter that the block says nothing sensible about keeps its value.
    std::set<juce::String> mentioned;

    for (auto child : restored)
    {
        const auto id = child[idProperty].toString();

        if (auto* current = apvts.getRawParameterValue (id))
        {
            mentioned.insert (id);

            if (child.hasProperty (valueProperty) && std::isnan ((float) child[valueProperty]))
                child.setProperty (valueProperty, current->load(), nullptr);
        }
    }

    for (auto* parameter : getParameters())
    {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;

        if (mentioned.count (id) == 0)
            restored.appendChild (juce::ValueTree { "PARAM", { { idProperty, id },
                                                               { valueProperty, apvts.getRawParameterValue (id)->load() } } },
                                  nullptr);
    }

    apvts.replaceState (restored);
}

bool Vo3Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();

    if (input != layouts.getMainOutputChannelSet())
        return false;

    if (input == juce::AudioChannelSet::mono())
        return true;

    return input == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vo3Processor();
}
