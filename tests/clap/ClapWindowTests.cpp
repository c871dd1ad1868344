// SPDX-License-Identifier: GPL-3.0-or-later

/*  The pedal's window as a CLAP host shows it, through clap.gui on X11: made
    for a window of the host's, at the host's scale, its events run by the
    host's timer, the screen read back from the X server and the player's
    clicks and drags made with XTest. The host here is ClapHost.h and Xlib
    alone. */

#include "clap/ClapHost.h"
#include "Identity.h"
#include "Parameters.h"
#include "helpers/PedalPicture.h"

#include <gtest/gtest.h>

#include "helpers/XDisplay.h"   // after GoogleTest: Xlib's macros break its headers

#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
    // Opens the plug-in's X11 window inside a parent made here and compares what the X server
    // shows with expected colours or a whole drawn picture. Each test builds a WindowHost, whose
    // constructor runs the clap.gui calls in order, and checks `open` before anything else.
    // Nothing moves by itself: the plug-in's timers run in pump(), so a test changes a value or
    // makes a click, then pumps until the screen or the parameter shows the effect. Coordinates
    // are those of the face at its own size, and the host multiplies them by its scale.
    constexpr uint32_t ledLit = 0xff5147, ledUnlit = 0x57120e, faderSlot = 0x0a0a0c, amber = 0xffb340;

    // Where things are on the face at its own size: the 800 Hz fader's bar
    // above its middle, the LED, the footswitch, the first fader's cap at 0 dB.
    constexpr int barX = 172, upperBarY = 170, ledX = 180, ledY = 107, footswitchX = 180, footswitchY = 330,
                  firstFaderX = 52, firstFaderMiddleY = 199, faderHalfTravel = 68;

    /** A host's window holding the plug-in's, and the host's loop around it. */
    class WindowHost
    {
    public:
        // An early return leaves `open` false and `parent` 0. The destructor relies on both to
        // know what there is to take down.
        explicit WindowHost (double scaleToAsk = 1.0, const char* id = VO3_CLAP_ID)
            : library (VO3_CLAP_PATH), instance (library, id), scale (scaleToAsk)
        {
            display = xDisplay::open();

            if (display == nullptr || ! instance.ready() || instance.gui == nullptr)
                return;

            // Counted before create(), so that a timer registered while the plug-in started can be
            // told from the one its window needs.
            timersBeforeTheWindow = instance.timersRegistered;
            // Large enough for the largest scale tested: at 2.0 the face takes 720 by 800.
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 30, 30, 1000, 900, 0, 0, 0xff00ff);
            XMapWindow (display, parent);
            // Xlib buffers requests, so this makes sure the server has the window before its id
            // goes to the plug-in.
            XSync (display, False);

            auto& gui = *instance.gui;
            // The chain stops at the first refusal, so create() is not called for an unsupported
            // API. The scale is set before the size is asked for, since the size has to be the
            // scaled one.
            open = gui.is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false)
                && gui.create (instance.plugin, CLAP_WINDOW_API_X11, false)
                && gui.set_scale (instance.plugin, scale);

            clap_window_t window { CLAP_WINDOW_API_X11, {} };
            window.x11 = parent;
            // `width` and `height` are filled here and later set how much capture() reads. The
            // window gets its parent before it is shown.
            open = open && gui.get_size (instance.plugin, &width, &height) && gui.set_parent (instance.plugin, &window)
                && gui.show (instance.plugin);
            pump (100);
        }

        ~WindowHost()
        {
            // The plug-in's window goes before the parent, because the X server destroys children
            // along with their parent. The members outlive this body, so `instance` is still
            // usable. A test that has called destroy() itself must clear `open` first.
            if (open)
                instance.gui->destroy (instance.plugin);

            if (display != nullptr)
            {
                if (parent != 0)
                    XDestroyWindow (display, parent);

                XCloseDisplay (display);
            }
        }

        /** The host's loop: its timers, then the X events it takes itself. */
        void pump (int milliseconds)
        {
            for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds); std::chrono::steady_clock::now() < end;)
            {
                instance.runTimers();

                xDisplay::takePendingEvents (display);

                // Keeps the loop from spinning: a pump of 100 ms makes at most about 20 rounds.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
        {
            // The host's loop runs on in steps of 20 ms while waiting, as the awaited change may
            // itself need a timer call.
            return xDisplay::pumpUntil (condition, [this] { pump (20); }, timeoutMs);
        }

        /** The window the plug-in put in the host's. */
        Window shown() const
        {
            // Asked of the server at each call instead of being remembered. The result is 0 while
            // the parent has no child.
            Window root, parentOfIt, *children = nullptr;
            unsigned int count = 0;
            XQueryTree (display, parent, &root, &parentOfIt, &children, &count);
            const auto child = count > 0 ? children[0] : 0;

            // Xlib allocates the list and leaves it null when there are no children.
            if (children != nullptr)
                XFree (children);

            return child;
        }

        // The whole window as 0xRRGGBB values, or nothing if the server gives no image.
        std::vector<uint32_t> capture() const
        {
            std::vector<uint32_t> pixels;
            auto* image = XGetImage (display, shown(), 0, 0, width, height, AllPlanes, ZPixmap);

            if (image == nullptr)
                return pixels;

            // Row by row from the top, so pixel (x, y) is at y * width + x. The drawn picture is
            // compared in this same order.
            for (int y = 0; y < (int) height; ++y)
                for (int x = 0; x < (int) width; ++x)
                    pixels.push_back ((uint32_t) XGetPixel (image, x, y) & 0xffffff);

            XDestroyImage (image);
            return pixels;
        }

        uint32_t pixelAt (int x, int y) const
        {
            // The point is scaled and rounded: at 1.5, x = 172 reads column 258. Only one pixel is
            // fetched, which keeps polling cheap.
            auto* image = XGetImage (display, shown(), (int) std::lround (x * scale), (int) std::lround (y * scale), 1, 1, AllPlanes, ZPixmap);

            // 0 is plain black, which equals none of the four colours the tests wait for, so a
            // failed read counts as "not yet".
            if (image == nullptr)
                return 0;

            const auto pixel = (uint32_t) XGetPixel (image, 0, 0) & 0xffffff;
            XDestroyImage (image);
            return pixel;
        }

        std::pair<int, int> onScreen (int x, int y) const
        {
            int left = 0, top = 0;
            Window child;
            // XTest moves the pointer in screen coordinates, so the window's origin is translated
            // to the root window's before the scaled point is added.
            XTranslateCoordinates (display, shown(), DefaultRootWindow (display), 0, 0, &left, &top, &child);
            return { left + (int) std::lround (x * scale), top + (int) std::lround (y * scale) };
        }

        void click (int x, int y)
        {
            const auto [screenX, screenY] = onScreen (x, y);
            // The pump is handed over so that the plug-in's timers can run during the click.
            xDisplay::click (display, screenX, screenY, [this] { pump (60); });
        }

        // A positive distance goes down, as y does on the screen, and lowers the fader. It is
        // given at the face's own size and scaled like the position.
        void drag (int x, int y, int distance)
        {
            const auto [screenX, screenY] = onScreen (x, y);
            xDisplay::dragVertically (display, screenX, screenY, (int) std::lround (distance * scale), [this] { pump (30); });
        }

        // Declared before `instance`, which is built from it. Members are destroyed in reverse, so
        // the instance goes while its library is still there.
        clapHost::Library library;
        clapHost::Instance instance;
        const double scale;
        Display* display = nullptr;
        Window parent = 0;
        bool open = false;
        uint32_t width = 0, height = 0;
        int timersBeforeTheWindow = -1;
    };
}

