// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Bands.h"

/*  The numbers that make the equaliser sound as it does, each written once:
    the definition (ChannelDefinition.h) and the shipped channel both read
    them. The bands' frequencies are in the band table, Bands.h; the gain range
    and its 0.01 dB grid there too.

    Changing one changes the sound: see "Changing the sound" in CONTRIBUTING.md
    for the order in which a change goes.
*/
namespace vo3::voicing
{
    /** Every band's peaking filter has this Q (the Audio EQ Cookbook's): about
        one octave wide at half its gain in dB, so neighbouring bands overlap
        smoothly. */
    inline constexpr float bandQ = 1.0f;

    /** Gains and the level glide to a new setting along a one-pole curve with
        this time constant, in the dB domain: moving a control never clicks,
        and a 15 dB step is within 0.1 dB after about 50 ms. */
    inline constexpr float glideTimeConstantSeconds = 0.01f;

    /** A band's coefficients are made again once its gliding gain has moved
        this far from the gain they were made for. Each remake costs a power of
        ten and five divisions; a step this small is far below anything
        audible. */
    inline constexpr float recomputeThresholdDb = 0.002f;
}
