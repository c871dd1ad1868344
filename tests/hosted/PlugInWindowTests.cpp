/*  The pedal's window as a VST3 host shows it, with nothing but the SDK's
    interfaces and Xlib on the host's side: the view attached to a window of
    the host's, the host's run loop serving the plug-in, the screen read back
    from the X server. */

#include "hosted/sdk/EditorWindow.h"
#include "hosted/sdk/HostSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace sdkHost;

namespace
{
    constexpr uint32_t background = 0x101013, ledLit = 0xff5147, ledUnlit = 0x57120e, faderSlot = 0x0a0a0c;
}

TEST (PlugInWindow, OpensAtItsSizeShowsThePedalAndFollowsTheHostsBypass)
{
    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);

    EditorWindow window (plugIn);
    ASSERT_TRUE (window.isOpen());
    EXPECT_EQ (window.viewSize().getWidth(), 360);
    EXPECT_EQ (window.viewSize().getHeight(), 400);

    EXPECT_TRUE (window.pumpUntil ([&] { return window.pixelAt (2, 2) == background; })) << "window background";
    EXPECT_TRUE (window.pumpUntil ([&] { return window.pixelAt (180, 107) == ledLit; })) << "lit LED";
    EXPECT_TRUE (window.pumpUntil ([&] { return window.pixelAt (331, 160) == faderSlot; })) << "level fader slot";

    // The host switches the pedal's bypass: the plug-in's own poll repaints.
    const auto bypass = plugIn.parameterTitled (u"Bypass");
    ASSERT_NE (bypass, (Vst::ParamID) -1);
    plugIn.controller->setParamNormalized (bypass, 1.0);
    EXPECT_TRUE (window.pumpUntil ([&] { return window.pixelAt (180, 107) == ledUnlit; })) << "unlit LED";
}

TEST (PlugInWindow, OpensAndClosesRepeatedlyWhileAudioRunsAndParametersMove)
{
    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);

    std::atomic<bool> running { true };
    std::atomic<long> calls { 0 };
    HostSession session (plugIn, 2, true);

    std::thread audioThread ([&]
    {
        while (running)
            calls += session.run (10);
    });

    struct Stop
    {
        std::atomic<bool>& running;
        std::thread& thread;
        ~Stop() { running = false; if (thread.joinable()) thread.join(); }
    } stop { running, audioThread };

    for (int round = 0; round < 30; ++round)
    {
        EditorWindow window (plugIn);
        ASSERT_TRUE (window.isOpen()) << "round " << round;
        window.pump (round % 3 == 0 ? 120 : 30);
        EXPECT_EQ (window.viewSize().getWidth(), 360) << "round " << round;
    }

    running = false;
    audioThread.join();
    EXPECT_GT (calls.load(), 0);
}
