// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Parameters.h"
#include "helpers/StateBlocks.h"

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>

/** Component states as a VST3 host stores them, made byte by byte: the
    plug-in's block, then the trailer JUCE's VST3 client adds (eight zero
    bytes, its private data, the data's size as a little-endian int64, the text
    "JUCEPrivateData"); and the .vstpreset around one. The private data is a
    value tree as JUCE writes one. The one place the tests spell these layouts
    out, so that they can damage any part of them. */
namespace componentStates
{
    inline const std::string identifier = "JUCEPrivateData";

    /** JUCE's compressed int: a byte giving the count of the little-endian
        bytes that follow (its top bit for a negative value), then those bytes. */
    inline std::string compressedInt (int64_t value)
    {
        auto magnitude = (uint64_t) (value < 0 ? -value : value);
        std::string bytes (1, '\0');

        for (; magnitude > 0; magnitude >>= 8)
            bytes += (char) (magnitude & 0xff);

        bytes[0] = (char) ((bytes.size() - 1) | (value < 0 ? 0x80 : 0));
        return bytes;
    }

    /** `value` in `bytes` little-endian bytes. */
    inline std::string littleEndian (uint64_t value, int bytes)
    {
        std::string text;

        for (int i = 0; i < bytes; ++i)
            text += (char) ((value >> (8 * i)) & 0xff);

        return text;
    }

    /** A name (a tree's type, a property's name): UTF-8 and a closing zero. */
    inline std::string name (const std::string& text) { return text + '\0'; }

    /** A value: its size, then its kind (2 true, 3 false, 5 text, 7 array) and contents. */
    inline std::string boolValue (bool on) { return compressedInt (1) + (char) (on ? 2 : 3); }

    inline std::string textValue (const std::string& text)
    {
        return compressedInt ((int64_t) text.size() + 2) + '\x05' + text + '\0';
    }

    /** A tree: its type, its properties (name and value each, already made), its children. */
    inline std::string tree (const std::string& type, const std::string& properties, int numProperties,
                             const std::string& children = {}, int numChildren = 0)
    {
        return name (type) + compressedInt (numProperties) + properties + compressedInt (numChildren) + children;
    }

    /** The private data JUCE writes: the host's bypass. */
    inline std::string privateData (bool hostBypass)
    {
        return tree (identifier, name ("Bypass") + boolValue (hostBypass), 1);
    }

    /** The plug-in's block followed by JUCE's trailer around `data`, its size
        field as given (the data's true size unless told otherwise). */
    inline std::string componentState (const std::string& block, const std::string& data,
                                       std::optional<uint64_t> sizeField = {})
    {
        return block + std::string (8, '\0') + data + littleEndian (sizeField.value_or ((uint64_t) data.size()), 8) + identifier;
    }

    /** A .vstpreset (a file, or the chunk Ardour keeps in a session: the same
        layout) with this component state in place of its own, and no other
        chunk: "VST3", the version and the class ID as they were, the list's
        offset, the state, then the list of one "Comp" entry. */
    inline std::string withComponentState (const std::string& preset, const std::string& state)
    {
        constexpr uint64_t dataStart = 48;
        return preset.substr (0, 40) + littleEndian (dataStart + state.size(), 8) + state
               + "List" + littleEndian (1, 4) + "Comp" + littleEndian (dataStart, 8) + littleEndian (state.size(), 8);
    }

    /** The plug-in's block holding these nine values (dB, the switch 0 or 1), as the plug-in writes it. */
    inline std::string pluginBlock (const std::array<float, vo3::numParameters>& values)
    {
        std::ostringstream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>";

        for (int parameter = 0; parameter < vo3::numParameters; ++parameter)
        {
            const char* id = vo3::parameters[(size_t) parameter].id;
            // As JUCE writes a number: the shortest text, with ".0" on a whole number.
            std::ostringstream number;
            number << values[(size_t) parameter];
            const auto text = number.str();
            xml << "<PARAM id=\"" << id << "\" value=\"" << text << (text.find_first_of (".e") == std::string::npos ? ".0" : "") << "\"/>";
        }

        xml << "</PARAMS>";
        return stateBlocks::stateBlock (xml.str());
    }
}
