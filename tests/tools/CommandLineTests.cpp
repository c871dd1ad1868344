// SPDX-License-Identifier: GPL-3.0-or-later

#include "command-line/CommandLine.h"
#include "command-line/Help.h"

#include <gtest/gtest.h>

using namespace vo3cli;

TEST (Vo3Arguments, GainsArePlainDecimalsAndNothingElse)
{
    const std::pair<const char*, double> numbers[] = { { "3", 3.0 }, { "-4.5", -4.5 }, { "+15", 15.0 }, { ".5", 0.5 }, { "7.", 7.0 }, { "-0.01", -0.01 } };

    for (const auto& [text, value] : numbers)
        EXPECT_EQ (parseDecimal (text), std::optional<double> (value)) << text;

    // Several of these are numbers to strtod, such as "0x8", "1e1", "inf" and " 3", so parsing
    // can't simply be left to it.
    for (const char* text : { "", "-", ".", "0x8", "1e1", "inf", "nan", "3dB", "1,5", " 3", "3 ", "--3", "+-3" })
        EXPECT_FALSE (parseDecimal (text).has_value()) << text;
}

TEST (Vo3Arguments, OptionsTakeTheirValuesInEitherSpelling)
{
    const auto& render = *findCommand ("render");
    // A lone "-" is a file, not an option, and after "--" even a name starting with a dash is one.
    const auto args = parse (render, { "in.wav", "-", "--band800=-4", "--level", "2.5", "-t", "flac", "--bits=24", "--tail", "--", "-odd name" });

    EXPECT_EQ (args.positional, (std::vector<std::string> { "in.wav", "-", "-odd name" }));
    // The values stand in the order of the bands, 100, 200, 400, 800 Hz and up, with the level
    // last, at index 7.
    EXPECT_EQ (args.settings.valuesDb[3], std::optional<float> (-4.0f));
    EXPECT_EQ (args.settings.valuesDb[7], std::optional<float> (2.5f));
    EXPECT_EQ (args.get ("type"), "flac");
    EXPECT_EQ (args.get ("bits"), "24");
    EXPECT_TRUE (args.has ("tail"));
    EXPECT_FALSE (args.settings.bypass);
}

TEST (Vo3Arguments, SettingsAreDescribedAsTheyStand)
{
    EXPECT_EQ (describe ({}, false), "flat");
    EXPECT_EQ (describe ({}, true), "bypassed");
    // Settings at 0 are left out, and so are decimals that say nothing: -12, not -12.00.
    EXPECT_EQ (describe ({ 0, 7.25f, 0, 0, 0, 0, -12.0f, -3.0f }, false), "200 Hz +7.25 dB, 6.4 kHz -12 dB, level -3 dB");
}
