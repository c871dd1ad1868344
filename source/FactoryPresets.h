// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Parameters.h"

#include <array>
#include <cctype>
#include <string_view>

/** The factory presets: one table, from which the LV2 description writes its
    presets, the build writes the VST3's .vstpreset files, and vo3 takes
    `--preset NAME`, prints `preset list` and its help. Bypass is off in each.

    Shaped on the usual moves of equalising guitar and bass: where a lead
    cuts through, where fizz and mud sit, what a crowded mix asks for. A
    preset that takes loudness away gives some back with the level, and one
    that adds a lot takes some off, so that switching between them does not
    jump in volume.

    Hosts and players keep these by their names and URIs: an `id` never
    changes once released (it names the preset in the LV2 description, where
    its number also puts "Flat" first: pedalboards load the first preset as
    their default). A name may be renamed only with care: it is the
    .vstpreset's file name. */
namespace vo3
{
    struct FactoryPreset
    {
        const char* id;        // a-z, 0-9 and '-', numbered: the order hosts list them in
        const char* name;      // at most 16 characters, safe in a file name
        const char* purpose;   // one line, for help and the preset menus' comments
        std::array<float, numBands> gainsDb;   // band order, as in `bands`
        float levelDb;

        /** The value it gives parameter `parameter` (host order, as in Parameters.h):
            a band's gain or the level in dB, or the bypass switch, off. */
        constexpr float parameterValue (int parameter) const
        {
            return parameter < numBands ? gainsDb[(size_t) parameter] : (parameter == levelParameter ? levelDb : 0.0f);
        }
    };

    inline constexpr int maximumPresetNameLength = 16;

    inline constexpr std::array<FactoryPreset, 10> factoryPresets { {
        //  id                 name              purpose
        //                     100     200     400     800     1.6k    3.2k    6.4k      level
        { "01-flat",           "Flat",           "Every band at 0 dB: the pedal as it starts, a clean slate",
                             { 0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f,   0.0f },   0.0f },
        { "02-solo-boost",     "Solo Boost",     "Pushes the upper mids and a little level so a lead cuts through",
                             { -1.5f,  0.0f,   2.0f,   5.5f,   4.0f,   1.0f,  -1.0f },   2.0f },
        { "03-mid-scoop",      "Mid Scoop",      "Lows and highs up, mids down: a big rhythm sound for heavy riffs",
                             { 4.0f,   2.0f,  -2.5f,  -6.0f,  -3.0f,   2.0f,   3.5f },   1.25f },
        { "04-bright-clean",   "Bright Clean",   "Sparkle and air for clean chords, with the low end kept tidy",
                             { -2.5f, -1.0f,   0.0f,   0.0f,   1.5f,   3.5f,   5.0f },  -1.5f },
        { "05-dark-fuzz",      "Dark Fuzz",      "Tames the fizz of a fuzz or a high-gain amp and keeps its weight",
                             { 2.0f,   1.0f,   0.0f,  -1.0f,  -3.5f,  -7.0f,  -9.5f },   1.5f },
        { "06-mix-bass-cut",   "Mix Bass Cut",   "Clears the low end out of the way of bass and kick in a full band",
                             { -10.0f, -5.0f, -1.5f,   0.0f,   0.5f,   0.0f,   0.0f },   0.75f },
        { "07-bass-growl",     "Bass Growl",     "Bass guitar: weight at the bottom and a growling upper mid",
                             { 3.0f,   0.0f,  -2.5f,   3.5f,   4.5f,   1.0f,  -3.0f },  -1.0f },
        { "08-acoustic-piezo", "Acoustic Piezo", "Takes the quack and boom out of an acoustic guitar's pickup",
                             { -4.5f, -2.0f,  -3.5f,  -1.5f,   1.0f,   2.5f,   1.5f },   1.0f },
        { "09-treble-boost",   "Treble Boost",   "Thin and bright, to push a driven amp into a cutting edge",
                             { -6.0f, -4.0f,  -1.0f,   2.0f,   5.0f,   7.0f,   4.0f },  -1.25f },
        { "10-warm-jazz",      "Warm Jazz",      "Round and soft for a jazz clean: highs rolled off, lows filled in",
                             { 1.5f,   2.5f,   1.0f,   0.0f,  -2.0f,  -4.5f,  -7.5f },   0.5f },
    } };

    /** The factory preset with this name, in any letter case, or null. */
    inline const FactoryPreset* findFactoryPreset (std::string_view name)
    {
        for (const auto& preset : factoryPresets)
        {
            const std::string_view candidate { preset.name };

            if (candidate.size() != name.size())
                continue;

            bool same = true;

            for (size_t i = 0; i < name.size() && same; ++i)
                same = std::tolower ((unsigned char) candidate[i]) == std::tolower ((unsigned char) name[i]);

            if (same)
                return &preset;
        }

        return nullptr;
    }
}
