// SPDX-License-Identifier: GPL-3.0-or-later

#include "CommandLine.h"
#include "Parameters.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <new>
#include <sstream>

namespace vo3cli
{
    // Rethrows the exception being handled to learn its type, so it may only be called while a
    // catch block is active; with no exception in flight, a bare throw ends the program. The order
    // of the handlers matters: std::bad_alloc derives from std::exception and has to be caught
    // before it to get its own wording.
    std::string describeCurrentException()
    {
        try
        {
            throw;
        }
        catch (const Failure& failure)   { return failure.message; }
        catch (const std::bad_alloc&)    { return "out of memory"; }
        catch (const std::exception& e)  { return std::string ("internal error: ") + e.what(); }
        catch (...)                      { return "internal error"; }
    }

    int reportCurrentException()
    {
        // The rethrow inside describeCurrentException has been dealt with by the time it returns,
        // but the caller's exception is still the current one, so it can be thrown a second time
        // below to pick the exit code.
        std::cerr << "vo3: " << describeCurrentException() << std::endl;

        try
        {
            throw;
        }
        catch (const Failure& failure) { return failure.exitCode; }
        catch (...)                    { return 1; }
    }

    // Builds the Failure and returns it; the caller has to throw it. An empty command points to
    // the general help. Exit code 2 sets usage errors apart from the 1 given to unexpected
    // exceptions.
    Failure usageError (const std::string& command, const std::string& message)
    {
        const auto help = command.empty() ? std::string ("vo3 --help") : "vo3 help " + command;
        return { message + " (see '" + help + "')", 2 };
    }

    // k is not checked. The same index is used for Settings::valuesDb, so the settings have to be
    // the first numSettings entries of vo3::parameters, in that order.
    const char* settingOption (int k) { return vo3::parameters[(size_t) k].id; }
    const char* settingName (int k) { return vo3::parameters[(size_t) k].name; }

    std::string settingRange()
    {
        std::ostringstream range;
        const auto& gain = vo3::parameters[0];
        // showpos is switched on after the minimum is written, so it puts a plus sign on the
        // maximum only. The first parameter's limits stand for every setting.
        range << gain.minimum << " to " << std::showpos << gain.maximum << " " << gain.unit;
        return range.str();
    }

    bool Settings::any() const
    {
        // Asks whether a value was given, not how large it is: a setting of 0 dB counts.
        for (const auto& value : valuesDb)
            if (value.has_value())
                return true;

        return bypass;
    }

    std::string describe (const std::array<float, numSettings>& valuesDb, bool bypassed)
    {
        std::vector<std::string> parts;

        for (int k = 0; k < numSettings; ++k)
        {
            const auto db = valuesDb[(size_t) k];

            // Anything smaller would round to 0.00 at the two decimals used below.
            if (std::abs (db) < 0.005f)
                continue;

            std::ostringstream part;
            part.precision (2);
            part << std::fixed << (k < vo3::numBands ? settingName (k) : vo3::levelId) << " " << (db > 0.0f ? "+" : "") << db;
            auto text = part.str();

            // "+15.00" reads better as "+15", "-4.50" as "-4.5".
            while (text.back() == '0')
                text.pop_back();

            // "+10.00" has become "+10." here: the point stopped the loop, which is why the zero
            // of the 10 survives.
            if (text.back() == '.')
                text.pop_back();

            parts.push_back (text + " " + vo3::parameters[(size_t) k].unit);
        }

        if (bypassed)
            parts.push_back ("bypassed");

        if (parts.empty())
            return "flat";

        std::string joined;

        for (const auto& part : parts)
            joined += (joined.empty() ? "" : ", ") + part;

        return joined;
    }

    // Accepts an optional sign, digits and at most one point, with nothing before or after:
    // "-4.5", ".5" and "5." pass, while "1e3", "inf" and " 1" give no value.
    std::optional<double> parseDecimal (const std::string& text)
    {
        size_t i = 0;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;

        const auto digitsFrom = [&text] (size_t at)
        {
            auto end = at;

            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;

            return end - at;
        };

        const auto whole = digitsFrom (i);
        i += whole;
        size_t fraction = 0;

        if (i < text.size() && text[i] == '.')
        {
            fraction = digitsFrom (i + 1);
            i += 1 + fraction;
        }

        // Refuses leftover characters and text without a digit, such as "", "+" or ".". The limit
        // of 30 digits keeps the value well within a double, so the result of from_chars needs no
        // check.
        if (i != text.size() || whole + fraction == 0 || whole + fraction > 30)
            return {};

        // Read the same in every locale: from_chars knows no decimal comma.
        double value = 0.0;
        // from_chars takes a leading minus but not a plus. Reading text[0] is fine because empty
        // text has already been refused.
        const auto* begin = text.data() + (text[0] == '+' ? 1 : 0);
        std::from_chars (begin, text.data() + text.size(), value);
        return value;
    }

