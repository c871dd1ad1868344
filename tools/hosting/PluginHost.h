// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Loads the built VO-3 EQ bundle the way a DAW does, through the VST3
    module's entry points, its factory, component and edit controller, and
    reaches the plug-in's own saved-state block inside what the host saves. */
namespace vo3host
{
    /** The plug-in's shared library inside a bundle, or an empty path. */
    juce::File bundleBinary (const juce::String& bundlePath);

    /** Opens the bundle's library in a child process first: a damaged one can
        crash the process that loads it. Empty when it loads; else why not.
        Call it before anything starts threads (JUCE included). */
    juce::String checkBundleLoads (const juce::String& bundlePath);

    /** The single plug-in in the bundle at `bundlePath`; false, with the
        reason in `error`, when there is none. */
    bool describe (const juce::String& bundlePath, juce::PluginDescription& description, juce::String& error);

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundlePath, double sampleRate,
                                                     int blockSize, juce::String& error);

    /** The LV2 plug-in with this URI, loaded through JUCE's LV2 hosting (lilv,
        as Ardour, jalv and Carla host LV2) from the bundles in `folder`. */
    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& folder, const juce::String& uri, double sampleRate,
                                                        int blockSize, juce::String& error);

    /** The plug-in's parameter with this name, or null. */
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance&, const juce::String& name);

    /** The plug-in's own saved-state block, as a project stores it for the
        processor (header, XML and terminating zero), without the host's
        wrapper or the client's trailer. Empty when it cannot be found. */
    juce::MemoryBlock processorState (juce::AudioPluginInstance&);

    /** Restores a block of the plug-in's own, as if the host reopened a project
        that held it. */
    void restoreProcessorState (juce::AudioPluginInstance&, const juce::MemoryBlock& processorBlock);

    /** Replaces the plug-in's own block inside a state the host saved, keeping
        the host's wrapper and the client's trailer as they are. */
    juce::MemoryBlock withProcessorState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& processorBlock);

    /** The instance's settings as a .vstpreset file, as VST3 hosts save them. */
    juce::MemoryBlock vstPreset (juce::AudioPluginInstance&);

    /** Loads a .vstpreset; false when it is not one, or is another plug-in's. */
    bool loadVstPreset (juce::AudioPluginInstance&, const juce::MemoryBlock& preset);
}
