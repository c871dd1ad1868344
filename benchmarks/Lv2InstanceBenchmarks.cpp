// SPDX-License-Identifier: GPL-3.0-or-later

/*  What an LV2 plug-in instance costs a host: 100 stereo instances made,
    activated and run for one block, the resident memory they add reported
    per instance (with what loading the library adds), and the time to make,
    start and end one (items are instances).

    The library is this build's, or the one VO3_LV2_LIBRARY names (to
    measure another build of it the same way).
*/

#include "helpers/Lv2Library.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    constexpr int numInstances = 100;
    constexpr uint32_t blockSize = 512;

    long residentBytes()
    {
        long pages = 0, resident = 0;

        if (auto* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;

            std::fclose (statm);
        }

        return resident * sysconf (_SC_PAGESIZE);
    }

    std::string libraryPath()
    {
        const auto* chosen = std::getenv ("VO3_LV2_LIBRARY");
        return chosen != nullptr ? chosen : std::string (VO3_LV2_BUNDLE_PATH) + "/vo3-eq.so";
    }

    /** Every port of every instance on one set of host buffers: only the plug-in's own memory grows. */
    struct HostBuffers
    {
        std::array<float, vo3lv2::numControlPorts> controls {};
        std::array<std::vector<float>, 4> audio { std::vector<float> (blockSize, 0.1f), std::vector<float> (blockSize, 0.1f),
                                                  std::vector<float> (blockSize), std::vector<float> (blockSize) };

        LV2_Handle start (const LV2_Descriptor& plugIn)
        {
            const LV2_Feature* noFeatures[] { nullptr };
            auto* handle = plugIn.instantiate (&plugIn, 48000.0, "", noFeatures);

            if (handle == nullptr)
                return nullptr;

            for (uint32_t port = 0; port < (uint32_t) vo3lv2::numControlPorts; ++port)
            {
                controls[port] = vo3lv2::controlPorts[port].defaultValue;
                plugIn.connect_port (handle, port, &controls[port]);
            }

            for (uint32_t port = 0; port < audio.size(); ++port)
                plugIn.connect_port (handle, (uint32_t) vo3lv2::firstAudioPort + port, audio[port].data());

            plugIn.activate (handle);
            plugIn.run (handle, blockSize);
            return handle;
        }
    };

    /** Resident memory, measured once, in a process that has not loaded the library before. */
    struct Footprint
    {
        double libraryKiB = 0, perInstanceKiB = 0;
        std::string error;
    };

    const Footprint& footprint()
    {
        static const Footprint measured = []
        {
            Footprint result;
            const auto before = residentBytes();
            static lv2Library::Library library (libraryPath());   // stays loaded, as in a host
            const auto* plugIn = library.descriptor (vo3lv2::stereo.uri);

            if (plugIn == nullptr)
            {
                result.error = "cannot load " + libraryPath() + ": " + library.error;
                return result;
            }

            static HostBuffers host;
            const auto loaded = residentBytes();

            for (int i = 0; i < numInstances; ++i)
                host.start (*plugIn);   // left running, as a host's instances are

            result.libraryKiB = (double) (loaded - before) / 1024.0;
            result.perInstanceKiB = (double) (residentBytes() - loaded) / 1024.0 / numInstances;
            return result;
        }();

        return measured;
    }

    void Lv2StereoInstances (benchmark::State& state)
    {
        const auto& memory = footprint();

        if (! memory.error.empty())
        {
            state.SkipWithError (memory.error.c_str());
            return;
        }

        lv2Library::Library library (libraryPath());
        const auto& plugIn = *library.descriptor (vo3lv2::stereo.uri);
        HostBuffers host;
        std::vector<LV2_Handle> instances;

        for (auto _ : state)
        {
            for (int i = 0; i < numInstances; ++i)
                instances.push_back (host.start (plugIn));

            for (auto* handle : instances)
            {
                plugIn.deactivate (handle);
                plugIn.cleanup (handle);
            }

            instances.clear();
        }

        state.counters["library_KiB"] = memory.libraryKiB;
        state.counters["per_instance_KiB"] = memory.perInstanceKiB;
        state.SetItemsProcessed (state.iterations() * numInstances);
    }
}

BENCHMARK (Lv2StereoInstances)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