//==============================================================================
class ClapWindowScaled : public ::testing::TestWithParam<double> {};

TEST_P (ClapWindowScaled, IsThePedalAtTheHostsScaleDrawnAsItsOwnCodeDrawsIt)
{
    const auto scale = GetParam();
    WindowHost host (scale);
    ASSERT_TRUE (host.open);
    // The face is 360 by 400 at its own size, so 1.5 must give 540 by 600.
    EXPECT_EQ (host.width, (uint32_t) std::lround (360 * scale));
    EXPECT_EQ (host.height, (uint32_t) std::lround (400 * scale));

    // At settings other than the defaults, given as a host gives them.
    clapHost::Events settings;
    // Ids 0 and 3 are the 100 Hz and 800 Hz bands. These values and the options given to drawnAt()
    // below have to be changed together.
    settings.value (0, 0, 15.0);
    settings.value (0, 3, -7.5);
    settings.value (0, vo3::bypassParameter, 1.0);
    host.instance.flush (settings);

    int drawnWidth = 0, drawnHeight = 0;
    const auto drawn = pedalPicture::drawnAt ((float) scale, drawnWidth, drawnHeight, "--band100 15 --band800 -7.5 --bypass");
    ASSERT_EQ (drawnWidth, (int) host.width);
    ASSERT_EQ (drawnHeight, (int) host.height);

    std::vector<uint32_t> shown;
    // Starts as if every pixel were wrong, so the check at the end cannot pass without a
    // comparison.
    size_t differing = drawn.size();
    // The result is not looked at here: after a timeout the checks below fail with the number of
    // pixels that differ.
    host.pumpUntil ([&]
    {
        shown = host.capture();
        differing = pedalPicture::differingPixels (shown, drawn);
        return differing == 0;
    });

    ASSERT_EQ (shown.size(), drawn.size()) << "the screen shows the whole window";
    EXPECT_EQ (differing, 0u) << "of " << drawn.size() << " pixels";
}

// GoogleTest allows no dot in a test's name, so 1.5 becomes "Times150".
INSTANTIATE_TEST_SUITE_P (Scales, ClapWindowScaled, ::testing::Values (1.0, 1.5, 2.0),
                          [] (const auto& test) { return "Times" + std::to_string ((int) std::lround (test.param * 100.0)); });

