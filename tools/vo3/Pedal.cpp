/*
 * Finds the VO-3 EQ bundle, loads it as a plug-in and moves settings, presets and saved state in
 * and out of it. A caller picks a path with findBundle, tries it with checkBundle and then builds
 * a Pedal, which owns the loaded plug-in. Parameters are found by name and hold 0 to 1, so apply
 * and valuesDb convert from and to decibels with the same range. Audio should follow settle, and
 * settle should follow apply, so that the smoothing has reached the new values. Problems are
 * thrown as Failure.
 */
#include "Pedal.h"
#include "AudioFiles.h"
#include "OutputTarget.h"
#include "Bands.h"
#include "state/StateReader.h"

#include <climits>
#include <unistd.h>

namespace vo3cli
{
    namespace
    {
        juce::File executable()
        {
            // The real file, never a name looked up again in the current folder.
            char path[PATH_MAX];
            // readlink adds no terminating zero, so the length goes along with the text; a failure
            // gives an empty File.
            const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
            return length > 0 ? juce::File (juce::String::fromUTF8 (path, (int) length)) : juce::File();
        }

        juce::File argumentFile (const std::string& path)
        {
            // getChildFile takes an absolute path as it is and resolves a relative one against the
            // current folder.
            return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
        }

        juce::MemoryBlock readPresetFile (const std::string& path)
        {
            const auto file = argumentFile (path);
            juce::MemoryBlock bytes;

            if (! file.existsAsFile())
                throw Failure { path + ": " + (file.isDirectory() ? "is a folder" : "no such preset file") };

            if (! file.loadFileAsData (bytes))
                throw Failure { "cannot read " + path };

            return bytes;
        }
    }

    std::string findBundle (const Arguments& args)
    {
        // A bundle named by the user is the only one considered: a wrong path is an error, not a
        // reason to fall back on an installed copy.
        if (args.has ("plugin"))
        {
            const auto chosen = argumentFile (args.get ("plugin"));

            if (! chosen.isDirectory())
                throw Failure { "no VO-3 EQ bundle at " + chosen.getFullPathName().toStdString() };

            return chosen.getFullPathName().toStdString();
        }

        const auto bundleName = "VO-3 EQ.vst3";
        // The first folder that exists wins, so the order matters. For /usr/bin/vo3 the first
        // candidate is /usr/lib/vst3/VO-3 EQ.vst3, which keeps a program and the bundle installed
        // with it together.
        const juce::File candidates[] = {
            executable().getParentDirectory().getSiblingFile ("lib").getChildFile ("vst3").getChildFile (bundleName),
            juce::File (VO3_DEFAULT_BUNDLE),
            juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (bundleName),
            juce::File ("/usr/lib/vst3").getChildFile (bundleName),
            juce::File ("/usr/local/lib/vst3").getChildFile (bundleName),
        };

        for (const auto& candidate : candidates)
            if (candidate.isDirectory())
                return candidate.getFullPathName().toStdString();

        throw Failure { "no VO-3 EQ bundle found: install it with scripts/build-and-install.sh, or name one with --plugin" };
    }

    void checkBundle (const std::string& bundle)
    {
        if (const auto problem = vo3host::checkBundleLoads (bundle); problem.isNotEmpty())
            throw Failure { problem.toStdString() };
    }

    Pedal::Pedal (const std::string& bundle, double sampleRate, int blockSize, int channels) : rate (sampleRate), block (blockSize)
    {
        juce::String error;
        plugin = vo3host::load (bundle, sampleRate, blockSize, error);

        if (plugin == nullptr)
            throw Failure { error.toStdString() };

        // A channel count other than 1 is treated as stereo, and input and output get the same
        // layout.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! plugin->setBusesLayout (layout))
            throw Failure { "the plug-in refused a " + set.getDescription().toStdString() + " layout" };

        parameter ("Level");   // fails early for a bundle that is not VO-3 EQ
    }

