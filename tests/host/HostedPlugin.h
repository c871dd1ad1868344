#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

/** Loads the built bundle the way a DAW does: through the VST3 module's entry
    points, its factory, component and edit controller. */
namespace hostedPlugin
{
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
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath());

        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in in " << bundlePath() << ", found " << found.size();
            return {};
        }

        return *found[0];
    }

    inline std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int blockSize = 512)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), rate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not load " << bundlePath() << ": " << error;

        return instance;
    }

    inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        ADD_FAILURE() << "no parameter named " << name;
        return nullptr;
    }
}
