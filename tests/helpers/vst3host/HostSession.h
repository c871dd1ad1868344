// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "helpers/vst3host/PlugIn.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <array>
#include <cmath>
#include <vector>

namespace sdkHost
{
    /** Automation as a host delivers it with a block: a few points per
        parameter. Fixed storage, so the host side allocates nothing. */
    class ParameterChanges : public Vst::IParameterChanges
    {
    public:
        // The plug-in only reads a queue. The reference counts are constant, so release() frees
        // nothing and the array in ParameterChanges owns the object.
        struct Queue : public Vst::IParamValueQueue
        {
            Vst::ParamID id = 0;
            // Only the first `count` entries are valid, and whoever fills the queue must keep
            // `count` at four or below, since getPoint() checks the index against `count` alone.
            std::array<std::pair<int32, Vst::ParamValue>, 4> points {};
            int32 count = 0;

            tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }

            Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            int32 PLUGIN_API getPointCount() override { return count; }

            tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
            {
                // An index out of range leaves both output arguments untouched.
                if (index < 0 || index >= count)
                    return kResultFalse;

                sampleOffset = points[(size_t) index].first;
                value = points[(size_t) index].second;
                return kResultTrue;
            }

            tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
        };

        std::array<Queue, 16> queues;
        int32 count = 0;

        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getParameterCount() override { return count; }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            // Queues past `count` may still hold an earlier block's points, so they are withheld
            // here.
            return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
        }
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    };

    /** A host's audio thread: blocks of many sizes, with or without automation
        of every parameter (the pedal's bypass and the host's own included),
        NaN and infinity in the input. Every buffer exists before the first call. */
    struct HostSession
    {
        // `channels` must be 1 or 2, the size of the arrays. The pointers are taken after the
        // buffers get their full size and stay valid because no later step resizes them.
        HostSession (PlugIn& p, int channels, bool automate) : plugIn (p), numChannels (channels), automation (automate)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                inputs[(size_t) c].assign ((size_t) PlugIn::maxBlock, 0.0f);
                outputs[(size_t) c].assign ((size_t) PlugIn::maxBlock, 0.0f);
                inputPointers[(size_t) c] = inputs[(size_t) c].data();
                outputPointers[(size_t) c] = outputs[(size_t) c].data();
            }

            context.sampleRate = 48000.0;
            context.state = Vst::ProcessContext::kPlaying;
        }

        // Returns how many blocks the plug-in accepted, so a full success equals `calls`. The seed
        // restarts with each run, which makes the input repeatable.
        long run (int calls)
        {
            long done = 0;
            unsigned int seed = 7;
            const int32 sizes[] = { 1, 7, 64, 512, 4096, 256 };

            for (int call = 0; call < calls; ++call)
            {
                seed = seed * 1664525u + 1013904223u;
                // The sizes repeat every six calls: call 4 gives 4096, call 6 gives 1 again. None
                // may exceed PlugIn::maxBlock, the length of the buffers.
                const auto numSamples = sizes[(size_t) call % std::size (sizes)];

                for (int c = 0; c < numChannels; ++c)
                    for (int32 i = 0; i < numSamples; ++i)
                        inputs[(size_t) c][(size_t) i] = (float) ((seed >> (i % 16)) & 255u) / 512.0f - 0.25f;

                // Call 5 is odd and sends infinity, call 28 is even and sends NaN. The next block
                // overwrites the sample.
                if (call % 23 == 5)
                    inputs[0][0] = call % 2 == 0 ? NAN : INFINITY;

                // Without automation the plug-in still gets a change list, but an empty one.
                changes.count = 0;

                if (automation)
                {
                    for (size_t k = 0; k < plugIn.parameterIds.size() && k < changes.queues.size(); ++k)
                    {
                        auto& queue = changes.queues[k];
                        queue.id = plugIn.parameterIds[k];
                        queue.count = 2;
                        const auto isSwitch = k >= 8;
                        const auto value = (double) ((seed >> k) & 1023u) / 1023.0;
                        queue.points[0] = { 0, isSwitch ? 0.0 : value };
                        // A continuous parameter ramps from `value` to its mirror, such as 0.25 to
                        // 0.75. A switch ends the block at 1 on calls 3, 20, 37 and so on, and the
                        // next block's first point puts it back to 0. In a block of one sample
                        // both points fall on offset 0.
                        queue.points[1] = { numSamples - 1, isSwitch ? (call % 17 == 3 ? 1.0 : 0.0) : 1.0 - value };
                        ++changes.count;
                    }
                }

                if (plugIn.processBlock (inputPointers.data(), outputPointers.data(), numChannels, numSamples, &changes, &context))
                    ++done;

                // The position advances even after a refused block and carries on into the next
                // run.
                context.projectTimeSamples += numSamples;
            }

            return done;
        }

        PlugIn& plugIn;
        int numChannels;
        bool automation;
        std::array<std::vector<float>, 2> inputs, outputs;
        std::array<float*, 2> inputPointers {}, outputPointers {};
        ParameterChanges changes;
        Vst::ProcessContext context {};
    };
}
