// SPDX-License-Identifier: GPL-3.0-or-later

/*  Writes a .vstpreset of each factory preset, as a VST3 host saves it: the
    built plug-in is loaded through its VST3 entry points, set as the table
    says, and its own state is saved. So each file holds exactly what the
    plug-in saves for those values, and saves back the same once loaded.

        vo3-factory-vstpresets BUNDLE FOLDER

    The build runs it; FOLDER gets "<name>.vstpreset" for every preset.
*/

#include "FactoryPresets.h"
#include "pedal/Pedal.h"
#include "files/OutputTarget.h"

#include <cstdlib>
#include <iostream>

using namespace vo3cli;

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: vo3-factory-vstpresets BUNDLE FOLDER\n";
        return 2;
    }

    // No window is ever opened here: a display the build machine happens to
    // have (or not) must make no difference to what is written.
    setenv ("DISPLAY", ":none", 1);

    try
    {
        const std::string bundle = argv[1], folder = argv[2];
        checkBundle (bundle);
        const juce::ScopedJuceInitialiser_GUI juceRuntime;

        for (const auto& preset : vo3::factoryPresets)
        {
            Arguments args;
            args.options["preset"] = preset.name;

            Pedal pedal (bundle, 48000.0, 512, 2);
            pedal.apply (args);
            pedal.savePreset (folder + "/" + preset.name + ".vstpreset");
        }

        return 0;
    }
    catch (...)
    {
        return reportCurrentException();
    }
}
