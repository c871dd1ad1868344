// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>

/** The pedal's parameters: one table for every part of the project (the
    formats, their descriptions and windows, the board's face, the presets'
    checks, the tool, the tests). Plain data with no dependencies, so that all
    of them can share it.

    The IDs are saved with every project and preset: never change one. A
    band's frequency and Q are the sound: changing one is a line here, and the
    tests of that band say what it did (see "Changing the sound" in
    CONTRIBUTING.md). */
namespace vo3
{
    /** One band's peaking filter and its gain parameter. */
    struct Band
    {
        float frequencyHz;
        float q;             // the Audio EQ Cookbook's Q: 1 is about an octave wide at half the gain in dB
        const char* id;      // parameter ID
        const char* name;    // the parameter's display name
        const char* label;   // printed under the band's fader
    };

    /** The seven bands, one octave apart, in band order: the index is the band
        number everywhere (parameters, filters, faders, the command line). */
    inline constexpr int numBands = 7;

    inline constexpr std::array<Band, numBands> bands { {
        { 100.0f,  1.0f, "band100",  "100 Hz",  "100"  },
        { 200.0f,  1.0f, "band200",  "200 Hz",  "200"  },
        { 400.0f,  1.0f, "band400",  "400 Hz",  "400"  },
        { 800.0f,  1.0f, "band800",  "800 Hz",  "800"  },
        { 1600.0f, 1.0f, "band1600", "1.6 kHz", "1.6k" },
        { 3200.0f, 1.0f, "band3200", "3.2 kHz", "3.2k" },
        { 6400.0f, 1.0f, "band6400", "6.4 kHz", "6.4k" },
    } };

    /** A parameter as hosts see it: a gain in dB on a grid, or a switch. */
    struct Parameter
    {
        const char* id;
        const char* name;
        const char* unit;      // shown after the value; empty for the switch
        const char* label;     // printed on the pedal by its control
        float minimum, maximum;
        float step;            // values lie on this grid, counted from the minimum
        float defaultValue;
        bool isSwitch;         // off (0) or on (1)
    };

    /** Every gain and the output level share this range and grid, in dB. */
    inline constexpr float minimumDb = -15.0f, maximumDb = 15.0f, stepDb = 0.01f;
    inline constexpr const char* decibels = "dB";

    /** The nine parameters in host order, by index: the seven bands (the band
        number is the index), the output level, the bypass switch. */
    inline constexpr int levelParameter = numBands, bypassParameter = numBands + 1, numParameters = numBands + 2;

    inline constexpr std::array<Parameter, numParameters> parameters = []
    {
        std::array<Parameter, numParameters> table {};

        for (int band = 0; band < numBands; ++band)
        {
            const auto& each = bands[(std::size_t) band];
            table[(std::size_t) band] = { each.id, each.name, decibels, each.label, minimumDb, maximumDb, stepDb, 0.0f, false };
        }

        table[levelParameter] = { "level", "Level", decibels, "LEVEL", minimumDb, maximumDb, stepDb, 0.0f, false };
        table[bypassParameter] = { "bypass", "Bypass", "", "BYPASS", 0.0f, 1.0f, 1.0f, 0.0f, true };
        return table;
    }();

    /** The two after the bands by name, for the parts that treat them apart. */
    inline constexpr const char* levelId = parameters[levelParameter].id;
    inline constexpr const char* levelName = parameters[levelParameter].name;
    inline constexpr const char* bypassId = parameters[bypassParameter].id;
    inline constexpr const char* bypassName = parameters[bypassParameter].name;
}
