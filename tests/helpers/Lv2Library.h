// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

/** An LV2 plug-in library opened as a host opens it, through its C interface
    alone, and instances of it with every port connected to buffers of their
    own. Plain C++, for every build of the tests, cross builds included. */
namespace lv2Library
{
    // Owns the dlopen handle. Descriptors point into the loaded library, so it must outlive them
    // and the instances made from them.
    class Library
    {
    public:
        // RTLD_NOW resolves every function at once, so a missing symbol fails here and not in the
        // middle of a test; RTLD_LOCAL keeps the plug-in's symbols from libraries loaded later.
        explicit Library (const std::string& path) : handle (dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
        {
            // dlerror describes the latest failure only, so it is read before any other dl call.
            if (handle == nullptr)
                error = dlerror();
        }

        ~Library()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        // A copy would close the same handle twice.
        Library (const Library&) = delete;
        Library& operator= (const Library&) = delete;

        /** The plug-in with this URI, or null. */
        const LV2_Descriptor* descriptor (const std::string& uri) const
        {
            // A library that did not open, or that lacks the entry point, gives a null entry; the
            // loop then does not run and the answer is null.
            const auto entry = handle != nullptr ? reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (handle, "lv2_descriptor"))
                                                 : nullptr;

            // LV2 numbers a library's plug-ins from 0 and marks the end with a null descriptor.
            for (uint32_t index = 0; entry != nullptr && entry (index) != nullptr; ++index)
                if (uri == entry (index)->URI)
                    return entry (index);

            return nullptr;
        }

        std::string error;

    private:
        void* handle;
    };

    /** One instance, its control ports at their defaults, audio buffers of up to `maxBlock` frames. */
    class Instance
    {
    public:
        // A null descriptor or a failed instantiate leaves the handle null: ready() is then false,
        // and run and play must not be called.
        Instance (const LV2_Descriptor* plugIn, const vo3lv2::Variant& variantToRun, double sampleRate,
                  bool inPlace = false, size_t maxBlock = 65536)
            : descriptor (plugIn), variant (variantToRun)
        {
            if (descriptor == nullptr)
                return;

            // The feature list ends with a null pointer, so this one offers no features.
            const LV2_Feature* noFeatures[] { nullptr };
            handle = descriptor->instantiate (descriptor, sampleRate, "", noFeatures);

            if (handle == nullptr)
                return;

            // The control ports take the indices from 0 up, so one number serves as port, table
            // index and place in `controls`.
            for (uint32_t port = 0; port < (uint32_t) vo3lv2::numControlPorts; ++port)
            {
                controls[port] = vo3lv2::controlPorts[port].defaultValue;
                // The plug-in gets the address, not the value: writing to `controls` later changes
                // the setting for the next run.
                descriptor->connect_port (handle, port, &controls[port]);
            }

            for (int c = 0; c < variant.numChannels; ++c)
            {
                // Sized before they are connected and not resized afterwards, since that could
                // move the samples away from the pointers the plug-in holds. There is room for two
                // channels at most.
                inputs[(size_t) c].assign (maxBlock, 0.0f);
                outputs[(size_t) c].assign (maxBlock, 0.0f);
                descriptor->connect_port (handle, (uint32_t) variant.input (c), inputs[(size_t) c].data());
                // In place, both ports share the input buffer, and a run overwrites its own input.
                descriptor->connect_port (handle, (uint32_t) variant.output (c),
                                          inPlace ? inputs[(size_t) c].data() : outputs[(size_t) c].data());
            }

            processesInPlace = inPlace;
            descriptor->activate (handle);
        }

        ~Instance()
        {
            // LV2 wants an activated instance deactivated before it is cleaned up.
            if (handle != nullptr)
            {
                descriptor->deactivate (handle);
                descriptor->cleanup (handle);
            }
        }

        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        bool ready() const { return handle != nullptr; }

        // numSamples must not exceed the maxBlock given at construction, which is the size of the
        // connected buffers.
        void run (uint32_t numSamples) { descriptor->run (handle, numSamples); }

        /** Runs `input` (one vector per channel) through in blocks, as a host plays it. */
        std::vector<std::vector<float>> play (const std::vector<std::vector<float>>& input, size_t blockSize)
        {
            // Needs at least one channel, none shorter than the first, whose length sets the
            // output's.
            std::vector<std::vector<float>> output (input.size(), std::vector<float> (input.front().size()));

            // blockSize must be above 0, or the loop would not advance, and at most maxBlock.
            for (size_t done = 0; done < input.front().size(); done += blockSize)
            {
                // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
                const auto length = std::min (blockSize, input.front().size() - done);

                for (size_t c = 0; c < input.size(); ++c)
                    std::copy (input[c].begin() + (std::ptrdiff_t) done, input[c].begin() + (std::ptrdiff_t) (done + length),
                               inputs[c].begin());

                run ((uint32_t) length);

                for (size_t c = 0; c < input.size(); ++c)
                {
                    const auto& played = processesInPlace ? inputs[c] : outputs[c];
                    std::copy (played.begin(), played.begin() + (std::ptrdiff_t) length, output[c].begin() + (std::ptrdiff_t) done);
                }
            }

            return output;
        }

        const LV2_Descriptor* descriptor;
        // Held by reference, so the variant passed in must outlive the instance.
        const vo3lv2::Variant& variant;
        LV2_Handle handle = nullptr;
        bool processesInPlace = false;
        std::array<float, vo3lv2::numControlPorts> controls {};
        std::array<std::vector<float>, 2> inputs, outputs;
    };
}
