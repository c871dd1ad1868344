// SPDX-License-Identifier: GPL-3.0-or-later

/*  vo3 snapshot: draws the pedal's own editor, at the given settings, into a
    PNG with JUCE's software renderer. No display is needed.
*/

#include "editor/PluginEditor.h"
#include "command-line/Help.h"
#include "files/OutputTarget.h"
#include "files/PresetFiles.h"
#include "files/TemporaryFiles.h"

#include <csignal>

using namespace vo3cli;

namespace
{
    // Draws the plug-in's editor into a PNG, using a processor made directly in this process
    // instead of a loaded bundle. main prepares signals and JUCE, then passes the parsed arguments
    // to snapshot(), which applies the preset, the named settings and bypass in that order, so the
    // later ones win. The editor is made only after that and rendered off screen.
    void setValueDb (Vo3Processor& processor, int setting, float db)
    {
        // A setting whose option matches no parameter ID is passed over.
        if (auto* parameter = processor.apvts.getParameter (settingOption (setting)))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (db));
    }

    void applyPreset (Vo3Processor& processor, const std::string& name)
    {
        if (const auto* factory = vo3::findFactoryPreset (name))
        {
            for (int k = 0; k < numSettings; ++k)
                setValueDb (processor, k, factory->parameterValue (k));

            return;
        }

        // Throws before the processor is changed when the file holds no pedal state.
        const auto block = pedalStateInFile (name);
        processor.setStateInformation (block.data(), (int) block.size());
    }

    int snapshot (const Arguments& args)
    {
        if (! args.has ("png") || ! args.positional.empty())
            throw usageError ("snapshot", "snapshot takes --png FILE and no other files");

        // "-" is standard output and needs no ending; "EQ.PNG" passes because case is ignored.
        if (args.get ("png") != "-" && juce::File (args.get ("png")).getFileExtension().toLowerCase() != ".png")
            throw usageError ("snapshot", "--png writes PNG: give the file a .png name");

        const auto scale = (float) args.number ("scale", 1.0, 0.5, 4.0);
        Vo3Processor processor;

        if (args.has ("preset"))
            applyPreset (processor, args.get ("preset"));

        for (int k = 0; k < numSettings; ++k)
            if (const auto& db = args.settings.valuesDb[(size_t) k])
                setValueDb (processor, k, *db);

        if (args.settings.bypass)
            processor.apvts.getParameter (vo3::bypassId)->setValueNotifyingHost (1.0f);

        Vo3Editor editor (processor);
        // The scale multiplies the pixels: a 600 by 200 editor at 2 gives 1200 by 400.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

        // Encoded in memory first, so the output is opened only once the picture is finished.
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        writeWholeFile (args.get ("png"), png.getData(), png.getDataSize());
        return 0;
    }
}

int main (int argc, char* argv[])
{
    // Has to precede JUCE: threads inherit the signal mask of the thread that starts them.
    takeOverInterruptions();
    // Writing to a closed pipe then returns an error instead of ending the process.
    std::signal (SIGPIPE, SIG_IGN);

    try
    {
        // Outlives the processor and editor, which exist only inside snapshot().
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        return snapshot (parse (*findCommand ("snapshot"), std::vector<std::string> (argv + 1, argv + argc)));
    }
    catch (...)
    {
        return reportCurrentException();
    }
}
