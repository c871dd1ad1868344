// SPDX-License-Identifier: GPL-3.0-or-later

/*  The LV2 plug-ins, stereo and mono: control ports a host writes and shows
    (nine parameters and the host's own bypass) and audio ports, over the
    same engine the VST3 runs. A port's value reaches the parameter exactly as
    a VST3 host's value does, and each block goes through the same step, so
    the two sound the same to the bit.

    Nothing but the engine is in here: no framework, no global state, nothing
    allocated, locked or logged once instantiated. Every host, from a DAW to
    ffmpeg or a pedalboard, loads this into its audio process.
*/

#include "engine/HostBypassedPath.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vo3lv2
{
    class Instance
    {
    public:
        Instance (const Variant& variantToRun, double sampleRate) : variant (variantToRun), rate (sampleRate)
        {
            for (int index = 0; index < numParameterPorts; ++index)
                parameters[(size_t) index] = taken[(size_t) index] = controlPorts[(size_t) index].defaultValue;
        }

        void connect (uint32_t index, void* data) noexcept
        {
            if (index < (uint32_t) numControlPorts)
                controls[index] = static_cast<const float*> (data);
            else if (index >= (uint32_t) variant.input (0) && index < (uint32_t) variant.output (0))
                inputs[index - (uint32_t) variant.input (0)] = static_cast<const float*> (data);
            else if (index >= (uint32_t) variant.output (0) && index < (uint32_t) variant.numPorts())
                outputs[index - (uint32_t) variant.output (0)] = static_cast<float*> (data);
        }

        /** A new stream: the equaliser starts flat and glides to the
            settings, and the host's bypass starts where its port stands at
            the first block. Some hosts (ffmpeg) connect or set the ports only
            after activating: a stream bypassed from the start is still dry
            from its first sample. */
        void activate() noexcept { path.start (rate); }

        void run (uint32_t numSamples) noexcept
        {
            takeControlPorts();

            if (! audioConnected())
                return;

            const auto length = (int) std::min (numSamples, (uint32_t) 0x7fffffff);

            for (int c = 0; c < variant.numChannels; ++c)
                if (outputs[(size_t) c] != inputs[(size_t) c])
                    std::memmove (outputs[(size_t) c], inputs[(size_t) c], sizeof (float) * (size_t) length);

            float* audio[2] = { outputs[0], variant.numChannels > 1 ? outputs[1] : nullptr };
            path.run (audio, variant.numChannels, length, parameters.data(), enabled);
        }

    private:
        bool audioConnected() const noexcept
        {
            for (int c = 0; c < variant.numChannels; ++c)
                if (inputs[(size_t) c] == nullptr || outputs[(size_t) c] == nullptr)
                    return false;

            return true;
        }

        /** What a port holds reaches its parameter as a VST3 host's value
            does: on the grid, within the range. Only a port that moved is
            taken again, and a value that is no number changes nothing. */
        void takeControlPorts() noexcept
        {
            for (int index = 0; index < numParameterPorts; ++index)
            {
                const auto* port = controls[(size_t) index];

                if (port == nullptr || *port == taken[(size_t) index])
                    continue;

                const auto value = *port;
                taken[(size_t) index] = value;
                auto& parameter = parameters[(size_t) index];

                parameter = index == vo3::bypassParameter ? vo3::Switch::fromValue (value, parameter)
                                                          : vo3::GainRange::fromPlainValue (value, parameter);
            }

            // The host's own bypass, as LV2 defines it: above 0 processes.
            if (const auto* port = controls[(size_t) enabledPort]; port != nullptr && ! std::isnan (*port))
                enabled = *port > 0.0f;
        }

        const Variant& variant;
        const double rate;

        vo3::HostBypassedPath path;
        std::array<float, numParameterPorts> parameters {};   // what the audio path reads
        std::array<float, numParameterPorts> taken {};        // the port values they came from
        bool enabled = true;

        std::array<const float*, numControlPorts> controls {};
        std::array<const float*, 2> inputs {};
        std::array<float*, 2> outputs {};
    };

    //==============================================================================
    namespace
    {
        template <const Variant& variant>
        LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
        {
            if (! (sampleRate > 0.0 && sampleRate <= vo3::maximumSampleRate))
                return nullptr;   // no rate at all, or one the equaliser is not sound at

            // From the C library's heap, so that the library needs no C++ runtime.
            auto* memory = std::malloc (sizeof (Instance));
            return memory != nullptr ? new (memory) Instance (variant, sampleRate) : nullptr;
        }

        Instance& instance (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

        void connectPort (LV2_Handle handle, uint32_t port, void* data) { instance (handle).connect (port, data); }
        void activate (LV2_Handle handle) { instance (handle).activate(); }
        void run (LV2_Handle handle, uint32_t numSamples) { instance (handle).run (numSamples); }
        void deactivate (LV2_Handle) {}
        void cleanup (LV2_Handle handle)
        {
            instance (handle).~Instance();
            std::free (handle);
        }
        const void* extensionData (const char*) { return nullptr; }

        template <const Variant& variant>
        constexpr LV2_Descriptor descriptorOf()
        {
            return { variant.uri, instantiate<variant>, connectPort, activate, run, deactivate, cleanup, extensionData };
        }

        const LV2_Descriptor descriptors[] { descriptorOf<stereo>(), descriptorOf<mono>() };
    }
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < std::size (vo3lv2::descriptors) ? &vo3lv2::descriptors[index] : nullptr;
}
