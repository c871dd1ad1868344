// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

/** What a program that shows plug-in windows does with Xlib, as a host does. */
namespace xDisplay
{
    /** Xlib made safe for the plug-ins' threads, and an X error (a window that
        went away first) reported rather than ending the run. Call it first. */
    inline void prepareForPlugInWindows()
    {
        XInitThreads();
        XSetErrorHandler ([] (Display*, XErrorEvent* event)
        {
            static int reported = 0;

            if (++reported <= 3)
                std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);

            return 0;
        });
    }

    /** A connection to the X server. A server that has just closed other
        connections may turn a new one away for a moment (EAGAIN): ask again. */
    inline Display* open()
    {
        for (int attempt = 0; attempt < 500; ++attempt)
        {
            if (auto* display = XOpenDisplay (nullptr))
                return display;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return nullptr;
    }

    /** Takes every X event waiting, as a host's loop does besides its own work. */
    inline void takePendingEvents (Display* display)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
    }

    /** Whether `condition` comes true while `pump` runs a host's loop for a
        moment at a time (20 ms), within `timeoutMs`. */
    template <typename Condition, typename Pump>
    bool pumpUntil (Condition&& condition, Pump&& pump, int timeoutMs = 10000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (condition())
                return true;

            pump();
        }

        return condition();
    }

    /** A real drag with the first button, from a point straight up or down
        by `distance` pixels (up when negative), a few pixels at a time, with
        time between its steps for the window to take each one in. */
    template <typename Pump>
    void dragVertically (Display* display, int screenX, int screenY, int distance, Pump&& pump)
    {
        XTestFakeMotionEvent (display, DefaultScreen (display), screenX, screenY, CurrentTime);
        XFlush (display);
        pump();
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XFlush (display);
        pump();

        for (int moved = 0; moved != distance;)
        {
            moved += distance > 0 ? std::min (4, distance - moved) : std::max (-4, distance - moved);
            XTestFakeMotionEvent (display, DefaultScreen (display), screenX, screenY + moved, CurrentTime);
            XFlush (display);
            pump();
        }

        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pump();
    }

    /** A real click of the first button at a point of the screen. */
    template <typename Pump>
    void click (Display* display, int screenX, int screenY, Pump&& pump)
    {
        dragVertically (display, screenX, screenY, 0, pump);
    }
}
