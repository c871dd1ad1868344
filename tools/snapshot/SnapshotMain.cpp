/*  vo3 snapshot: draws the pedal's own editor, at the given settings, into a
    PNG with JUCE's software renderer. No display is needed.
*/

#include "editor/PluginEditor.h"
#include "vo3/Help.h"
#include "vo3/OutputTarget.h"
#include "vo3/VstPresetFile.h"

#include "state/StateReader.h"

#include <csignal>
#include <iostream>

using namespace vo3cli;

namespace
{
    void applyPreset (Vo3Processor& processor, const std::string& path)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
        juce::MemoryBlock bytes;

        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            throw Failure { path + ": no such preset file" };

        std::string block (static_cast<const char*> (bytes.getData()), bytes.getSize());

        if (block.compare (0, 4, "VST3") == 0)
        {
            const auto component = componentStateOf (block);

            if (! component.has_value())
                throw Failure { path + " is not a VO-3 EQ preset" };

            block = *component;
        }

        const auto saved = vo3::readStateBlock (block.data(), block.size());

        if (! saved.has_value() || ! juce::String (saved->rootName).equalsIgnoreCase ("PARAMS"))
            throw Failure { path + " is not a VO-3 EQ preset" };

        processor.setStateInformation (block.data(), (int) block.size());
    }

    int snapshot (const Arguments& args)
    {
        if (! args.has ("png") || ! args.positional.empty())
            throw usageError ("snapshot", "snapshot takes --png FILE and no other files");

        if (args.get ("png") != "-" && juce::File (args.get ("png")).getFileExtension().toLowerCase() != ".png")
            throw usageError ("snapshot", "--png writes PNG: give the file a .png name");

        const auto scale = (float) args.number ("scale", 1.0, 0.5, 4.0);
        Vo3Processor processor;

        if (args.has ("preset"))
            applyPreset (processor, args.get ("preset"));

        for (int k = 0; k < numSettings; ++k)
            if (const auto& db = args.settings.valuesDb[(size_t) k])
                if (auto* parameter = processor.apvts.getParameter (settingOption (k)))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (*db));

        if (args.settings.bypass)
            processor.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);

        Vo3Editor editor (processor);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        writeWholeFile (args.get ("png"), png.getData(), png.getDataSize());
        return 0;
    }
}

int main (int argc, char* argv[])
{
    std::signal (SIGPIPE, SIG_IGN);
    removeTemporaryFilesWhenInterrupted();

    try
    {
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        return snapshot (parse (*findCommand ("snapshot"), std::vector<std::string> (argv + 1, argv + argc)));
    }
    catch (const Failure& failure)
    {
        std::cerr << "vo3: " << failure.message << std::endl;
        return failure.exitCode;
    }
}
