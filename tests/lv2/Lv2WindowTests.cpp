// SPDX-License-Identifier: GPL-3.0-or-later

/*  The pedal's window as LV2 hosts show it: through libsuil, the library jalv
    and Ardour load plug-in UIs with, in a process that holds none of the
    plug-in's DSP (as a host that runs UIs apart would). Only ports pass
    between the host and the window: the host's values reach the faders and
    the LED, the footswitch and the faders are written back as port values.
    The screen is read back from the X server, and clicks are real ones.
*/

#include "lv2/Lv2Ports.h"

#include <gtest/gtest.h>

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include "helpers/XDisplay.h"   // after GoogleTest: Xlib's macros break its headers

#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
    constexpr uint32_t background = 0x101013, ledLit = 0xff5147, ledUnlit = 0x57120e, faderSlot = 0x0a0a0c, amber = 0xffb340;

    // Where things are on the face at its own size: the 800 Hz fader's bar
    // above its middle, the LED, the footswitch, the top of the first fader.
    constexpr int barX = 172, upperBarY = 170, ledX = 180, ledY = 107, footswitchX = 180, footswitchY = 330, firstFaderX = 52, firstFaderTopY = 140;

    /** What the window told the host. */
    struct Told
    {
        std::vector<std::pair<uint32_t, float>> writes;
        std::vector<std::pair<uint32_t, bool>> touches;
    };

    /** A host showing the window: an X window of its own to hold it, the
        features the UI asks for, its idle calls. */
    class WindowHost
    {
    public:
        explicit WindowHost (std::optional<float> scaleFactor = std::nullopt) : scale (scaleFactor.value_or (1.0f))
        {
            [[maybe_unused]] static const auto suilReady = []
            {
                int argc = 0;
                char** argv = nullptr;
                suil_init (&argc, &argv, SUIL_ARG_NONE);
                return true;
            }();

            display = xDisplay::open();

            if (display == nullptr)
                return;

            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 30, 30, 1000, 900, 0, 0, 0xff00ff);
            XMapWindow (display, parent);
            XSync (display, False);

            host = suil_host_new (write, nullptr, nullptr, nullptr);
            suil_host_set_touch_func (host, touch);

            map = { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<WindowHost*> (self)->urid (uri); } };
            options[0] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_UI__scaleFactor), sizeof (float), urid ("http://lv2plug.in/ns/ext/atom#Float"), &scale };
            options[1] = {};

            std::vector<const LV2_Feature*> features { &parentFeature, &mapFeature };

            if (scaleFactor.has_value())
                features.push_back (&optionsFeature);

            features.push_back (nullptr);
            parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            mapFeature = { LV2_URID__map, &map };
            optionsFeature = { LV2_OPTIONS__options, options };

            const auto bundle = std::string (VO3_LV2_BUNDLE_PATH) + "/";
            instance = suil_instance_new (host, &told, LV2_UI__X11UI, VO3_LV2_URI, vo3lv2::uiUri, LV2_UI__X11UI,
                                          bundle.c_str(), (bundle + "vo3-eq-ui.so").c_str(), features.data());

            if (instance != nullptr)
                idleInterface = static_cast<const LV2UI_Idle_Interface*> (suil_instance_extension_data (instance, LV2_UI__idleInterface));

            pump (100);
        }

        ~WindowHost()
        {
            if (instance != nullptr)
                suil_instance_free (instance);

            if (host != nullptr)
                suil_host_free (host);

            if (display != nullptr)
            {
                XDestroyWindow (display, parent);
                XCloseDisplay (display);
            }
        }

        bool isOpen() const { return instance != nullptr && idleInterface != nullptr; }

        Window widget() const { return (Window) reinterpret_cast<uintptr_t> (suil_instance_get_widget (instance)); }

        std::pair<int, int> size() const
        {
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, widget(), &attributes);
            return { attributes.width, attributes.height };
        }

        /** The host's idle calls, as a host makes them while it runs. */
        void pump (int milliseconds)
        {
            for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds); std::chrono::steady_clock::now() < end;)
            {
                if (idleInterface != nullptr)
                    idleInterface->idle (suil_instance_get_handle (instance));

                xDisplay::takePendingEvents (display);

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
        {
            return xDisplay::pumpUntil (condition, [this] { pump (20); }, timeoutMs);
        }

        void setPort (uint32_t port, float value)
        {
            suil_instance_port_event (instance, port, sizeof (float), 0, &value);
        }

        /** The colour the screen shows at a point of the face, in the face's own pixels. */
        uint32_t pixelAt (int x, int y) const
        {
            const auto [left, top] = origin();
            auto* image = XGetImage (display, DefaultRootWindow (display), left + (int) std::lround (x * scale),
                                     top + (int) std::lround (y * scale), 1, 1, AllPlanes, ZPixmap);

            if (image == nullptr)
                return 0;

            const auto pixel = (uint32_t) XGetPixel (image, 0, 0) & 0xffffff;
            XDestroyImage (image);
            return pixel;
        }

        /** A real click, at a point of the face. */
        void click (int x, int y)
        {
            const auto [left, top] = origin();
            xDisplay::click (display, left + (int) std::lround (x * scale), top + (int) std::lround (y * scale), [this] { pump (60); });
        }

        Told told;

    private:
        std::pair<int, int> origin() const
        {
            int x = 0, y = 0;
            Window child;
            XTranslateCoordinates (display, widget(), DefaultRootWindow (display), 0, 0, &x, &y, &child);
            return { x, y };
        }

        LV2_URID urid (const char* uri)
        {
            for (size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri)
                    return (LV2_URID) i + 1;

            uris.push_back (uri);
            return (LV2_URID) uris.size();
        }

        static void write (SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
        {
            if (protocol == 0 && size == sizeof (float))
                static_cast<Told*> (controller)->writes.push_back ({ port, *static_cast<const float*> (buffer) });
        }

        static void touch (SuilController controller, uint32_t port, bool grabbed)
        {
            static_cast<Told*> (controller)->touches.push_back ({ port, grabbed });
        }

        float scale;
        Display* display = nullptr;
        Window parent = 0;
        SuilHost* host = nullptr;
        SuilInstance* instance = nullptr;
        const LV2UI_Idle_Interface* idleInterface = nullptr;
        std::vector<std::string> uris;
        LV2_URID_Map map {};
        LV2_Options_Option options[2] {};
        LV2_Feature parentFeature {}, mapFeature {}, optionsFeature {};
    };
}

