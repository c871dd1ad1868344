// SPDX-License-Identifier: GPL-3.0-or-later

// The main of the test programs that show plug-in windows without JUCE.

#include <gtest/gtest.h>

#include "helpers/XDisplay.h"   // after GoogleTest: Xlib's macros (None, Bool) break its headers

int main (int argc, char** argv)
{
    xDisplay::prepareForPlugInWindows();
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