    double Arguments::number (const std::string& name, double fallback, double minimum, double maximum) const
    {
        // The fallback is returned as it is, without a range check; both limits are themselves
        // allowed values.
        if (! has (name))
            return fallback;

        const auto value = parseDecimal (get (name));

        if (! value.has_value())
            throw usageError (command, "--" + name + " takes a number, not \"" + get (name) + "\"");

        if (*value < minimum || *value > maximum)
        {
            std::ostringstream range;
            range << minimum << " to " << maximum;
            throw usageError (command, "--" + name + " " + get (name) + " is outside the range " + range.str());
        }

        return *value;
    }

    int Arguments::whole (const std::string& name, int fallback, int minimum, int maximum) const
    {
        const auto value = number (name, fallback, minimum, maximum);

        // Judges the value, not the spelling: "2.0" gives 2, "2.5" is refused.
        if (value != std::floor (value))
            throw usageError (command, "--" + name + " takes a whole number, not \"" + get (name) + "\"");

        return (int) value;
    }

    // Matching is exact, including case, and the fallback need not be among the choices.
    std::string Arguments::choice (const std::string& name, const std::string& fallback, const std::vector<std::string>& choices) const
    {
        if (! has (name))
            return fallback;

        for (const auto& candidate : choices)
            if (get (name) == candidate)
                return candidate;

        std::string listed;

        for (const auto& candidate : choices)
            listed += (listed.empty() ? "" : ", ") + candidate;

        throw usageError (command, "--" + name + " takes one of " + listed + ", not \"" + get (name) + "\"");
    }

    // Options and positional arguments may be mixed in any order. When an option or setting is
    // repeated, the last value wins.
    Arguments parse (const CommandSpec& command, const std::vector<std::string>& args)
    {
        Arguments parsed;
        parsed.command = command.name;
        bool onlyPositionalsFollow = false;

        const auto findOption = [&command] (const std::string& name, char shortName) -> const OptionSpec*
        {
            // An empty name or a zero shortName matches nothing, so options lacking one of the two
            // forms are not found by accident. The pointer returned refers into command.options.
            for (const auto& option : command.options)
                if ((! name.empty() && option.name == name) || (shortName != 0 && option.shortName == shortName))
                    return &option;

            return nullptr;
        };

        for (size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // A lone "-" is positional, as in "render - -".
            if (onlyPositionalsFollow || arg == "-" || arg.empty() || arg[0] != '-')
            {
                parsed.positional.push_back (arg);
                continue;
            }

            if (arg == "--")
            {
                onlyPositionalsFollow = true;
                continue;
            }

            std::string name;
            std::optional<std::string> inlineValue;
            const OptionSpec* option = nullptr;

            if (arg.rfind ("--", 0) == 0)
            {
                name = arg.substr (2);
                // Splits at the first equals sign, so the value may contain others.
                const auto equals = name.find ('=');

                if (equals != std::string::npos)
                {
                    inlineValue = name.substr (equals + 1);
                    name = name.substr (0, equals);
                }

                option = findOption (name, 0);
            }
            else if (arg.size() == 2)
            {
                // Longer arguments with a single dash, such as "-ab", leave option null and end as
                // unknown options.
                option = findOption ({}, arg[1]);
            }

            int setting = -1;

            for (int k = 0; k < numSettings && command.takesSettings; ++k)
                if (name == settingOption (k))
                    setting = k;

            if (command.takesSettings && name == vo3::bypassId)
            {
                if (inlineValue.has_value())
                    throw usageError (command.name, "--bypass takes no value");

                parsed.settings.bypass = true;
                continue;
            }

            if (option == nullptr && setting < 0)
                throw usageError (command.name, "unknown option " + (arg.rfind ("--", 0) == 0 ? "--" + name : arg));

            // A null option gets this far only with setting >= 0, which is tested first, so option
            // is not dereferenced then.
            const auto takesValue = setting >= 0 || ! option->valueName.empty();
            const auto shown = setting >= 0 ? "--" + name : (option->name.empty() ? arg : "--" + option->name);

            if (! takesValue)
            {
                if (inlineValue.has_value())
                    throw usageError (command.name, shown + " takes no value");

                // Stored under the long name even when the short form was used.
                parsed.options[option->name] = "";
                continue;
            }

            if (! inlineValue.has_value())
            {
                if (i + 1 >= args.size())
                    throw usageError (command.name, shown + " needs a value");

                // Takes the next argument whatever it starts with, so "--band800 -3" reads -3 as
                // the gain; advancing i keeps it from being parsed again as an option.
                inlineValue = args[++i];
            }

            if (setting < 0)
            {
                parsed.options[option->name] = *inlineValue;
                continue;
            }

            const auto db = parseDecimal (*inlineValue);

            if (! db.has_value())
                throw usageError (command.name, shown + " takes a gain in dB, not \"" + *inlineValue + "\"");

            // Compared as a double, before the value is narrowed to float.
            if (*db < vo3::minimumDb || *db > vo3::maximumDb)
                throw usageError (command.name, shown + " " + *inlineValue + " dB is outside the range " + settingRange());

            parsed.settings.valuesDb[(size_t) setting] = (float) *db;
        }

        return parsed;
    }
}
