#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>

/*  What a host does before it shows plug-in windows: Xlib made safe for the
    plug-in's threads, and an X error (a window gone first) reported rather
    than ending the run. */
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
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