TEST (ClapWindow, FollowsTheValuesTheHostSetsAndTellsItNothingBack)
{
    WindowHost host;
    ASSERT_TRUE (host.open);
    // Seeing the empty slot first proves that the amber below comes from the new value.
    ASSERT_TRUE (host.pumpUntil ([&] { return host.pixelAt (barX, upperBarY) == faderSlot; })) << "800 Hz at 0 dB: no bar";

    clapHost::Events events;
    events.value (0, 3, 15.0);
    host.instance.flush (events);
    EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (barX, upperBarY) == amber; })) << "the bar up to +15 dB";

    // Without this the 800 Hz event would be sent a second time. Bypass goes in through process(),
    // so both ways a host can deliver values are covered.
    events.clear();
    events.value (0, vo3::bypassParameter, 1.0);
    std::vector<std::vector<float>> audio (2, std::vector<float> (256));
    ASSERT_TRUE (host.instance.start (48000.0));
    host.instance.process (audio, 256, events);
    EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledUnlit; })) << "the LED goes dark";

    // Leaves time for a late echo, then flushes with no events of its own, so that anything the
    // plug-in wanted to tell would be collected in `told`.
    host.pump (100);
    host.instance.flush();
    EXPECT_TRUE (host.instance.told.empty()) << host.instance.told.size() << " events told";
}

TEST (ClapWindow, TheFootswitchAndAFaderDraggedBothWaysReachThePlugInAndTheHost)
{
    WindowHost host;
    ASSERT_TRUE (host.open);
    ASSERT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledLit; }));

    host.click (footswitchX, footswitchY);
    ASSERT_TRUE (host.pumpUntil ([&] { return host.instance.value (vo3::bypassParameter) == 1.0; })) << "bypass on";
    // Audio was not started in this test, so no process() call could carry the change to the host.
    EXPECT_GE (host.instance.flushRequests, 1) << "the host is asked to take the change";
    host.instance.flush();
    ASSERT_FALSE (host.instance.told.empty());
    EXPECT_EQ (host.instance.told.back().id, (clap_id) vo3::bypassParameter);
    EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledUnlit; }));

    // Up, then down past where it started: the value follows, and the host
    // hears each hold of the fader as a gesture around its values.
    for (const auto& [distance, higher] : { std::pair { -60, true }, std::pair { 120, false } })
    {
        const auto before = host.instance.value (0);
        // Emptied so that the first and last events below belong to this drag alone.
        host.instance.told.clear();
        // Finds the cap where the last drag left it: 0 dB is at y = 199, +7.5 dB at 165 and +15 dB
        // at 131.
        const auto capY = firstFaderMiddleY - (int) std::lround (before / 15.0 * faderHalfTravel);
        host.drag (firstFaderX, capY, distance);
        ASSERT_TRUE (host.pumpUntil ([&] { return host.instance.value (0) != before; })) << distance;
        EXPECT_EQ (host.instance.value (0) > before, higher) << "from " << before << " to " << host.instance.value (0);

        host.instance.flush();
        // A begin, at least one value and an end. The size also makes the index of the last but
        // one event below valid.
        ASSERT_GE (host.instance.told.size(), 3u);
        EXPECT_EQ (host.instance.told.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (host.instance.told.back().type, CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_EQ (host.instance.told[host.instance.told.size() - 2].value, host.instance.value (0));
    }
}

TEST (ClapWindow, ItsTimerIsTheHostsOnlyWhileItIsOpen)
{
    for (int round = 0; round < 8; ++round)
    {
        // Even rounds use scale 1.0 and odd ones 1.25, while rounds 0, 3 and 6 take the mono
        // plug-in. Both plug-ins are thus opened at both scales, again and again in one process.
        WindowHost host (round % 2 == 0 ? 1.0 : 1.25, round % 3 == 0 ? VO3_CLAP_ID ".mono" : VO3_CLAP_ID);
        ASSERT_TRUE (host.open) << "round " << round;
        EXPECT_EQ (host.timersBeforeTheWindow, 0) << "no timer while the plug-in started";
        EXPECT_EQ (host.instance.timers.size(), 1u);

        host.instance.gui->destroy (host.instance.plugin);
        // Keeps the destructor from destroying the window a second time.
        host.open = false;
        EXPECT_TRUE (host.instance.timers.empty()) << "the timer goes with the window";
    }

    // A host without timers gets no window rather than a dead one.
    clapHost::Library library (VO3_CLAP_PATH);
    clapHost::Instance instance (library, VO3_CLAP_ID);
    ASSERT_TRUE (instance.ready());
    // Withdrawn once the instance is ready, so the refusal has to come from create() itself.
    instance.offersTimers = false;
    EXPECT_FALSE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (instance.gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_X11, true)) << "floating";
}
