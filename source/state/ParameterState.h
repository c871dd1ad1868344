// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../Parameters.h"

#include <array>
#include <cstddef>
#include <string>

/*  The nine parameters as a saved state holds them, for a format that keeps
    its own values (the CLAP): the block the VST3 saves, in the same layout
    (the magic number that marks this layout's version, the text's length, the
    text, a zero byte), and the same rules for reading one back.
*/
namespace vo3
{
    /** The root element of every saved state. */
    inline constexpr const char* stateRootName = "PARAMS";

    /** The nine values in host order: dB, the switch 0 or 1. */
    using ParameterSet = std::array<float, numParameters>;

    /** Every parameter at its default. */
    ParameterSet defaultParameters() noexcept;

    /** The block that holds these values, each written as the shortest
        decimal that reads back as the same float. */
    std::string writeStateBlock (const ParameterSet& values);

    /** What a block from outside sets, over `current`, as the VST3 takes one:
        nothing at all for a block that is not a state of ours, whole;
        otherwise each parameter from the last child with its ID, on the grid
        and within the range (one without a value back to its default; one
        whose value is no number, and one the block leaves out, as it was). */
    ParameterSet restoredParameters (const void* block, size_t sizeInBytes, const ParameterSet& current);
}
