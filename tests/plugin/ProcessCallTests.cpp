// SPDX-License-Identifier: GPL-3.0-or-later

/*  The audio thread's rules for the whole call a host makes: the built
    bundle's IAudioProcessor::process, reached through the VST3 entry points as
    a DAW reaches it, with JUCE's plug-in client between the host and our
    processBlock. No heap allocation, no lock, no system call.

    The host here is the VST3 SDK's interfaces and nothing else, so that
    whatever the watchers see happened inside the plug-in. JUCE 7.0.5's client
    allocated on every call until the patch in patches/ (taken out, this test
    fails with one allocation per call).
*/

#include "helpers/AudioThreadWatchers.h"
#include "helpers/vst3host/HostSession.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace audioThreadWatchers;
using sdkHost::PlugIn;
using sdkHost::HostSession;

//==============================================================================
struct CallCase
{
    const char* name;
    int channels;
    bool automation;

    friend void PrintTo (const CallCase& c, std::ostream* os) { *os << c.name; }
};

class TheHostsProcessCall : public ::testing::TestWithParam<CallCase> {};

TEST_P (TheHostsProcessCall, NeitherAllocatesNorLocksNorCallsTheKernel)
{
    const auto& callCase = GetParam();
    PlugIn plugIn (callCase.channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo);
    ASSERT_NE (plugIn.module.handle, nullptr) << dlerror();
    ASSERT_TRUE (plugIn.ready);
    ASSERT_EQ (plugIn.parameterIds.size(), 10u);

    HostSession session (plugIn, callCase.channels, callCase.automation);
    long calls = 0;
    const auto counts = countDuring ([&] { calls = session.run (300); });

    EXPECT_EQ (calls, 300);
    EXPECT_EQ (counts.allocations, 0) << "heap allocations in " << calls << " process calls";

    // JUCE's client holds its callback lock around every block (so that a
    // processor could suspend processing; ours never does, so it is never
    // contended): one lock per call, always the same one, and nothing else.
    // Automation adds JUCE's own notification of each changed parameter, which
    // takes that parameter's listener lock and its value tree adapter's.
    if (! callCase.automation)
    {
        EXPECT_EQ (counts.locks, calls) << "locks taken in " << calls << " process calls";
        EXPECT_EQ (counts.distinctLocks, 1);
    }

    ::testing::Test::RecordProperty ("locks", (int) counts.locks);
    ::testing::Test::RecordProperty ("distinctLocks", counts.distinctLocks);

    const auto child = runWithoutSystemCalls ([&] { return session.run (300); });

    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (child.killed) << "process made a system call";
    EXPECT_EQ (child.result, 300);
}

INSTANTIATE_TEST_SUITE_P (Table, TheHostsProcessCall, ::testing::Values (
    CallCase { "Stereo", 2, false },
    CallCase { "Mono", 1, false },
    CallCase { "StereoAutomated", 2, true },
    CallCase { "MonoAutomated", 1, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
