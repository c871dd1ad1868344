// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <optional>
#include <string>

/** Saved-state blocks as the plug-in writes them: the magic number, the
    text's length (both little-endian), the text and a closing zero. The one
    place the tests spell the layout out. */
namespace stateBlocks
{
    constexpr uint32_t magic = 0x21324356;   // "VC2!"

    /** A block holding `text`. The magic number or the length field may be
        given wrong, to make a damaged block. `Bytes` is anything made from a
        pointer and a size: std::string, juce::MemoryBlock. */
    template <typename Bytes = std::string>
    Bytes stateBlock (const std::string& text, uint32_t magicNumber = magic, std::optional<int32_t> lengthField = {})
    {
        std::string bytes;

        for (const auto value : { magicNumber, (uint32_t) lengthField.value_or ((int32_t) text.size()) })
            for (int i = 0; i < 4; ++i)
                bytes += (char) ((value >> (8 * i)) & 0xff);

        bytes += text;
        bytes += '\0';
        return Bytes (bytes.data(), bytes.size());
    }
}
