/*  What an LV2 plug-in instance costs a host: 100 stereo instances made,
    activated and run for one block, the resident memory they add reported
    per instance, and the time to make, start and end one.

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

    void Lv2StereoInstances (benchmark::State& state)
    {
        const auto before = residentBytes();
        lv2Library::Library library (libraryPath());
        const auto* plugIn = library.descriptor (vo3lv2::stereo.uri);

        if (plugIn == nullptr)
        {
            state.SkipWithError (("cannot load " + libraryPath() + ": " + library.error).c_str());
            return;
        }

        HostBuffers host;
        std::vector<LV2_Handle> instances;
        const auto loaded = residentBytes();
        bool measured = false;

        for (auto _ : state)
        {
            for (int i = 0; i < numInstances; ++i)
                instances.push_back (host.start (*plugIn));

            if (! measured)
            {
                state.counters["library_KiB"] = (double) (loaded - before) / 1024.0;
                state.counters["per_instance_KiB"] = (double) (residentBytes() - loaded) / 1024.0 / numInstances;
                measured = true;
            }

            for (auto* handle : instances)
            {
                plugIn->deactivate (handle);
                plugIn->cleanup (handle);
            }

            instances.clear();
        }

        state.SetItemsProcessed (state.iterations() * numInstances);
    }
}

BENCHMARK (Lv2StereoInstances)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
