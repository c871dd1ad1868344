// SPDX-License-Identifier: GPL-3.0-or-later

/*  The audio thread's rules for the LV2 plug-ins' run: whatever a host writes
    to the ports between blocks, and whatever block length it gives, run
    allocates nothing, takes no lock and makes no system call. The host here
    is the LV2 C interface alone, so that whatever the watchers see happens
    inside the plug-in.
*/

#include "helpers/AudioThreadWatchers.h"
#include "helpers/Lv2Library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace audioThreadWatchers;

namespace
{
    /** A host's audio thread: every length from none to many, the ports
        moved (bypasses and values off the grid and out of range among them)
        and NaN and infinity in the input, every buffer there before. */
    long runLikeAHost (lv2Library::Instance& instance, int calls)
    {
        long done = 0;
        unsigned int seed = 11;
        const uint32_t lengths[] = { 0, 1, 7, 64, 512, 4096, 333 };
        auto& controls = instance.controls;

        for (int call = 0; call < calls; ++call)
        {
            seed = seed * 1664525u + 1013904223u;
            const auto length = lengths[(size_t) call % std::size (lengths)];

            for (int c = 0; c < instance.variant.numChannels; ++c)
                for (uint32_t i = 0; i < length; ++i)
                    instance.inputs[(size_t) c][i] = (float) ((seed >> (i % 16)) & 255u) / 512.0f - 0.25f;

            if (call % 23 == 5 && length > 0)
                instance.inputs[0][0] = call % 2 == 0 ? NAN : INFINITY;

            for (size_t port = 0; port < (size_t) vo3lv2::numParameterPorts - 1; ++port)
                controls[port] = (float) ((seed >> port) & 1023u) / 1023.0f * 40.0f - 20.0f;

            controls[vo3lv2::numParameterPorts - 1] = call % 17 == 3 ? 1.0f : 0.0f;
            controls[vo3lv2::enabledPort] = call % 29 == 7 ? 0.0f : 1.0f;

            if (call % 31 == 11)
                controls[3] = NAN;

            instance.run (length);
            ++done;
        }

        return done;
    }
}

class Lv2Run : public ::testing::TestWithParam<int> {};

TEST_P (Lv2Run, NeitherAllocatesNorLocksNorCallsTheKernel)
{
    const auto& variant = GetParam() == 1 ? vo3lv2::mono : vo3lv2::stereo;
    lv2Library::Library library (std::string (VO3_LV2_BUNDLE_PATH) + "/vo3-eq.so");
    lv2Library::Instance instance (library.descriptor (variant.uri), variant, 48000.0);
    ASSERT_TRUE (instance.ready()) << library.error;

    long calls = 0;
    const auto counts = countDuring ([&] { calls = runLikeAHost (instance, 300); });

    EXPECT_EQ (calls, 300);
    EXPECT_EQ (counts.allocations, 0) << "heap allocations in " << calls << " runs";
    EXPECT_EQ (counts.locks, 0) << "locks taken in " << calls << " runs";

    const auto child = runWithoutSystemCalls ([&] { return runLikeAHost (instance, 300); });

    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (child.killed) << "run made a system call";
    EXPECT_EQ (child.result, 300);
}

INSTANTIATE_TEST_SUITE_P (BothPlugIns, Lv2Run, ::testing::Values (2, 1),
                          [] (const auto& info) { return info.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });
