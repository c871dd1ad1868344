// SPDX-License-Identifier: GPL-3.0-or-later

/*  The CLAP file built for Windows, loaded as a Windows CLAP host loads it
    (LoadLibrary, clap_entry, the factory) and run under Wine: its two
    plug-ins, and the pedal's window through clap.gui, embedded in a window of
    the host's, the host's message loop and timers serving it, and captured
    for the test to hold to the pedal drawn on Linux. Playing is held to the
    Linux build's sound by vo3-clap-render.

    VO3_CAPTURE names the file the window's capture is written to (PPM);
    VO3_TEST_CLAP the file to load, when not the build's.
*/

#include "HostWindow.h"
#include "WindowCapture.h"
#include "clap/ClapHost.h"
#include "Identity.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    const char* clapPath()
    {
        const auto* given = std::getenv ("VO3_TEST_CLAP");
        return given != nullptr ? given : VO3_CLAP_PATH;
    }
}

TEST (ClapOnWindows, TheWindowOpensAt360By400InTheHostsAndDrawsThePedal)
{
    clapHost::Library library (clapPath());
    ASSERT_NE (library.factory, nullptr) << clapPath() << ": " << library.error;
    ASSERT_EQ (library.descriptors().size(), 2u);

    clapHost::Instance instance (library, VO3_CLAP_ID);
    ASSERT_TRUE (instance.ready());
    ASSERT_NE (instance.gui, nullptr);
    EXPECT_TRUE (instance.gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (instance.gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (instance.gui->create (instance.plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_EQ (instance.timers.size(), 1u) << "a timer, asked for as the window was made";

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (instance.gui->get_size (instance.plugin, &width, &height));
    EXPECT_EQ (width, 360u);
    EXPECT_EQ (height, 400u);

    auto* window = vo3test::makeHostWindow ((int) width, (int) height);
    ASSERT_NE (window, nullptr);
    ShowWindow (window, SW_SHOWNORMAL);
    clap_window_t parent { CLAP_WINDOW_API_WIN32, {} };
    parent.win32 = window;
    ASSERT_TRUE (instance.gui->set_parent (instance.plugin, &parent));
    ASSERT_TRUE (instance.gui->show (instance.plugin));
    vo3test::serveMessages (2500, [&] { instance.runTimers(); });

    const auto pixels = vo3test::capture (window, (int) width, (int) height);

    // The pedal, not an empty window: many colours, from the dark face to the lettering.
    EXPECT_GT (vo3test::coloursIn (pixels), 50u);

    if (const auto* path = std::getenv ("VO3_CAPTURE"))
    {
        EXPECT_TRUE (vo3test::writePpm (path, (int) width, (int) height, pixels)) << "cannot write " << path;
    }

    instance.gui->destroy (instance.plugin);
    EXPECT_TRUE (instance.timers.empty());
    DestroyWindow (window);
}
