// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** The command line of vo3 and of its snapshot helper: what each command
    accepts, and the arguments of one call read strictly against that. */
namespace vo3cli
{
    /** A failure to report on one line, ending the command (or, in a batch, the file). */
    struct Failure
    {
        std::string message;
        int exitCode = 1;
    };

    /** The exception being handled, whatever it is, as one line for the user
        ("out of memory", a Failure's message, ...). Call it in a catch block. */
    std::string describeCurrentException();

    /** Ends a command on the exception being handled: its one line on stderr,
        and the exit code to return. Call it in a catch block. */
    int reportCurrentException();

    /** A mistake in the command line: one line, a pointer to the command's help, exit code 2. */
    Failure usageError (const std::string& command, const std::string& message);

    struct OptionSpec
    {
        std::string name;          // without the leading dashes
        char shortName = 0;        // -x, or 0
        std::string valueName;     // empty for a flag
        std::string help;
    };

    /** What a command does. The table of commands (Help.cpp) says it for
        each, and vo3 does what it says: no command is known anywhere else. */
    enum class Action { render, response, snapshot, preset, help };

    struct CommandSpec
    {
        std::string name;
        Action action;
        std::string synopsis;          // after "vo3 "
        std::string summary;           // one line
        std::string description;       // paragraphs, blank-line separated
        bool takesSettings = false;    // --band100 ... --level, --bypass
        std::vector<OptionSpec> options;
        std::vector<std::string> examples;
    };

    /** The pedal's eight settings (seven bands, then the level) and its bypass. */
    constexpr int numSettings = 8;

    /** Setting k's option name, which is also its parameter ID. */
    const char* settingOption (int k);

    /** Setting k's parameter name, as a host shows it. */
    const char* settingName (int k);

    /** The range every setting takes, as the help and the errors say it: "-15 to +15 dB". */
    std::string settingRange();

    struct Settings
    {
        std::array<std::optional<float>, numSettings> valuesDb;
        bool bypass = false;

        bool any() const;
    };

    /** "800 Hz +15 dB, level -3 dB, bypassed", "flat" when every value is 0 dB. */
    std::string describe (const std::array<float, numSettings>& valuesDb, bool bypassed);

    struct Arguments
    {
        std::string command;
        std::vector<std::string> positional;
        Settings settings;
        std::map<std::string, std::string> options;   // flags hold ""

        bool has (const std::string& name) const { return options.count (name) != 0; }
        std::string get (const std::string& name) const { return has (name) ? options.at (name) : std::string(); }

        /** A decimal number option within [minimum, maximum], or `fallback` when absent. */
        double number (const std::string& name, double fallback, double minimum, double maximum) const;

        /** A whole number option within [minimum, maximum], or `fallback` when absent. */
        int whole (const std::string& name, int fallback, int minimum, int maximum) const;

        /** The option's value, which must be one of `choices`, or `fallback` when absent. */
        std::string choice (const std::string& name, const std::string& fallback, const std::vector<std::string>& choices) const;
    };

    /** Reads `args` (after the command's name) against `command`: --name value,
        --name=value, -x value, flags, "-" as a positional (standard input or
        output), and "--" before positionals that start with a dash. */
    Arguments parse (const CommandSpec& command, const std::vector<std::string>& args);

    /** A plain decimal: optional sign, digits, optional fraction. No
        exponents, hex, infinities or NaN. */
    std::optional<double> parseDecimal (const std::string& text);
}
