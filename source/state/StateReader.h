#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vo3
{
    /** The XML of a saved-state block as copyXmlToBinary lays it out (magic
        number, length, text), or null when the block is not one or its text
        is not the plain, shallow XML that this plug-in writes. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    /** True for plain XML of roughly the shape of our own state: at most a few
        levels deep, a bounded number of elements and attributes, and no
        comments, DTDs, CDATA or processing instructions after the declaration. */
    bool isPlainShallowXml (const char* text);
}
