/*  vo3 snapshot: draws the pedal's own editor, at the given settings, into a
    PNG with JUCE's software renderer. No display is needed.
*/

#include "editor/PluginEditor.h"
#include "vo3/Options.h"

#include <iostream>

using vo3cli::Failure;

namespace
{
    int snapshot (const vo3cli::Arguments& args)
    {
        if (! args.has ("png") || ! args.positional.isEmpty())
            throw Failure { "usage: vo3 snapshot --png FILE [settings] [--preset FILE] [--scale S]", 2 };

        const auto scale = (float) args.number ("scale", 1.0, 0.5, 4.0);
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        Vo3Processor processor;

        if (args.has ("preset"))
        {
            const auto block = vo3cli::readPreset (cwd.getChildFile (args.get ("preset")));
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        for (int k = 0; k < vo3cli::numSettings; ++k)
            if (const auto& db = args.settings.valuesDb[(size_t) k])
                if (auto* parameter = processor.apvts.getParameter (vo3cli::settingOption (k)))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (*db));

        if (args.settings.bypass)
            processor.apvts.getParameter ("bypass")->setValueNotifyingHost (1.0f);

        Vo3Editor editor (processor);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        vo3cli::writeAtomically (cwd.getChildFile (args.get ("png")), png.getData(), png.getDataSize());
        return 0;
    }
}

int main (int argc, char* argv[])
{
    try
    {
        juce::ScopedJuceInitialiser_GUI juceRuntime;
        juce::StringArray args;

        for (int i = 1; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));

        return snapshot (vo3cli::parse (args, { "png", "preset", "scale", "plugin" }));
    }
    catch (const Failure& failure)
    {
        std::cerr << "vo3: " << failure.message << std::endl;
        return failure.exitCode;
    }
}
