#pragma once

#include "Bands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <optional>

/** The command line shared by every vo3 command: positional arguments, the
    nine settings of the pedal, and the options a command accepts. */
namespace vo3cli
{
    /** A failure to report on one line, ending the command. */
    struct Failure
    {
        juce::String message;
        int exitCode = 1;
    };

    constexpr int numSettings = vo3::numBands + 1;   // seven bands, then the level
    constexpr float minimumDb = vo3::minimumDb, maximumDb = vo3::maximumDb;

    /** Setting k's option name, which is also its parameter ID. */
    inline const char* settingOption (int k) { return k < vo3::numBands ? vo3::bands[(size_t) k].id : "level"; }

    /** Setting k's parameter name, as a host shows it. */
    inline const char* settingName (int k) { return k < vo3::numBands ? vo3::bands[(size_t) k].name : "Level"; }

    struct Settings
    {
        std::array<std::optional<float>, numSettings> valuesDb;
        bool bypass = false;

        /** "800 Hz +15 dB, level -3 dB, bypassed", or "flat" when nothing is set. */
        juce::String describe() const
        {
            juce::StringArray parts;

            for (int k = 0; k < numSettings; ++k)
                if (valuesDb[(size_t) k].has_value())
                    parts.add ((k < vo3::numBands ? juce::String (settingName (k)) : juce::String ("level")) + " "
                               + (*valuesDb[(size_t) k] > 0.0f ? "+" : "") + juce::String (*valuesDb[(size_t) k], 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") + " dB");

            if (bypass)
                parts.add ("bypassed");

            return parts.isEmpty() ? juce::String ("flat") : parts.joinIntoString (", ");
        }
    };

    struct Arguments
    {
        juce::StringArray positional;
        Settings settings;
        std::map<juce::String, juce::String> options;

        bool has (const juce::String& name) const { return options.count (name) != 0; }
        juce::String get (const juce::String& name) const { return has (name) ? options.at (name) : juce::String(); }

        double number (const juce::String& name, double fallback, double minimum, double maximum) const
        {
            if (! has (name))
                return fallback;

            const auto text = get (name);
            char* end = nullptr;
            const auto value = std::strtod (text.toRawUTF8(), &end);

            if (text.isEmpty() || *end != 0 || ! std::isfinite (value))
                throw Failure { "--" + name + " takes a number, not \"" + text + "\"", 2 };

            if (value < minimum || value > maximum)
                throw Failure { "--" + name + " " + text + " is outside the range " + juce::String (minimum) + " to " + juce::String (maximum), 2 };

            return value;
        }
    };

    /** Reads `args` (without the program and command names). `valueOptions`
        lists the command's own options that take a value; the settings and
        --bypass are always accepted. */
    inline Arguments parse (const juce::StringArray& args, const juce::StringArray& valueOptions)
    {
        Arguments parsed;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            if (! arg.startsWith ("--"))
            {
                parsed.positional.add (arg);
                continue;
            }

            const auto name = arg.substring (2);

            if (name == "bypass")
            {
                parsed.settings.bypass = true;
                continue;
            }

            int setting = -1;

            for (int k = 0; k < numSettings; ++k)
                if (name == settingOption (k))
                    setting = k;

            if (setting < 0 && ! valueOptions.contains (name))
                throw Failure { "unknown option " + arg + " (see vo3 help)", 2 };

            if (i + 1 >= args.size())
                throw Failure { arg + " needs a value", 2 };

            const auto value = args[++i];

            if (setting < 0)
            {
                parsed.options[name] = value;
                continue;
            }

            char* end = nullptr;
            const auto db = std::strtof (value.toRawUTF8(), &end);

            if (value.isEmpty() || *end != 0 || ! std::isfinite (db))
                throw Failure { arg + " takes a gain in dB, not \"" + value + "\"", 2 };

            if (db < minimumDb || db > maximumDb)
                throw Failure { arg + " " + value + " dB is outside the range -15 to +15 dB", 2 };

            parsed.settings.valuesDb[(size_t) setting] = db;
        }

        return parsed;
    }

    /** The plug-in's own saved-state block from a preset file, checked to be
        one before anything is done with it. */
    inline juce::MemoryBlock readPreset (const juce::File& file)
    {
        juce::MemoryBlock block;

        if (! file.existsAsFile())
            throw Failure { file.getFullPathName() + ": no such preset file" };

        if (! file.loadFileAsData (block))
            throw Failure { "cannot read " + file.getFullPathName() };

        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (xml == nullptr || ! xml->hasTagName ("PARAMS"))
            throw Failure { file.getFullPathName() + " is not a VO-3 EQ preset" };

        return block;
    }

    /** Writes through a temporary file beside the target, moved into place
        only once complete, so a failure never leaves a partial file behind. */
    class AtomicFile
    {
    public:
        explicit AtomicFile (const juce::File& target)
            : destination (target),
              temporary (target.getSiblingFile ("." + target.getFileName() + ".partial-" + juce::String (juce::Random::getSystemRandom().nextInt64())))
        {
            if (! target.getParentDirectory().isDirectory())
                throw Failure { "cannot write " + target.getFullPathName() + ": no such folder" };
        }

        ~AtomicFile() { temporary.deleteFile(); }

        const juce::File& file() const { return temporary; }

        void commit()
        {
            if (! temporary.moveFileTo (destination))
                throw Failure { "cannot write " + destination.getFullPathName() };
        }

    private:
        juce::File destination, temporary;
    };

    inline void writeAtomically (const juce::File& target, const void* data, size_t size)
    {
        AtomicFile output (target);

        if (! output.file().replaceWithData (data, size))
            throw Failure { "cannot write " + target.getFullPathName() };

        output.commit();
    }
}
