// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/*  Reading a saved state. The block comes from outside (a project file, a
    preset, a host), so it is hostile until read: this is the one reader that
    sees its text, and it accepts only a strict, bounded subset of XML in the
    shape the plug-in writes:

        <?xml version="1.0" encoding="UTF-8"?> <PARAMS><PARAM id="band100" value="3.5"/>...</PARAMS>

    Well-formed XML in UTF-8 with elements, attributes, character data and the
    five entity and numeric character references; no DTD, comments, CDATA or
    processing instructions; at most 8 levels deep, 1024 elements, 32
    attributes to an element and 1 MiB of text. Anything else refuses the
    whole block. It reads in one pass with no recursion and builds nothing but
    the list below.
*/
namespace vo3
{
    /** One PARAM child of the root, as written. */
    struct SavedParameter
    {
        std::string id;
        std::optional<std::string> value;   // the "value" attribute, if there is one
    };

    struct SavedState
    {
        std::string rootName;
        std::vector<SavedParameter> parameters;   // in the order they appear
    };

    /** The state in a block as copyXmlToBinary lays it out: the magic number
        0x21324356, the text's length, the text, a zero byte. */
    std::optional<SavedState> readStateBlock (const void* data, size_t sizeInBytes);

    /** The same, for the text alone. */
    std::optional<SavedState> readStateText (std::string_view text);

    /** A value attribute as a number: a decimal with optional sign, fraction
        and exponent, or inf / infinity / nan in any letter case, with white
        space around it. Empty for anything else. */
    std::optional<double> parseStateNumber (std::string_view text);
}
