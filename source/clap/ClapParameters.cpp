// SPDX-License-Identifier: GPL-3.0-or-later

#include "clap/ClapParameters.h"
#include "state/StateReader.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace vo3clap
{
    namespace
    {
        std::string lowerCaseTrimmed (const std::string& text)
        {
            // Holds the lowered copy; the caller's text is left as it was.
            std::string word;

            // The cast matters because tolower is undefined for a negative char, which a byte
            // above 127 can be.
            for (const auto c : text)
                word += (char) std::tolower ((unsigned char) c);

            const auto first = word.find_first_not_of (" \t\r\n"), last = word.find_last_not_of (" \t\r\n");
            // Text that is empty or all blanks has no first character to find, and substr from
            // npos would throw, so it gives an empty word.
            return first == std::string::npos ? std::string() : word.substr (first, last - first + 1);
        }
    }

    std::string textOf (int id, double value)
    {
        if (isSwitch (id))
            return value > 0.5 ? "On" : "Off";

        const auto& parameter = vo3::parameters[(size_t) id];
        const auto shown = std::abs (value) < parameter.step / 2 ? 0.0 : value;   // never "-0.00"
        char text[48];
        std::snprintf (text, sizeof (text), "%.2f %s", shown, parameter.unit);
        return text;
    }

    std::optional<double> valueOf (int id, const std::string& text)
    {
        auto word = lowerCaseTrimmed (text);

        if (isSwitch (id))
        {
            if (word == "on" || word == "yes" || word == "true")
                return 1.0;

            if (word == "off" || word == "no" || word == "false")
                return 0.0;
        }
        else
        {
            const auto unit = lowerCaseTrimmed (vo3::parameters[(size_t) id].unit);

            // Strips one trailing unit and the blanks before it: "-4.50 db" becomes "-4.50". The
            // word must be longer than the unit, so a lone "db" stays and goes to the number
            // reader as it is.
            if (word.size() > unit.size() && word.compare (word.size() - unit.size(), unit.size(), unit) == 0)
                word = lowerCaseTrimmed (word.substr (0, word.size() - unit.size()));
        }

        const auto number = vo3::parseStateNumber (word);

        if (! number.has_value() || std::isnan (*number))
            return {};

        // Any number other than zero turns a switch on, so "2" counts as "1".
        if (isSwitch (id))
            return *number != 0.0 ? 1.0 : 0.0;

        // A number outside the range is pulled to the nearer end, not refused.
        const auto& parameter = vo3::parameters[(size_t) id];
        return std::fmin (std::fmax (*number, (double) parameter.minimum), (double) parameter.maximum);
    }
}
