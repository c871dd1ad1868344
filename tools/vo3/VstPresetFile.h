#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

/** The parts of a .vstpreset file, as VST3 hosts save them: "VST3", a
    version, the processor's class ID in 32 hex digits, and a list of chunks
    at the end, of which "Comp" holds the component's state. */
namespace vo3cli
{
    /** The VO-3 EQ processor's class ID, as .vstpreset files spell it. */
    inline const char* const vo3ClassId = "ABCDEF019182FAEB5A6164655A6F3330";

    /** The component state inside a .vstpreset of VO-3 EQ, or nothing. */
    inline std::optional<std::string> componentStateOf (const std::string& file)
    {
        auto read64 = [&file] (size_t at)
        {
            uint64_t value = 0;
            for (int i = 7; i >= 0; --i)
                value = (value << 8) | (unsigned char) file[at + (size_t) i];
            return value;
        };

        auto read32 = [&file] (size_t at)
        {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = (value << 8) | (unsigned char) file[at + (size_t) i];
            return value;
        };

        constexpr size_t headerSize = 4 + 4 + 32 + 8;

        if (file.size() < headerSize || file.compare (0, 4, "VST3") != 0 || file.compare (8, 32, vo3ClassId) != 0)
            return {};

        const auto list = read64 (40);

        if (list > file.size() || file.size() - list < 8 || file.compare ((size_t) list, 4, "List") != 0)
            return {};

        const auto count = read32 ((size_t) list + 4);

        for (uint64_t entry = 0; entry < count; ++entry)
        {
            const auto at = (size_t) list + 8 + (size_t) entry * 20;

            if (at + 20 > file.size())
                return {};

            const auto offset = read64 (at + 4), size = read64 (at + 12);

            if (file.compare (at, 4, "Comp") == 0 && offset <= file.size() && size <= file.size() - offset)
                return file.substr ((size_t) offset, (size_t) size);
        }

        return {};
    }
}
