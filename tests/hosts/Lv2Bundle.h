// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Identity.h"
#include "hosting/PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** The LV2 bundle under test, found by hosts as they find any: by URI, in the
    folder LV2_PATH names. */
namespace lv2Bundle
{
    inline const char* const stereoUri = VO3_LV2_URI;
    inline const char* const monoUri = VO3_LV2_URI "#mono";

    /** The bundle this build made, unless the run names another. */
    inline juce::File bundle()
    {
        return juce::File (std::getenv ("VO3_TEST_LV2_BUNDLE") != nullptr ? std::getenv ("VO3_TEST_LV2_BUNDLE") : VO3_LV2_BUNDLE_PATH);
    }

    inline std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri, double rate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = vo3host::loadLv2 (bundle().getParentDirectory(), uri, rate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << error;

        return instance;
    }
}
