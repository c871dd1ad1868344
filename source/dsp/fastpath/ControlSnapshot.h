// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Lanes.h"

namespace vo3
{
    /** What the filters need for one sample: each band's coefficients (a1 is
        always b1) and the output gain. */
    struct ControlSnapshot
    {
        lanes::BandQuads b0, b1, b2, a2;
        float gain;
    };

    /** The same controls for every sample of a run: the smoothing is at rest. */
    struct FixedControls
    {
        const ControlSnapshot& snapshot;
        const ControlSnapshot& at (int) const noexcept { return snapshot; }
    };

    /** Controls planned ahead, one snapshot per sample of the run. */
    struct TrackedControls
    {
        const ControlSnapshot* snapshots;
        const ControlSnapshot& at (int i) const noexcept { return snapshots[i]; }
    };
}
