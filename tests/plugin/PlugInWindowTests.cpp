// SPDX-License-Identifier: GPL-3.0-or-later

/*  The pedal's window as a VST3 host shows it, with nothing but the SDK's
    interfaces and Xlib on the host's side: the view attached to a window of
    the host's, the host's run loop serving the plug-in, the screen read back
    from the X server. */

#include "helpers/vst3host/EditorWindow.h"
#include "helpers/vst3host/HostSession.h"
#include "helpers/PedalPicture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

//==============================================================================
namespace
{
    constexpr int footswitchX = 180, footswitchY = 330, firstFaderX = 52, firstFaderTopY = 140;

    int scaled (int position, float scale) { return (int) std::lround ((float) position * scale); }
}

class PlugInWindowScaled : public ::testing::TestWithParam<float> {};

TEST_P (PlugInWindowScaled, IsDrawnSharpAtTheHostsContentScale)
{
    // The content scale reaches the view as Ardour gives it, through IPlugViewContentScaleSupport.
    const auto scale = GetParam();
    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);

    EditorWindow window (plugIn, scale);
    ASSERT_TRUE (window.isOpen());
    const auto width = scaled (360, scale), height = scaled (400, scale);
    EXPECT_EQ (window.viewSize().getWidth(), width);
    EXPECT_EQ (window.viewSize().getHeight(), height);
    EXPECT_EQ (window.windowSize(), std::make_pair (width, height));

    // What the screen shows is the pedal drawn at that size, not a smaller
    // picture stretched: the same pixels as the pedal's own code draws at it.
    int drawnWidth = 0, drawnHeight = 0;
    const auto drawn = pedalPicture::drawnAt (scale, drawnWidth, drawnHeight);
    ASSERT_EQ (drawnWidth, width);
    ASSERT_EQ (drawnHeight, height);

    std::vector<uint32_t> shown;
    size_t differing = drawn.size();
    window.pumpUntil ([&]
    {
        shown = window.capture (width, height);
        differing = pedalPicture::differingPixels (shown, drawn);
        return differing == 0;
    });

    ASSERT_EQ (shown.size(), drawn.size()) << "the screen shows the whole window";
    EXPECT_EQ (differing, 0u) << "of " << drawn.size() << " pixels";
}

TEST_P (PlugInWindowScaled, AnswersClicksWhereTheyLandOnTheScaledFace)
{
    const auto scale = GetParam();
    EditRecorder edits;   // outlives the plug-in, which holds it until the end
    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);
    plugIn.controller->setComponentHandler (&edits);

    EditorWindow window (plugIn, scale);
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.pumpUntil ([&] { return window.pixelAt (scaled (180, scale), scaled (107, scale)) == ledLit; }));

    window.click (scaled (footswitchX, scale), scaled (footswitchY, scale));
    EXPECT_TRUE (window.pumpUntil ([&] { return window.pixelAt (scaled (180, scale), scaled (107, scale)) == ledUnlit; })) << "bypassed";
    EXPECT_EQ (plugIn.controller->getParamNormalized (plugIn.parameterTitled (u"Bypass")), 1.0);

    window.click (scaled (firstFaderX, scale), scaled (firstFaderTopY, scale));
    EXPECT_TRUE (window.pumpUntil ([&] { return plugIn.controller->getParamNormalized (plugIn.parameterTitled (u"100 Hz")) > 0.8; }))
        << "the first fader, near its top";
}

INSTANTIATE_TEST_SUITE_P (Scales, PlugInWindowScaled, ::testing::Values (1.25f, 1.5f, 2.0f),
                          [] (const auto& info) { return "Times" + std::to_string ((int) std::lround (info.param * 100.0f)); });

//==============================================================================
TEST (PlugInWindow, APressOfTheFootswitchIsOneGestureForTheHost)
{
    // A host recording automation in touch or latch mode captures what comes
    // between beginEdit and endEdit.
    EditRecorder edits;   // outlives the plug-in, which holds it until the end
    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);
    plugIn.controller->setComponentHandler (&edits);

    EditorWindow window (plugIn);
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (window.pumpUntil ([&] { return window.pixelAt (180, 107) == ledLit; }));

    window.click (footswitchX, footswitchY);
    ASSERT_TRUE (window.pumpUntil ([&] { return edits.edits().size() >= 3; }));

    const auto bypass = plugIn.parameterTitled (u"Bypass");
    const auto recorded = edits.edits();
    ASSERT_EQ (recorded.size(), 3u);
    EXPECT_EQ (recorded[0].kind, EditRecorder::Kind::begin);
    EXPECT_EQ (recorded[1].kind, EditRecorder::Kind::perform);
    EXPECT_EQ (recorded[2].kind, EditRecorder::Kind::end);

    for (const auto& edit : recorded)
        EXPECT_EQ (edit.id, bypass);

    EXPECT_EQ (recorded[1].value, 1.0);
}
