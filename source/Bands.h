// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>

/** The pedal's seven bands, one octave apart, in band order: the index is the
    band number everywhere (parameters, filters, faders, the command line).
    Plain data with no dependencies, so every part of the project can share it.
*/
namespace vo3
{
    struct Band
    {
        float frequencyHz;
        const char* id;      // parameter ID, saved with every project: never change it
        const char* name;    // the parameter's display name
        const char* label;   // printed under the band's fader
    };

    inline constexpr int numBands = 7;

    inline constexpr std::array<Band, numBands> bands { {
        { 100.0f,  "band100",  "100 Hz",  "100"  },
        { 200.0f,  "band200",  "200 Hz",  "200"  },
        { 400.0f,  "band400",  "400 Hz",  "400"  },
        { 800.0f,  "band800",  "800 Hz",  "800"  },
        { 1600.0f, "band1600", "1.6 kHz", "1.6k" },
        { 3200.0f, "band3200", "3.2 kHz", "3.2k" },
        { 6400.0f, "band6400", "6.4 kHz", "6.4k" },
    } };

    /** Every gain and the output level share this range, in dB. */
    inline constexpr float minimumDb = -15.0f, maximumDb = 15.0f, stepDb = 0.01f;

    /** The nine parameters in host order, by index: the seven bands (the band
        number is the index), the output level, the bypass switch. */
    inline constexpr int levelParameter = numBands, bypassParameter = numBands + 1, numParameters = numBands + 2;

    /** The two after the bands, as the bands are in `bands`: the ID is saved
        with every project (never change it), the name is what hosts show. */
    inline constexpr const char* levelId = "level";
    inline constexpr const char* levelName = "Level";
    inline constexpr const char* bypassId = "bypass";
    inline constexpr const char* bypassName = "Bypass";
}
