#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if VO3_TESTS_SHOW_WINDOWS
 #include <X11/Xlib.h>

/*  A console program does not get the X set-up that JUCE gives a full
    application: hosted editors talk to the X server from more than one thread,
    and a plug-in window that goes away first must not end the whole run. */
static int reportXError (Display*, XErrorEvent* event)
{
    static int reported = 0;

    if (++reported <= 3)
        std::fprintf (stderr, "X error %d (request %d) ignored\n", (int) event->error_code, (int) event->request_code);

    return 0;
}
#endif

int main (int argc, char** argv)
{
   #if VO3_TESTS_SHOW_WINDOWS
    XInitThreads();
    XSetErrorHandler (reportXError);

    // Hosts look for plug-ins in the home folder too (~/.vst3, ~/.lv2): an
    // installed copy must not stand in for the one under test.
    char home[] = "/tmp/vo3-test-home-XXXXXX";

    if (mkdtemp (home) != nullptr)
        setenv ("HOME", home, 1);
   #endif

    // Parameters, value trees and editors expect JUCE's message manager to exist.
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

   #if VO3_TESTS_SHOW_WINDOWS
    juce::File (juce::String (home)).deleteRecursively();
   #endif

    return result;
}