    juce::AudioProcessorParameter& Pedal::parameter (const juce::String& name) const
    {
        // The host adds a "Bypass" of its own: the pedal's is the other one.
        for (auto* candidate : plugin->getParameters())
            if (candidate != plugin->getBypassParameter() && candidate->getName (100) == name)
                return *candidate;

        throw Failure { "the loaded plug-in has no parameter \"" + name.toStdString() + "\": is it VO-3 EQ?" };
    }

    // The preset goes in first, so that settings on the command line override it: a preset with
    // the level at +3 dB and --level -3 ends at -3 dB. Settings not given keep what the preset or
    // the plug-in had.
    void Pedal::apply (const Arguments& args)
    {
        if (args.has ("preset"))
        {
            const auto name = args.get ("preset");
            const auto bytes = readPresetFile (name);
            const auto* start = static_cast<const char*> (bytes.getData());

            // The first four bytes tell a .vstpreset from the plug-in's own state block, whatever
            // the file is called. The size is tested first so that a tiny file is not read past
            // its end.
            if (bytes.getSize() >= 4 && std::memcmp (start, "VST3", 4) == 0)
            {
                if (! vo3host::loadVstPreset (*plugin, bytes))
                    throw Failure { name + " is not a VO-3 EQ preset (a .vstpreset of another plug-in, or damaged)" };
            }
            else
            {
                // Checked by the plug-in's own reader, which would otherwise ignore it quietly.
                const auto saved = vo3::readStateBlock (bytes.getData(), bytes.getSize());

                if (! saved.has_value() || ! juce::String (saved->rootName).equalsIgnoreCase ("PARAMS"))
                    throw Failure { name + " is not a VO-3 EQ preset" };

                vo3host::restoreProcessorState (*plugin, bytes);
            }
        }

        // Over a range of -15 to +15 dB, -3 dB becomes 12 / 30 = 0.4 and 0 dB becomes 0.5.
        for (int k = 0; k < numSettings; ++k)
            if (const auto& db = args.settings.valuesDb[(size_t) k])
                parameter (settingName (k)).setValueNotifyingHost ((*db - vo3::minimumDb) / (vo3::maximumDb - vo3::minimumDb));

        // The option can only switch bypass on; without it, a bypass stored in the preset stands.
        if (args.settings.bypass)
            parameter ("Bypass").setValueNotifyingHost (1.0f);
    }

    void Pedal::settle()
    {
        // A second of silence is a hundred of the smoothing's time constants,
        // far past the point where a float step changes nothing; the filters
        // fed silence hold silence, so the audio that follows starts clean.
        plugin->prepareToPlay (rate, block);
        juce::AudioBuffer<float> silence (plugin->getTotalNumInputChannels(), block);
        juce::MidiBuffer midi;

        // Runs whole blocks until a second is covered: at 48000 Hz and 512 frames that is 94
        // blocks, or 48128 frames. The block size must be above zero, or the loop would not end.
        for (int done = 0; done < (int) rate; done += block)
        {
            // processBlock leaves its output in the same buffer, so it is cleared again before
            // each pass.
            silence.clear();
            plugin->processBlock (silence, midi);
        }
    }

    std::array<float, numSettings> Pedal::valuesDb() const
    {
        std::array<float, numSettings> values {};

        // The inverse of the conversion in apply: 0.4 comes back as -3 dB, give or take float
        // rounding.
        for (int k = 0; k < numSettings; ++k)
            values[(size_t) k] = vo3::minimumDb + (vo3::maximumDb - vo3::minimumDb) * parameter (settingName (k)).getValue();

        return values;
    }

    bool Pedal::bypassed() const { return parameter ("Bypass").getValue() > 0.5f; }

    void Pedal::savePreset (const std::string& file)
    {
        // The extension chooses the format, and apply can read both back.
        const auto block = extensionOf (file) == "vstpreset" ? vo3host::vstPreset (*plugin) : vo3host::processorState (*plugin);

        // Stops before the file is written, so an empty state never replaces an existing preset.
        if (block.isEmpty())
            throw Failure { "the plug-in gave no state to save" };

        writeWholeFile (file, block.getData(), block.getSize());
    }
}
