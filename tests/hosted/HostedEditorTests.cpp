/*
 * Opens the built plug-in's editor inside a plain JUCE window and judges it from outside, by its
 * size and by the pixels the X server shows. The test body runs the message loop itself in short
 * stretches, since the editor can only draw and poll while messages are dispatched. One test
 * checks colours at fixed points before and after a bypass change; the other opens and closes the
 * editor while a second thread processes audio and moves parameters. In both, an editor must be
 * gone before the plug-in instance that created it.
 */
#include "hosted/HostedPlugin.h"
#include "helpers/Signals.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <thread>

using namespace hostedPlugin;

namespace
{
    /** A bare top-level window of the host's, as a DAW wraps a plug-in's editor. */
    struct HostWindow : juce::Component
    {
        HostWindow()
        {
            setOpaque (true);
            setTopLeftPosition (40, 40);
            addToDesktop (0);
            setVisible (true);
        }

        // The window takes the editor's size but not its ownership: the caller still has to delete
        // the editor.
        void show (juce::Component& editor)
        {
            setSize (editor.getWidth(), editor.getHeight());
            addAndMakeVisible (editor);
        }

        // Magenta is none of the colours the tests expect, so an area the editor leaves uncovered
        // cannot pass for a drawn one.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::magenta); }
    };

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** What the X server shows on screen: the plug-in draws into its own
        embedded window, which the host's own snapshot would not contain. */
    class ScreenGrab
    {
    public:
        ScreenGrab() : display (XOpenDisplay (nullptr)) {}
        ~ScreenGrab() { if (display != nullptr) XCloseDisplay (display); }

        // Reads one pixel of the root window, in screen coordinates. The mask keeps the low 24
        // bits, and a failed read gives 0, which equals black.
        juce::uint32 pixelAt (juce::Point<int> screenPosition) const
        {
            auto* image = XGetImage (display, DefaultRootWindow (display), screenPosition.x, screenPosition.y,
                                     1, 1, AllPlanes, ZPixmap);

            if (image == nullptr)
                return 0;

            const auto pixel = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffff;
            XDestroyImage (image);
            return pixel;
        }

        /** Waits, with the message loop running, until a pixel shows `rgb`. */
        bool waitFor (juce::Point<int> screenPosition, juce::uint32 rgb, int timeoutMs = 3000) const
        {
            // Time is counted in pumped steps, not by a clock: 3000 ms allows 150 reads, and a
            // match on the first returns without pumping.
            for (int waited = 0; waited < timeoutMs; waited += 20)
            {
                if (pixelAt (screenPosition) == rgb)
                    return true;

                pump (20);
            }

            return false;
        }

        Display* display;
    };
}

//==============================================================================
TEST (HostedEditor, OpensAtItsSizeShowsThePedalAndFollowsTheHostsBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    HostWindow window;
    window.show (*editor);
    pump (300);

    EXPECT_EQ (editor->getWidth(), 360);
    EXPECT_EQ (editor->getHeight(), 400);

    ScreenGrab screen;
    ASSERT_NE (screen.display, nullptr);
    // Taken after the pump, once the window is in place; the points below are offsets from it.
    const auto origin = editor->getScreenPosition();

    EXPECT_TRUE (screen.waitFor (origin + juce::Point<int> (2, 2), 0x101013)) << "window background";
    EXPECT_TRUE (screen.waitFor (origin + juce::Point<int> (180, 107), 0xff5147)) << "lit LED";
    EXPECT_TRUE (screen.waitFor (origin + juce::Point<int> (331, 160), 0x0a0a0c)) << "level fader slot";

    // The host switches the pedal's bypass: the plug-in's own poll repaints.
    parameterNamed (*instance, "Bypass")->setValueNotifyingHost (1.0f);
    // The same point showed the lit colour above, so this match proves a change.
    EXPECT_TRUE (screen.waitFor (origin + juce::Point<int> (180, 107), 0x57120e)) << "unlit LED";

    // The editor goes first, and the pump then serves messages left from its closing while the
    // instance still exists.
    editor.reset();
    pump (50);
}

TEST (HostedEditor, OpensAndClosesRepeatedlyWhileAudioRunsAndParametersMove)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    // Shared by both threads. The finite flag only ever turns false, so one bad sample in any
    // block is remembered.
    std::atomic<bool> running { true };
    std::atomic<bool> outputStayedFinite { true };
    std::atomic<int> blocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (42);
        // The index drawn below runs from 0 to 8, so the list must hold at least nine parameters.
        const auto& parameters = instance->getParameters();

        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);

            // Automation, as a host plays it back; bypass included.
            parameters[random.nextInt (9)]->setValue (random.nextFloat());
            // Output replaces the input in the buffer, which is why each pass fills it afresh.
            instance->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        outputStayedFinite = false;

            ++blocks;
        }
    });

    // Stops and joins the audio thread however the test ends: a failed
    // assertion below returns early, and a joinable thread would end the run.
    auto stopAudio = [&]
    {
        // The flag must fall before the join, or the join would wait forever. The joinable() test
        // allows a second call, as the guard makes one after the explicit stop.
        running = false;

        if (audioThread.joinable())
            audioThread.join();
    };

    // Declared after the thread and the instance, so it runs before either is destroyed.
    const juce::ScopeGuard stopAudioOnExit { [&] { stopAudio(); } };

    HostWindow window;

    for (int round = 0; round < 30; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window.show (*editor);
        // Ten rounds last 120 ms and twenty only 30 ms, so some editors close soon after opening.
        pump (round % 3 == 0 ? 120 : 30);
        EXPECT_EQ (editor->getBounds().getWidth(), 360) << "round " << round;
        // Detached before the unique_ptr deletes the editor at the end of the round; the window is
        // reused.
        window.removeChildComponent (editor.get());
    }

    // No block may be in progress when the resources are released.
    stopAudio();
    instance->releaseResources();

    // The finite flag starts out true, so it means something only if at least one block ran.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_TRUE (outputStayedFinite);
}
