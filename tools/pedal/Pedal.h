// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "command-line/CommandLine.h"
#include "files/OutputTarget.h"
#include "hosting/PluginHost.h"

#include <array>

/** The VO-3 EQ plug-in as vo3 uses it: found, checked, loaded through its
    VST3 entry points, set up from presets and the command line, settled. */
namespace vo3cli
{
    /** The bundle to load: --plugin, else the one installed beside this vo3,
        the one this build made, ~/.vst3, then the system's. */
    std::string findBundle (const Arguments&);

    /** Fails when the bundle's library cannot even be opened safely. Call it
        before JUCE starts its threads. */
    void checkBundle (const std::string& bundle);

    /** One instance of the plug-in. Made, set up, prepared and released on
        the thread that runs JUCE (the message thread); its audio may run on
        another, as a host's audio thread would run it. */
    class Pedal
    {
    public:
        Pedal (const std::string& bundle, double sampleRate, int blockSize, int channels);
        ~Pedal();

        /** A preset first (a factory preset by name, else a file: the
            plug-in's own .preset or a .vstpreset, told by content), then the
            settings the command line names. */
        void apply (const Arguments&);

        /** Activates the plug-in for its rate and block size. */
        void prepare();

        /** Runs silence until every smoothed value is at rest, so that audio
            that follows meets the settings from its first sample. */
        void settle();

        void process (juce::AudioBuffer<float>&);

        std::array<float, numSettings> valuesDb() const;
        bool bypassed() const;

        /** A .vstpreset if the name ends so, else the plug-in's own preset,
            written beside `file`: its commit() moves it into place. */
        std::unique_ptr<OutputTarget> writePresetBeside (const std::string& file);

        /** The same, moved into place at once. */
        void savePreset (const std::string& file) { writePresetBeside (file)->commit(); }

    private:
        juce::AudioProcessorParameter& parameter (const juce::String& name) const;
        void setValueDb (int setting, float db);

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        double rate;
        int block;
        bool prepared = false;
        juce::MidiBuffer midi;
    };
}
