// SPDX-License-Identifier: GPL-3.0-or-later

/*  vo3 preset: list the factory presets; show, make and convert presets. */

#include "Commands.h"
#include "command-line/Help.h"
#include "pedal/Pedal.h"

#include <cstdio>
#include <iomanip>
#include <iostream>

namespace vo3cli
{
    // Mistakes in the arguments are caught before a bundle is looked for, and list needs no
    // plug-in at all.
    int preset (const Arguments& args)
    {
        const auto action = args.positional.empty() ? std::string() : args.positional[0];

        if (action == "list")
        {
            if (args.positional.size() != 1 || args.has ("preset") || args.has ("plugin") || args.settings.any())
                throw usageError ("preset", "preset list takes nothing more");

            std::cout << factoryPresetList();
            return 0;
        }

        // A missing action is an empty string and ends up here too.
        if ((action != "show" && action != "save") || args.positional.size() != 2)
            throw usageError ("preset", "preset takes list, show PRESET or save FILE");

        const auto file = args.positional[1];

        if (action == "show" && (args.has ("preset") || args.settings.any()))
            throw usageError ("preset", "preset show takes only the preset to show");

        const auto bundle = findBundle (args);
        checkBundle (bundle);
        // Declared before the pedal so that it is destroyed after it: the plug-in needs JUCE
        // running for as long as it lives.
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        Pedal pedal (bundle, 48000.0, 512, 2);

        if (action == "save")
        {
            // With neither a preset nor settings, this saves the plug-in's state as it was loaded.
            pedal.apply (args);
            pedal.savePreset (file);
            return 0;
        }

        // The file to show is passed off as --preset in a copy, so apply loads and checks it as it
        // would for the other commands.
        auto shown = args;
        shown.options["preset"] = file;
        pedal.apply (shown);

        const auto values = pedal.valuesDb();

        // showpos is undone on each row because the stream keeps it, and later numbers would carry
        // a plus sign.
        for (int k = 0; k < numSettings; ++k)
            std::cout << std::left << std::setw (8) << settingName (k) << std::right << std::showpos << std::fixed
                      << std::setprecision (2) << std::setw (7) << values[(size_t) k] << std::noshowpos << " dB\n";

        std::cout << std::left << std::setw (8) << vo3::bypassName << std::right << std::setw (7) << (pedal.bypassed() ? "on" : "off") << "\n";
        return 0;
    }
}
