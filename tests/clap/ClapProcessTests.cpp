// SPDX-License-Identifier: GPL-3.0-or-later

/*  The audio thread's rules for the CLAP plug-ins' process: whatever events a
    host sends and whatever block length it gives, process allocates nothing,
    takes no lock and makes no system call. The host is the CLAP interface
    alone (ClapHost.h), and everything it needs is made before the watch
    starts, so that whatever the watchers see happens inside the plug-in.
*/

#include "clap/ClapHost.h"
#include "Identity.h"
#include "Parameters.h"
#include "helpers/AudioThreadWatchers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace audioThreadWatchers;

namespace
{
    constexpr uint32_t longest = 4096;

    /** A host's audio thread: lengths from none to many, parameter values off
        the grid and out of range, modulations, the host's bypass switched, NaN
        and infinity in the input and in the events. The event lists are made
        beforehand; the loop only fills buffers and calls process. */
    long processLikeAHost (clapHost::Instance& instance, std::vector<std::vector<float>>& audio,
                           const std::vector<clapHost::Events>& lists, int calls)
    {
        long done = 0;
        unsigned int seed = 17;
        const uint32_t lengths[] = { 0, 1, 7, 64, 512, longest, 333 };

        for (int call = 0; call < calls; ++call)
        {
            seed = seed * 1664525u + 1013904223u;
            const auto length = lengths[(size_t) call % std::size (lengths)];

            for (auto& channel : audio)
                for (uint32_t i = 0; i < length; ++i)
                    channel[i] = (float) ((seed >> (i % 16)) & 255u) / 512.0f - 0.25f;

            if (call % 23 == 5 && length > 0)
                audio[0][0] = call % 2 == 0 ? NAN : INFINITY;

            if (instance.process (audio, length, lists[(size_t) call % lists.size()]) != CLAP_PROCESS_ERROR)
                ++done;
        }

        return done;
    }

    std::vector<clapHost::Events> eventLists()
    {
        std::vector<clapHost::Events> lists (8);
        unsigned int seed = 5;

        for (size_t list = 1; list < lists.size(); ++list)
            for (int event = 0; event < 40; ++event)
            {
                seed = seed * 1664525u + 1013904223u;
                const auto time = (seed >> 8) % 600;
                const auto id = (clap_id) ((seed >> 4) % (vo3::numParameters + 2));   // one beyond the last, too
                const auto value = (double) ((seed >> 12) & 1023u) / 1023.0 * 40.0 - 20.0;

                if (event % 5 == 0)
                    lists[list].modulation (time, id, event % 15 == 0 ? NAN : value);
                else
                    lists[list].value (time, id, event % 13 == 0 ? INFINITY : (id >= (clap_id) vo3::bypassParameter ? (value > 0.0) : value));
            }

        return lists;
    }
}

class ClapProcess : public ::testing::TestWithParam<int> {};

TEST_P (ClapProcess, NeitherAllocatesNorLocksNorCallsTheKernel)
{
    clapHost::Library library (VO3_CLAP_PATH);
    ASSERT_NE (library.factory, nullptr) << library.error;
    clapHost::Instance instance (library, GetParam() == 1 ? VO3_CLAP_ID ".mono" : VO3_CLAP_ID);
    ASSERT_TRUE (instance.ready());
    ASSERT_TRUE (instance.start (48000.0, longest));

    std::vector<std::vector<float>> audio ((size_t) GetParam(), std::vector<float> (longest));
    const auto lists = eventLists();

    long calls = 0;
    const auto counts = countDuring ([&] { calls = processLikeAHost (instance, audio, lists, 300); });

    EXPECT_EQ (calls, 300);
    EXPECT_EQ (counts.allocations, 0) << "heap allocations in " << calls << " blocks";
    EXPECT_EQ (counts.locks, 0) << "locks taken in " << calls << " blocks";

    const auto child = runWithoutSystemCalls ([&] { return processLikeAHost (instance, audio, lists, 300); });

    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (child.killed) << "process made a system call";
    EXPECT_EQ (child.result, 300);
}

INSTANTIATE_TEST_SUITE_P (BothPlugIns, ClapProcess, ::testing::Values (2, 1),
                          [] (const auto& test) { return test.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });
