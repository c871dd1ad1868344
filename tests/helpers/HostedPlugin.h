// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "hosting/PluginHost.h"
#include "helpers/AudioHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

/** Loads the built bundle the way a DAW does: through the VST3 module's entry
    points, its factory, component and edit controller. */
namespace hostedPlugin
{
    using namespace audioHelpers;

    /** The bundle under test: the one this build made, unless the run names another. */
    inline juce::String bundlePath()
    {
        if (auto* other = std::getenv ("VO3_TEST_BUNDLE"))
            return other;

        return VO3_BUNDLE_PATH;
    }

    inline juce::File bundleBinary()
    {
        return juce::File (bundlePath()).getChildFile ("Contents/x86_64-linux/VO-3 EQ.so");
    }

    inline juce::PluginDescription describe()
    {
        juce::PluginDescription description;
        juce::String error;

        if (! vo3host::describe (bundlePath(), description, error))
            ADD_FAILURE() << error;

        return description;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = vo3host::load (bundlePath(), rate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not load " << bundlePath() << ": " << error;

        return instance;
    }

    inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        auto* parameter = vo3host::parameterNamed (instance, name);

        if (parameter == nullptr)
            ADD_FAILURE() << "no parameter named " << name;

        return parameter;
    }
}
