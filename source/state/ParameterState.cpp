// SPDX-License-Identifier: GPL-3.0-or-later

#include "state/ParameterState.h"
#include "engine/ParameterValues.h"
#include "state/StateReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vo3
{
    namespace
    {
        // Tries one significant digit, then more, until the text reads back as the same float. For
        // 3.5, "%.1g" gives "4", which differs, and two digits give "3.5", which matches. Nine
        // digits are enough for any finite float. NaN compares unequal to itself, so it runs
        // through all nine rounds and leaves the text "nan".
        std::string shortestDecimal (float value)
        {
            char text[32] {};

            for (int digits = 1; digits <= 9; ++digits)
            {
                std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);

                if (std::strtof (text, nullptr) == value)
                    break;
            }

            std::string written = text;

            // A whole number gets ".0", so "3" becomes "3.0". Text with a point or an exponent
            // stays as it is, and the "n" keeps "inf" and "nan" from gaining a suffix.
            if (written.find_first_of (".en") == std::string::npos)
                written += ".0";

            return written;
        }

        bool sameIgnoringCase (std::string_view a, std::string_view b)
        {
            // tolower is undefined for negative values other than EOF, so each char goes through
            // unsigned char first.
            const auto lower = [] (char c) { return (char) std::tolower ((unsigned char) c); };
            return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [&] (char x, char y) { return lower (x) == lower (y); });
        }

        float restored (int index, const SavedParameter& saved, float current)
        {
            const auto& parameter = parameters[(size_t) index];

            if (! saved.value.has_value())
                return parameter.defaultValue;

            // The parser accepts "nan" and "inf" as numbers. NaN is refused here, because clamp
            // could not bring it into a range; infinity goes on to be clamped.
            const auto number = parseStateNumber (*saved.value);

            if (! number.has_value() || std::isnan (*number))
                return current;

            // Clamped while still a double, since converting one beyond float's range is
            // undefined. 1.0e30 fits in a float, so "1e300" or "inf" arrives as a large finite
            // value for the range to limit.
            const auto value = (float) std::clamp (*number, -1.0e30, 1.0e30);
            return parameter.isSwitch ? Switch::fromValue (value, current) : GainRange::fromPlainValue (value, current);
        }
    }

    ParameterSet defaultParameters() noexcept
    {
        ParameterSet values {};

        for (size_t index = 0; index < values.size(); ++index)
            values[index] = parameters[index].defaultValue;

        return values;
    }

    std::string writeStateBlock (const ParameterSet& values)
    {
        // In the order the VST3's saves list them: by ID.
        std::array<int, numParameters> order {};

        for (int index = 0; index < numParameters; ++index)
            order[(size_t) index] = index;

        // Compared as string_view, so by characters and not by pointer. Only the indices are
        // sorted; `values` stays in host order.
        std::sort (order.begin(), order.end(), [] (int a, int b)
                   { return std::string_view (parameters[(size_t) a].id) < std::string_view (parameters[(size_t) b].id); });

        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + std::string (stateRootName) + ">";

        for (const auto index : order)
            text += "<PARAM id=\"" + std::string (parameters[(size_t) index].id) + "\" value=\""
                  + shortestDecimal (values[(size_t) index]) + "\"/>";

        text += "</" + std::string (stateRootName) + ">";

        const auto length = (uint32_t) text.size();   // without the closing zero
        std::string block;

        // Shifting out the lowest byte first gives little-endian words on any machine: the magic
        // number becomes the bytes 56 43 32 21 in hex.
        for (const auto word : { (uint32_t) 0x21324356, length })
            for (int shift = 0; shift < 32; shift += 8)
                block += (char) ((word >> shift) & 0xff);

        block += text;
        block += '\0';
        return block;
    }

    ParameterSet restoredParameters (const void* block, size_t sizeInBytes, const ParameterSet& current)
    {
        const auto saved = readStateBlock (block, sizeInBytes);

        // The root's name may differ in letter case, but the parameter IDs below must match
        // exactly.
        if (! saved.has_value() || ! sameIgnoringCase (saved->rootName, stateRootName))
            return current;

        auto values = current;

        for (int index = 0; index < numParameters; ++index)
        {
            const SavedParameter* named = nullptr;

            // There is no break after a match, which is what lets a later duplicate replace an
            // earlier one.
            for (const auto& candidate : saved->parameters)
                if (candidate.id == parameters[(size_t) index].id)
                    named = &candidate;

            if (named != nullptr)
                values[(size_t) index] = restored (index, *named, current[(size_t) index]);
        }

        return values;
    }
}
