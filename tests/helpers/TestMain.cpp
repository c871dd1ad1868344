// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#if VO3_TESTS_SHOW_WINDOWS
 // A console program does not get the X set-up that JUCE gives a full application.
 #include "helpers/XDisplay.h"
#endif

int main (int argc, char** argv)
{
   #if VO3_TESTS_SHOW_WINDOWS
    xDisplay::prepareForPlugInWindows();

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