//==============================================================================
TEST (Lv2Window, IsThePedalAt360By400AndDrawnAtTheHostsScale)
{
    for (const auto& [scale, width, height] : { std::tuple { std::optional<float>(), 360, 400 }, std::tuple { std::optional<float> (2.0f), 720, 800 } })
    {
        WindowHost host (scale);
        ASSERT_TRUE (host.isOpen());
        EXPECT_EQ (host.size(), std::make_pair (width, height));
        EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (2, 2) == background; })) << width;
        EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledLit; })) << width;
    }
}

TEST (Lv2Window, TheHostsPortValuesMoveTheFaderAndTheLedAndNothingIsWrittenBack)
{
    WindowHost host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.pumpUntil ([&] { return host.pixelAt (barX, upperBarY) == faderSlot; })) << "800 Hz at 0 dB: no bar";

    host.setPort (3, 15.0f);   // band800
    EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (barX, upperBarY) == amber; })) << "the bar up to +15 dB";

    host.setPort (8, 1.0f);    // bypass
    EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledUnlit; })) << "the LED goes dark";

    host.setPort (3, NAN);
    host.pump (100);
    EXPECT_EQ (host.pixelAt (barX, upperBarY), amber) << "a value that is no number changes nothing";
    EXPECT_TRUE (host.told.writes.empty()) << host.told.writes.size() << " writes";
}

TEST (Lv2Window, TheFootswitchAndAFaderAreWrittenToTheHostAsPortValues)
{
    WindowHost host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledLit; }));

    host.click (footswitchX, footswitchY);
    ASSERT_TRUE (host.pumpUntil ([&] { return ! host.told.writes.empty(); }));
    EXPECT_EQ (host.told.writes.back(), std::make_pair (8u, 1.0f)) << "bypass on";
    EXPECT_TRUE (host.pumpUntil ([&] { return host.pixelAt (ledX, ledY) == ledUnlit; }));

    host.told = {};
    host.click (firstFaderX, firstFaderTopY);
    ASSERT_TRUE (host.pumpUntil ([&] { return ! host.told.writes.empty(); }));
    EXPECT_EQ (host.told.writes.back().first, 0u) << "band100";
    EXPECT_GT (host.told.writes.back().second, 10.0f);
    EXPECT_LE (host.told.writes.back().second, 15.0f);

    // The host hears of the gesture, so that it can record it.
    ASSERT_GE (host.told.touches.size(), 2u);
    EXPECT_EQ (host.told.touches.front(), std::make_pair (0u, true));
    EXPECT_EQ (host.told.touches.back(), std::make_pair (0u, false));
}

TEST (Lv2Window, OpensAndClosesAgainAndAgain)
{
    for (int round = 0; round < 20; ++round)
    {
        WindowHost host (round % 2 == 0 ? std::optional<float>() : std::optional<float> (1.5f));
        ASSERT_TRUE (host.isOpen()) << "round " << round;
        host.setPort ((uint32_t) (round % 9), 3.0f);
        host.pump (round % 4 == 0 ? 100 : 20);
    }
}
