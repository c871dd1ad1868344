// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Identity.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

/** The parts of a .vstpreset file, as VST3 hosts save them: "VST3", a
    version, the processor's class ID in 32 hex digits, and a list of chunks
    at the end, of which "Comp" holds the component's state. */
namespace vo3cli
{
    /** The VO-3 EQ processor's class ID as .vstpreset files spell it: JUCE's
        VST3 scheme, 0xABCDEF01 and 0x9182FAEB followed by the manufacturer's
        and the plug-in's four-character codes from the build's identity. */
    inline std::string vo3ClassId()
    {
        std::string id = "ABCDEF019182FAEB";

        for (const auto* code : { VO3_MANUFACTURER_CODE, VO3_PLUGIN_CODE })
            for (int i = 0; i < 4; ++i)
            {
                char hex[3];
                std::snprintf (hex, sizeof (hex), "%02X", (unsigned char) code[i]);
                id += hex;
            }

        return id;
    }

    /** The component state inside a .vstpreset of VO-3 EQ, or nothing. */
    inline std::optional<std::string> componentStateOf (const std::string& file)
    {
        auto readLittleEndian = [&file] (size_t at, int bytes)
        {
            uint64_t value = 0;

            for (int i = bytes - 1; i >= 0; --i)
                value = (value << 8) | (unsigned char) file[at + (size_t) i];

            return value;
        };

        constexpr size_t headerSize = 4 + 4 + 32 + 8;

        if (file.size() < headerSize || file.compare (0, 4, "VST3") != 0 || file.compare (8, 32, vo3ClassId()) != 0)
            return {};

        const auto list = readLittleEndian (40, 8);

        if (list > file.size() || file.size() - list < 8 || file.compare ((size_t) list, 4, "List") != 0)
            return {};

        const auto count = readLittleEndian ((size_t) list + 4, 4);

        for (uint64_t entry = 0; entry < count; ++entry)
        {
            const auto at = (size_t) list + 8 + (size_t) entry * 20;

            if (at + 20 > file.size())
                return {};

            const auto offset = readLittleEndian (at + 4, 8), size = readLittleEndian (at + 12, 8);

            if (file.compare (at, 4, "Comp") == 0 && offset <= file.size() && size <= file.size() - offset)
                return file.substr ((size_t) offset, (size_t) size);
        }

        return {};
    }
}
