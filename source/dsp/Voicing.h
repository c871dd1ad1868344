// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"

/*  The numbers that make the equaliser sound as it does, each written once:
    the definition (ChannelDefinition.h) and the shipped channel both read
    them. Each band's frequency and Q are in the parameter table,
    Parameters.h, with the gain range and its grid.

    Changing one changes the sound: see "Changing the sound" in CONTRIBUTING.md
    for the order in which a change goes.
*/
namespace vo3::voicing
{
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
