// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "command-line/CommandLine.h"
#include "command-line/Help.h"
#include "VstPresetFile.h"
#include "state/StateReader.h"

#include <juce_core/juce_core.h>

#include <string>

/** Presets named on the command line, as vo3 and its snapshot helper read
    them: a factory preset by name, or a file: the plug-in's own saved-state
    block (.preset), or a .vstpreset that a VST3 host saved. */
namespace vo3cli
{
    /** The whole file, or a failure saying why it cannot be had. */
    inline std::string readPresetFile (const std::string& path)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));

        if (! file.existsAsFile())
            throw Failure { path + ": " + (file.isDirectory() ? "is a folder" : "no such preset file") };

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            throw Failure { "cannot read " + path };

        return std::string (bytes.begin(), bytes.end());
    }

    inline bool isVstPreset (const std::string& bytes) { return bytes.compare (0, 4, "VST3") == 0; }

    /** Whether a block is the pedal's own saved state, as the plug-in's own
        strict reader sees it: a plug-in would otherwise ignore it quietly. */
    inline bool isPedalState (const std::string& block)
    {
        const auto saved = vo3::readStateBlock (block.data(), block.size());
        return saved.has_value() && juce::String::fromUTF8 (saved->rootName.c_str()).equalsIgnoreCase ("PARAMS");
    }

    /** The pedal's block in a preset file's bytes, either kind, or a failure
        naming `path`. */
    inline std::string pedalStateIn (const std::string& bytes, const std::string& path)
    {
        const auto block = isVstPreset (bytes) ? componentStateOf (bytes).value_or (std::string()) : bytes;

        if (! isPedalState (block))
            throw Failure { path + " is not a " VO3_PRODUCT_NAME " preset" + (isVstPreset (bytes) ? " (a .vstpreset of another plug-in, or damaged)" : "") };

        return block;
    }

    /** The pedal's block in the preset file `path`, which --preset names when
        it names no factory preset; a failure that says which names it could
        have meant when it names no file either. */
    inline std::string pedalStateInFile (const std::string& path)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
        const auto looksLikeAName = path.find_first_of ("/.") == std::string::npos;

        if (looksLikeAName && ! file.exists())
            throw Failure { "no factory preset or preset file named \"" + path + "\"; the factory presets are "
                            + factoryPresetNames() + " ('vo3 preset list' shows them)" };

        return pedalStateIn (readPresetFile (path), path);
    }
}
