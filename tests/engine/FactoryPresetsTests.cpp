// SPDX-License-Identifier: GPL-3.0-or-later

/*  The factory presets' table, checked once for what every format relies on:
    names a host can show and a file system can hold, ids that make stable
    URIs in the order hosts list them, values on the pedal's grid and range.
*/

#include "FactoryPresets.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using vo3::factoryPresets;

namespace
{
    std::string lowerCase (std::string text)
    {
        for (auto& c : text)
            c = (char) std::tolower ((unsigned char) c);

        return text;
    }

    bool onlyCharacters (const std::string& text, const std::string& allowedBesidesAlphanumerics)
    {
        for (const auto c : text)
            if (! std::isalnum ((unsigned char) c) && allowedBesidesAlphanumerics.find (c) == std::string::npos)
                return false;

        return true;
    }

    std::array<float, vo3::numBands + 1> valuesOf (const vo3::FactoryPreset& preset)
    {
        std::array<float, vo3::numBands + 1> values {};
        std::copy (preset.gainsDb.begin(), preset.gainsDb.end(), values.begin());
        values.back() = preset.levelDb;
        return values;
    }
}

TEST (FactoryPresets, NamesAreUniqueShortAndSafeInFileNamesAndDescriptions)
{
    std::set<std::string> seen;

    for (const auto& preset : factoryPresets)
    {
        const std::string name = preset.name, purpose = preset.purpose;
        SCOPED_TRACE (name);

        EXPECT_TRUE (seen.insert (lowerCase (name)).second) << "names are taken in any letter case";
        EXPECT_GE (name.size(), 1u);
        EXPECT_LE (name.size(), (size_t) vo3::maximumPresetNameLength);

        // Letters, digits, spaces and hyphens: nothing a file system, a
        // shell-less host or a Turtle string treats specially.
        EXPECT_TRUE (onlyCharacters (name, " -"));
        EXPECT_NE (name.front(), ' ');
        EXPECT_NE (name.back(), ' ');
        EXPECT_EQ (name.find ("  "), std::string::npos);

        EXPECT_FALSE (purpose.empty());
        EXPECT_EQ (purpose.find_first_of ("\"\\\n"), std::string::npos) << "written as it is into Turtle and roff";
    }
}

TEST (FactoryPresets, IdsAreNumberedInTableOrderSoThatFlatComesFirst)
{
    std::set<std::string> seen;
    int number = 0;

    for (const auto& preset : factoryPresets)
    {
        const std::string id = preset.id;
        SCOPED_TRACE (id);
        ++number;

        EXPECT_TRUE (seen.insert (id).second);
        EXPECT_TRUE (onlyCharacters (id, "-") && lowerCase (id) == id) << "a URI's last part";

        char expectedStart[8];
        std::snprintf (expectedStart, sizeof (expectedStart), "%02d-", number);
        EXPECT_EQ (id.substr (0, 3), expectedStart) << "hosts list presets sorted by URI";
    }

    // Pedalboards load the first one as the default: the plug-in as it starts.
    const auto& first = factoryPresets.front();
    EXPECT_STREQ (first.name, "Flat");

    for (const auto value : valuesOf (first))
        EXPECT_EQ (value, 0.0f);
}

TEST (FactoryPresets, ValuesAreOnTheGridWithinRangeAndNoPresetRestatesAnother)
{
    std::set<std::array<float, vo3::numBands + 1>> seen;

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (seen.insert (valuesOf (preset)).second);

        for (const auto value : valuesOf (preset))
        {
            EXPECT_GE (value, vo3::minimumDb);
            EXPECT_LE (value, vo3::maximumDb);

            // On the 0.01 dB grid, and written with two decimals (as the LV2
            // description writes it), read back as the very same float.
            const auto hundredths = std::round ((double) value * 100.0);
            EXPECT_NEAR ((double) value * 100.0, hundredths, 1.0e-4) << value;

            char written[32];
            std::snprintf (written, sizeof (written), "%.2f", (double) value);
            EXPECT_EQ (std::strtof (written, nullptr), value) << written;
        }
    }
}

TEST (FactoryPresets, AreFoundByNameInAnyLetterCaseAndOnlyByAWholeName)
{
    for (const auto& preset : factoryPresets)
    {
        EXPECT_EQ (vo3::findFactoryPreset (preset.name), &preset);
        EXPECT_EQ (vo3::findFactoryPreset (lowerCase (preset.name)), &preset);
    }

    for (const auto* notAName : { "", "Solo", "Solo Boost ", "SoloBoost", "02-solo-boost", "Solo Boost.vstpreset" })
        EXPECT_EQ (vo3::findFactoryPreset (notAName), nullptr) << notAName;
}
