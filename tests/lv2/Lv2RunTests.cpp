/*  The audio thread's rules for the LV2 plug-ins' run: whatever a host writes
    to the ports between blocks, and whatever block length it gives, run
    allocates nothing, takes no lock and makes no system call. The host here
    is the LV2 C interface alone, so that whatever the watchers see happens
    inside the plug-in.
*/

#include "helpers/AudioThreadWatchers.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace audioThreadWatchers;

namespace
{
    /** The plug-in library, opened as an LV2 host opens it, and one instance with every port connected. */
    class Lv2Instance
    {
    public:
        Lv2Instance (const vo3lv2::Variant& plugIn, double sampleRate) : variant (plugIn)
        {
            library = dlopen ((std::string (VO3_LV2_BUNDLE_PATH) + "/vo3-eq.so").c_str(), RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
                return;

            const auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));

            for (uint32_t index = 0; entry != nullptr && entry (index) != nullptr; ++index)
                if (std::string (entry (index)->URI) == variant.uri)
                    descriptor = entry (index);

            if (descriptor == nullptr)
                return;

            const LV2_Feature* noFeatures[] { nullptr };
            handle = descriptor->instantiate (descriptor, sampleRate, VO3_LV2_BUNDLE_PATH, noFeatures);

            if (handle == nullptr)
                return;

            for (uint32_t port = 0; port < (uint32_t) vo3lv2::numControlPorts; ++port)
            {
                controls[port] = vo3lv2::controlPorts[port].defaultValue;
                descriptor->connect_port (handle, port, &controls[port]);
            }

            for (int c = 0; c < variant.numChannels; ++c)
            {
                inputs[(size_t) c].assign (maxBlock, 0.0f);
                outputs[(size_t) c].assign (maxBlock, 0.0f);
                descriptor->connect_port (handle, (uint32_t) variant.input (c), inputs[(size_t) c].data());
                descriptor->connect_port (handle, (uint32_t) variant.output (c), outputs[(size_t) c].data());
            }

            descriptor->activate (handle);
        }

        ~Lv2Instance()
        {
            if (handle != nullptr)
            {
                descriptor->deactivate (handle);
                descriptor->cleanup (handle);
            }

            if (library != nullptr)
                dlclose (library);
        }

        bool ready() const { return handle != nullptr; }

        /** A host's audio thread: every length from none to many, the ports
            moved (bypasses and values off the grid and out of range among
            them) and NaN and infinity in the input, every buffer there before. */
        long run (int calls)
        {
            long done = 0;
            unsigned int seed = 11;
            const uint32_t lengths[] = { 0, 1, 7, 64, 512, 4096, 333 };

            for (int call = 0; call < calls; ++call)
            {
                seed = seed * 1664525u + 1013904223u;
                const auto length = lengths[(size_t) call % std::size (lengths)];

                for (int c = 0; c < variant.numChannels; ++c)
                    for (uint32_t i = 0; i < length; ++i)
                        inputs[(size_t) c][i] = (float) ((seed >> (i % 16)) & 255u) / 512.0f - 0.25f;

                if (call % 23 == 5 && length > 0)
                    inputs[0][0] = call % 2 == 0 ? NAN : INFINITY;

                for (size_t port = 0; port < (size_t) vo3lv2::numParameterPorts - 1; ++port)
                    controls[port] = (float) ((seed >> port) & 1023u) / 1023.0f * 40.0f - 20.0f;

                controls[vo3lv2::numParameterPorts - 1] = call % 17 == 3 ? 1.0f : 0.0f;
                controls[vo3lv2::enabledPort] = call % 29 == 7 ? 0.0f : 1.0f;

                if (call % 31 == 11)
                    controls[3] = NAN;

                descriptor->run (handle, length);
                ++done;
            }

            return done;
        }

    private:
        static constexpr size_t maxBlock = 4096;

        const vo3lv2::Variant& variant;
        void* library = nullptr;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        std::array<float, vo3lv2::numControlPorts> controls {};
        std::array<std::vector<float>, 2> inputs, outputs;
    };
}

class Lv2Run : public ::testing::TestWithParam<int> {};

TEST_P (Lv2Run, NeitherAllocatesNorLocksNorCallsTheKernel)
{
    const auto& variant = GetParam() == 1 ? vo3lv2::mono : vo3lv2::stereo;
    Lv2Instance instance (variant, 48000.0);
    ASSERT_TRUE (instance.ready()) << dlerror();

    long calls = 0;
    const auto counts = countDuring ([&] { calls = instance.run (300); });

    EXPECT_EQ (calls, 300);
    EXPECT_EQ (counts.allocations, 0) << "heap allocations in " << calls << " runs";
    EXPECT_EQ (counts.locks, 0) << "locks taken in " << calls << " runs";

    const auto child = runWithoutSystemCalls ([&] { return instance.run (300); });

    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (child.killed) << "run made a system call";
    EXPECT_EQ (child.result, 300);
}

INSTANTIATE_TEST_SUITE_P (BothPlugIns, Lv2Run, ::testing::Values (2, 1),
                          [] (const auto& info) { return info.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });
