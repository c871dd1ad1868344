#include "StateReader.h"

#include <cstring>

namespace vo3
{
    /*  JUCE's XML parser recurses once per nesting level, reads DTDs (and the
        files they name), and its value trees keep attributes in flat lists, so a
        corrupt or hostile project could overflow the stack, make us read a file
        or stall the message thread. Our own state is two levels deep with two
        attributes per element: this screen passes plain XML of roughly that
        shape and refuses everything else before the parser ever sees it.
        It is deliberately stricter than XML: no comments, DTDs, CDATA or
        processing instructions other than the leading declaration.
    */
    bool isPlainShallowXml (const char* text)
    {
        constexpr int maxDepth = 8;
        constexpr int maxElements = 1024;
        constexpr int maxAttributes = 4096;

        int depth = 0, elements = 0, attributes = 0;
        auto* s = text;

        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            ++s;

        if (std::strncmp (s, "<?xml", 5) == 0)
        {
            s = std::strstr (s, "?>");

            if (s == nullptr)
                return false;

            s += 2;
        }

        while (*s != 0)
        {
            if (*s != '<')
            {
                ++s;
                continue;
            }

            if (s[1] == '!' || s[1] == '?')
                return false;

            if (s[1] == '/')
            {
                s = std::strchr (s, '>');

                if (--depth < 0 || s == nullptr)
                    return false;

                ++s;
                continue;
            }

            if (++depth > maxDepth || ++elements > maxElements)
                return false;

            for (++s;; ++s)
            {
                const auto c = *s;

                if (c == 0 || c == '<')
                    return false;

                if (c == '"' || c == '\'')
                {
                    s = std::strchr (s + 1, c);

                    if (s == nullptr || ++attributes > maxAttributes)
                        return false;
                }
                else if (c == '/' && s[1] == '>')
                {
                    --depth;
                    s += 2;
                    break;
                }
                else if (c == '>')
                {
                    ++s;
                    break;
                }
            }
        }

        return true;
    }

    /*  The same reading as juce::AudioProcessor::getXmlFromBinary, with the
        screen above between decoding and parsing. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                                  juce::jmin (sizeInBytes - 8, textLength));

        if (! isPlainShallowXml (text.toRawUTF8()))
            return {};

        return juce::parseXML (text);
    }
}
