// SPDX-License-Identifier: GPL-3.0-or-later

#include "Pedal.h"
#include "Parameters.h"
#include "Identity.h"
#include "files/OutputTarget.h"
#include "files/Paths.h"
#include "files/PresetFiles.h"

namespace vo3cli
{
    // Picks a plug-in bundle and drives one loaded instance of it with the command line's
    // settings. findBundle chooses the path and checkBundle tries it in a child process, before
    // the constructor loads it into this one. After that apply() sets the values, and prepare()
    // has to come before settle() and process(), which both end in the plug-in's processBlock.
    // Values are in dB for callers but 0 to 1 in the plug-in's parameters. What goes wrong here is
    // thrown as a Failure.
    std::string findBundle (const Arguments& args)
    {
        if (args.has ("plugin"))
        {
            const auto chosen = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (args.get ("plugin").c_str()));

            if (! chosen.isDirectory())
                throw Failure { "no " VO3_PRODUCT_NAME " bundle at " + chosen.getFullPathName().toStdString() };

            return chosen.getFullPathName().toStdString();
        }

        // The bundle this build made is for the vo3 this build made: a copy
        // installed elsewhere keeps that path compiled in, and must never load
        // from a build folder that happens to be there still.
        const auto bundleName = VO3_PRODUCT_NAME ".vst3";
        const auto program = executablePath();
        // The first existing folder wins, so the order is the priority. A program at
        // /opt/vo3/bin/vo3 looks in /opt/vo3/lib/vst3 first. An empty File takes the build's place
        // when another copy is running, and the loop below skips it.
        const juce::File candidates[] = {
            juce::File (program).getParentDirectory().getSiblingFile ("lib").getChildFile ("vst3").getChildFile (bundleName),
            program == VO3_BUILT_TOOL ? juce::File (VO3_DEFAULT_BUNDLE) : juce::File(),
            juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (bundleName),
            juce::File ("/usr/lib/vst3").getChildFile (bundleName),
            juce::File ("/usr/local/lib/vst3").getChildFile (bundleName),
        };

        for (const auto& candidate : candidates)
            if (candidate != juce::File() && candidate.isDirectory())
                return candidate.getFullPathName().toStdString();

        throw Failure { "no " VO3_PRODUCT_NAME " bundle found: install it with scripts/build-and-install.sh, or name one with --plugin" };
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

        // Any count other than 1 means stereo. The layout is set here because JUCE expects it to
        // be fixed before prepareToPlay.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! plugin->setBusesLayout (layout))
            throw Failure { "the plug-in refused a " + set.getDescription().toStdString() + " layout" };

        parameter (vo3::levelName);   // fails early for a bundle that is not VO-3 EQ
    }

    Pedal::~Pedal()
    {
        // An instance that was only set up and saved was never activated, so it has nothing to
        // release.
        if (prepared)
            plugin->releaseResources();
    }

    // Matches the whole name, case included, and throws when nothing fits, so callers use the
    // reference without a null check.
    juce::AudioProcessorParameter& Pedal::parameter (const juce::String& name) const
    {
        // The host adds a "Bypass" of its own: the pedal's is the other one.
        for (auto* candidate : plugin->getParameters())
            if (candidate != plugin->getBypassParameter() && candidate->getName (100) == name)
                return *candidate;

        throw Failure { "the loaded plug-in has no parameter \"" + name.toStdString() + "\": is it " VO3_PRODUCT_NAME "?" };
    }

    // The order decides who wins: a preset that puts a setting at 3 dB, with -2 given on the
    // command line, ends at -2. Settings not named keep the preset's value, or the instance's
    // current one without a preset.
    void Pedal::apply (const Arguments& args)
    {
        if (args.has ("preset"))
        {
            const auto name = args.get ("preset");

            if (const auto* factory = vo3::findFactoryPreset (name))
            {
                // As a host sets them: the very values a factory .vstpreset restores.
                for (int k = 0; k < numSettings; ++k)
                    setValueDb (k, factory->parameterValue (k));

                // A factory preset carries setting values only, so bypass is switched off
                // explicitly; the command line can still turn it on below.
                parameter (vo3::bypassName).setValueNotifyingHost (0.0f);
            }
            else
            {
                // Throws for an unusable file before the plug-in's state is touched.
                const auto block = pedalStateInFile (name);
                vo3host::restoreProcessorState (*plugin, juce::MemoryBlock (block.data(), block.size()));
            }
        }

        for (int k = 0; k < numSettings; ++k)
            if (const auto& db = args.settings.valuesDb[(size_t) k])
                setValueDb (k, *db);

        // Only ever switches bypass on: without the option, a bypass saved in a preset file stays.
        if (args.settings.bypass)
            parameter (vo3::bypassName).setValueNotifyingHost (1.0f);
    }

    // Maps dB linearly onto 0 to 1: in a range of -12 to 12, 3 dB would become 15 / 24 = 0.625.
    // Nothing here clamps, so `db` must already lie within the range.
    void Pedal::setValueDb (int setting, float db)
    {
        parameter (settingName (setting)).setValueNotifyingHost ((db - vo3::minimumDb) / (vo3::maximumDb - vo3::minimumDb));
    }

    void Pedal::prepare()
    {
        plugin->prepareToPlay (rate, block);
        prepared = true;
    }

    void Pedal::settle()
    {
        // A second of silence is a hundred of the smoothing's time constants,
        // far past the point where a float step changes nothing; the filters
        // fed silence hold silence, so the audio that follows starts clean.
        juce::AudioBuffer<float> silence (plugin->getTotalNumInputChannels(), block);

        // Counts samples in whole blocks, so the last may run past the second: at 48000 and 512 it
        // takes 94 blocks, 48128 samples.
        for (int done = 0; done < (int) rate; done += block)
        {
            // processBlock writes its output over its input, so the buffer has to be silenced
            // again for each round.
            silence.clear();
            process (silence);
        }
    }

    void Pedal::process (juce::AudioBuffer<float>& buffer)
    {
        plugin->processBlock (buffer, midi);
    }

    std::array<float, numSettings> Pedal::valuesDb() const
    {
        std::array<float, numSettings> values {};

        // The inverse of setValueDb, read from the plug-in itself, so it also shows what a preset
        // file set.
        for (int k = 0; k < numSettings; ++k)
            values[(size_t) k] = vo3::minimumDb + (vo3::maximumDb - vo3::minimumDb) * parameter (settingName (k)).getValue();

        return values;
    }

    bool Pedal::bypassed() const { return parameter (vo3::bypassName).getValue() > 0.5f; }

    std::unique_ptr<OutputTarget> Pedal::writePresetBeside (const std::string& file)
    {
        // extensionOf lowers the case, so "EQ.VSTPRESET" also gets the host's format; any other
        // ending gets the plug-in's bare block.
        const auto state = extensionOf (file) == "vstpreset" ? vo3host::vstPreset (*plugin) : vo3host::processorState (*plugin);

        // Checked before writeBeside, so an empty state creates no file.
        if (state.isEmpty())
            throw Failure { "the plug-in gave no state to save" };

        return writeBeside (file, state.getData(), state.getSize());
    }
}
