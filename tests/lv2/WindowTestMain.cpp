#include <gtest/gtest.h>

#include <suil/suil.h>

#include <X11/Xlib.h>

#include <cstdio>

/*  What an LV2 host does before it shows plug-in windows: suil set up, Xlib
    made safe for the UI's threads, and an X error reported rather than ending
    the run. */
static int reportXError (Display*, XErrorEvent* event)
{
    static int reported = 0;

    if (++reported <= 3)
        std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);

    return 0;
}

int main (int argc, char** argv)
{
    XInitThreads();
    XSetErrorHandler (reportXError);
    suil_init (&argc, &argv, SUIL_ARG_NONE);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
