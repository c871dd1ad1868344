// SPDX-License-Identifier: GPL-3.0-or-later

#include "StateReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vo3
{
    namespace
    {
        // These limits are checked while reading, so the work and memory one block can cost stay
        // bounded. A text of exactly 1048576 bytes still passes; one more byte refuses it.
        constexpr size_t maxTextBytes = 1 << 20;
        constexpr int maxDepth = 8;
        constexpr int maxElements = 1024;
        constexpr size_t maxAttributes = 32;
        constexpr size_t maxNameBytes = 256;

        bool isXmlSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        // Surrogates (0xD800 to 0xDFFF), 0xFFFE, 0xFFFF and the control characters other than tab,
        // line feed and carriage return fail. Raw text and numeric references both go through this
        // test, so a reference cannot bring in a character the text itself may not hold.
        bool isXmlChar (uint32_t c)
        {
            return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
                || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        }

        /** Strict UTF-8 of characters XML allows: no overlong forms, no
            surrogates, nothing past U+10FFFF, no truncated sequence, no NUL. */
        bool isXmlUtf8 (std::string_view text)
        {
            for (size_t i = 0; i < text.size();)
            {
                const auto lead = (unsigned char) text[i];
                uint32_t c = 0;
                size_t length = 0;

                // The lead byte gives the length and the top bits. 0xC0 and 0xC1 could only start
                // overlong two-byte forms, and 0xF5 and up would pass U+10FFFF, so they fall
                // through to the refusal.
                if (lead < 0x80)                       { c = lead;        length = 1; }
                else if (lead >= 0xc2 && lead <= 0xdf) { c = lead & 0x1f; length = 2; }
                else if (lead >= 0xe0 && lead <= 0xef) { c = lead & 0x0f; length = 3; }
                else if (lead >= 0xf0 && lead <= 0xf4) { c = lead & 0x07; length = 4; }
                else                                   return false;

                // Subtracting from the size cannot wrap because i is below it here, and the check
                // must come before the loop that reads the following bytes.
                if (length > text.size() - i)
                    return false;

                for (size_t k = 1; k < length; ++k)
                {
                    const auto next = (unsigned char) text[i + k];

                    if ((next & 0xc0) != 0x80)
                        return false;

                    // Each following byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29
                    // = 0xE9.
                    c = (c << 6) | (next & 0x3f);
                }

                // A longer form than the character needs is refused: E0 80 80 decodes to 0, below
                // 0x800. Two-byte forms need no test here, as the lead byte has already ruled
                // theirs out.
                if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || ! isXmlChar (c))
                    return false;

                i += length;
            }

            return true;
        }

        // Reverses the decoding above: 0x20AC takes the three-byte branch and becomes E2 82 AC. It
        // checks nothing itself, so the caller must pass a character that isXmlChar accepts.
        void appendUtf8 (std::string& out, uint32_t c)
        {
            if (c < 0x80)
            {
                out += (char) c;
            }
            else if (c < 0x800)
            {
                out += (char) (0xc0 | (c >> 6));
                out += (char) (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
        }

        //==============================================================================
        /** One pass over text already known to be valid UTF-8. Every step
            moves forward or fails; nesting is tracked in a fixed stack. */
        class Parser
        {
        public:
            // Only a view is kept, so the text must outlive the parser. The strings in the result
            // are copies and do not depend on it.
            explicit Parser (std::string_view textToRead) : text (textToRead) {}

            std::optional<SavedState> read()
            {
                skipSpace();

                if (startsWith ("<?xml") && ! readDeclaration())
                    return {};

                skipSpace();

                if (! readDocumentElement())
                    return {};

                skipSpace();

                // Only white space may follow the root element; a second root or stray text
                // refuses the whole input.
                if (pos != text.size())
                    return {};

                // The state is moved out, so a parser serves for one read.
                return std::move (state);
            }

        private:
            // The name can stay a view because names are taken from the text unchanged. The value
            // needs its own string, since decoding references and white space can make it differ
            // from the text.
            struct Attribute
            {
                std::string_view name;
                std::string value;
            };

            std::string_view text;
            size_t pos = 0;
            SavedState state;
            // Names of the elements now open, outermost first; only the first `depth` entries mean
            // anything. They are views into the text, so nesting costs no allocation.
            std::string_view open[maxDepth];
            int depth = 0, elements = 0;

            bool atEnd() const { return pos >= text.size(); }
            // Gives 0 past the end. The UTF-8 check has refused NUL, so 0 cannot be mistaken for a
            // character of the text, and callers may look ahead without a bounds test.
            char peek (size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : 0; }
            // substr throws if pos is past the size, so pos must never go beyond the end. Each
            // step that advances it does so over characters already seen.
            bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }

            bool skipSpace()
            {
                const auto start = pos;

                while (! atEnd() && isXmlSpace (text[pos]))
                    ++pos;

                return pos != start;
            }

            bool expect (char c)
            {
                if (peek() != c)
                    return false;

                ++pos;
                return true;
            }

            // Bytes from 0x80 up all count, so a name cannot end in the middle of a multi-byte
            // character.
            static bool isNameStart (char c)
            {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
            }

            static bool isNameChar (char c)
            {
                return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
            }

            // An empty view means failure: no valid first character, or more than 256 bytes. In
            // the second case pos has already moved, so callers must give up and not try another
            // reading.
            std::string_view readName()
            {
                const auto start = pos;

                if (! isNameStart (peek()))
                    return {};

                while (! atEnd() && isNameChar (text[pos]))
                    ++pos;

                if (pos - start > maxNameBytes)
                    return {};

                return text.substr (start, pos - start);
            }

            /** &lt; &gt; &amp; &quot; &apos; &#N; &#xH; — appended to `out` when given. */
            bool readReference (std::string* out)
            {
                ++pos;   // '&'

                // The names include their semicolon, so "&lt" without one matches nothing here and
                // then fails at the '#' test.
                for (const auto& [name, c] : { std::pair<std::string_view, char> { "lt;", '<' }, { "gt;", '>' }, { "amp;", '&' },
                                               { "quot;", '"' }, { "apos;", '\'' } })
                {
                    if (startsWith (name))
                    {
                        pos += name.size();

                        if (out != nullptr)
                            *out += c;

                        return true;
                    }
                }

                if (! expect ('#'))
                    return false;

                // Only a lower-case x marks hexadecimal, as XML has it; the digits themselves may
                // be in either case.
                const auto hex = expect ('x');
                uint32_t c = 0;
                int digits = 0;

                for (;; ++digits)
                {
                    const auto d = peek();
                    int value = -1;

                    if (d >= '0' && d <= '9')                 value = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')     value = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')     value = d - 'A' + 10;

                    if (value < 0)
                        break;

                    // A ninth digit is refused, leading zeros included. Eight hexadecimal digits
                    // reach at most 0xFFFFFFFF, so the sum below cannot overflow 32 bits.
                    if (digits >= 8)
                        return false;

                    // For "&#x41;" this gives 4, then 4 * 16 + 1 = 65, the letter A.
                    c = c * (hex ? 16u : 10u) + (uint32_t) value;
                    ++pos;
                }

                // Refuses a reference with no digits, no semicolon or a forbidden character, such
                // as "&#0;" or "&#xD800;".
                if (digits == 0 || ! expect (';') || ! isXmlChar (c))
                    return false;

                if (out != nullptr)
                    appendUtf8 (*out, c);

                return true;
            }

            /** A quoted value with its references decoded and its white space
                characters turned into spaces, as XML reads attributes. */
            std::optional<std::string> readAttributeValue()
            {
                // The value ends at the same kind of quote that opened it; the other kind is
                // ordinary content.
                const auto quote = peek();

                if (quote != '"' && quote != '\'')
                    return {};

                ++pos;
                std::string value;

                for (;;)
                {
                    if (atEnd())
                        return {};

                    const auto c = text[pos];

                    if (c == quote)
                    {
                        ++pos;
                        return value;
                    }

                    if (c == '<')
                        return {};

                    // readReference appends the character and moves past the semicolon itself, so
                    // the step at the bottom must be skipped.
                    if (c == '&')
                    {
                        if (! readReference (&value))
                            return {};

                        continue;
                    }

                    // Only white space written literally becomes a space. A line feed written as
                    // "&#10;" is appended by readReference and stays a line feed.
                    value += isXmlSpace (c) ? ' ' : c;
                    ++pos;
                }
            }

            /** <?xml version="..." [encoding="UTF-8"] [standalone="yes|no"]?> */
            bool readDeclaration()
            {
                pos += 5;
                const char* const names[] = { "version", "encoding", "standalone" };
                // Index of the first name still allowed. It only grows, which enforces both order
                // and uniqueness: after "standalone" it is 3, so a later "encoding" or a repeat
                // finds no match.
                size_t next = 0;
                bool first = true;

                for (;;)
                {
                    const auto spaced = skipSpace();

                    if (startsWith ("?>"))
                    {
                        pos += 2;
                        return ! first;
                    }

                    // White space must stand before every attribute; this also refuses a longer
                    // target name such as "<?xmlfoo".
                    if (! spaced)
                        return false;

                    const auto name = readName();

                    while (next < std::size (names) && name != names[next])
                        ++next;

                    // An empty name from readName matches nothing and ends here too. The first
                    // attribute has to be "version", so next must still be 0.
                    if (next == std::size (names) || (first && next != 0))
                        return false;

                    skipSpace();

                    if (! expect ('='))
                        return false;

                    skipSpace();
                    const auto value = readAttributeValue();

                    if (! value.has_value())
                        return false;

                    // Index 1 is "encoding". The bytes have already been checked as UTF-8, so a
                    // declaration naming another encoding is refused; letter case does not matter.
                    if (next == 1 && ! (value->size() == 5 && std::equal (value->begin(), value->end(), "utf-8",
                                                                         [] (char a, char b) { return std::tolower ((unsigned char) a) == b; })))
                        return false;

                    ++next;
                    first = false;
                }
            }

            /** A start tag, `<` included: notes what it says, and opens the element unless it closes itself. */
            bool readStartTag()
            {
                ++pos;

                // Counts every start tag, self-closing ones included, so the 1025th refuses the
                // input.
                if (++elements > maxElements)
                    return false;

                const auto name = readName();

                if (name.empty())
                    return false;

                std::vector<Attribute> attributes;
                bool closesItself = false;

                for (;;)
                {
                    const auto spaced = skipSpace();

                    if (startsWith ("/>"))
                    {
                        pos += 2;
                        closesItself = true;
                        break;
                    }

                    if (expect ('>'))
                        break;

                    // Attributes must be set apart by white space. The limit of 32 also keeps the
                    // duplicate search below short, since it compares each new name with all
                    // earlier ones.
                    if (! spaced || attributes.size() == maxAttributes)
                        return false;

                    const auto attributeName = readName();

                    if (attributeName.empty())
                        return false;

                    skipSpace();

                    if (! expect ('='))
                        return false;

                    skipSpace();
                    auto value = readAttributeValue();

                    if (! value.has_value())
                        return false;

                    for (const auto& other : attributes)
                        if (other.name == attributeName)
                            return false;   // not well-formed XML

                    attributes.push_back ({ attributeName, std::move (*value) });
                }

                // Must come before the push: note() takes depth as the number of elements around
                // this one, 0 for the root and 1 for its children.
                note (name, attributes);

                if (! closesItself)
                {
                    // Tested before the write, so the last slot used is open[7].
                    if (depth == maxDepth)
                        return false;

                    open[depth++] = name;
                }

                return true;
            }

            /** The root's name, and every PARAM child of the root that has an id. */
            void note (std::string_view name, std::vector<Attribute>& attributes)
            {
                // The root's name is stored whatever it is, for the caller to judge; its
                // attributes are dropped.
                if (depth == 0)
                {
                    state.rootName = std::string (name);
                    return;
                }

                // Other elements, and a PARAM nested deeper, are ignored here but must still be
                // well formed for the read to succeed.
                if (depth != 1 || name != "PARAM")
                    return;

                // Returns a pointer into the vector, so the strings can be moved out and not
                // copied.
                const auto withName = [&] (std::string_view wanted) -> Attribute*
                {
                    for (auto& attribute : attributes)
                        if (attribute.name == wanted)
                            return &attribute;

                    return nullptr;
                };

                // Presence decides, not content: an empty id is still recorded, and repeated ids
                // each get an entry. Likewise value="" gives an empty string, while no value
                // attribute leaves the optional empty.
                if (auto* id = withName ("id"))
                {
                    SavedParameter parameter { std::move (id->value), {} };

                    if (auto* value = withName ("value"))
                        parameter.value = std::move (value->value);

                    state.parameters.push_back (std::move (parameter));
                }
            }

            bool readEndTag()
            {
                pos += 2;
                const auto name = readName();
                skipSpace();

                // The name must match the innermost open element, so crossed tags such as
                // <a><b></a> fail. The depth test has to precede the access to open[depth - 1].
                if (name.empty() || ! expect ('>') || depth == 0 || open[depth - 1] != name)
                    return false;

                --depth;
                return true;
            }

            bool readDocumentElement()
            {
                if (peek() != '<' || ! isNameStart (peek (1)) || ! readStartTag())
                    return false;

                // A root that closes itself leaves depth at 0, so the loop is skipped and the
                // parameter list is empty. Otherwise the loop stops right after the root's end tag
                // and leaves what follows to read().
                while (depth > 0)
                {
                    if (atEnd())
                        return false;

                    const auto c = text[pos];

                    if (c == '<')
                    {
                        const auto next = peek (1);
                        const auto ok = next == '/' ? readEndTag()
                                                    : isNameStart (next) && readStartTag();   // no comments, CDATA, DTDs, PIs

                        if (! ok)
                            return false;
                    }
                    else if (c == '&')
                    {
                        // Character data is not kept, so the reference is only checked.
                        if (! readReference (nullptr))
                            return false;
                    }
                    else
                    {
                        // Stepping by single bytes is enough, as no byte inside a multi-byte
                        // character can equal '<' or '&'.
                        ++pos;
                    }
                }

                return true;
            }
        };
    }

    //==============================================================================
    std::optional<SavedState> readStateText (std::string_view text)
    {
        // Size comes first, so an oversized text is refused before its bytes are scanned. The
        // parser relies on the UTF-8 check having passed.
        if (text.size() > maxTextBytes || ! isXmlUtf8 (text))
            return {};

        return Parser (text).read();
    }

    std::optional<SavedState> readStateBlock (const void* data, size_t sizeInBytes)
    {
        constexpr uint32_t magic = 0x21324356;
        constexpr size_t headerSize = 8;

        // A bare header holds no text. This also keeps the header reads below in bounds and the
        // later subtraction above zero.
        if (data == nullptr || sizeInBytes <= headerSize)
            return {};

        const auto* bytes = static_cast<const unsigned char*> (data);
        const auto readLittleEndian = [bytes] (size_t offset)
        {
            // Built from single bytes, so neither the block's alignment nor the machine's byte
            // order matters.
            return (uint32_t) bytes[offset] | ((uint32_t) bytes[offset + 1] << 8)
                 | ((uint32_t) bytes[offset + 2] << 16) | ((uint32_t) bytes[offset + 3] << 24);
        };

        // Read as signed, so a length field of 0xFFFFFFFF becomes -1 and is refused.
        const auto declaredLength = (int32_t) readLittleEndian (4);

        if (readLittleEndian (0) != magic || declaredLength <= 0)
            return {};

        // A length past the end of the block is cut to what is there; the
        // block's own closing zero is then not part of the text.
        const auto available = sizeInBytes - headerSize;
        auto length = std::min ((size_t) declaredLength, available);

        // With 10 bytes of text and a closing zero, available is 11. A declared 10 is used as it
        // stands; a declared 500 is cut to 11, then the zero comes off, leaving 10. Length is at
        // least 1 here, so it cannot wrap.
        if (length == available && bytes[sizeInBytes - 1] == 0)
            --length;

        return readStateText ({ reinterpret_cast<const char*> (bytes + headerSize), length });
    }

    std::optional<double> parseStateNumber (std::string_view text)
    {
        while (! text.empty() && isXmlSpace (text.front()))
            text.remove_prefix (1);

        while (! text.empty() && isXmlSpace (text.back()))
            text.remove_suffix (1);

        // from_chars accepts a minus but no plus, so one plus is dropped. In "+-3" or "++3" it
        // stays, and from_chars then refuses the text.
        if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
            text.remove_prefix (1);

        if (text.empty())
            return {};

        double value = 0.0;
        const auto* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars (text.data(), end, value, std::chars_format::general);

        // The number must use up the whole text, so "3.5dB" and "0x10" are refused. Text with no
        // number at all also ends here, because stop is then still at the start.
        if (stop != end)
            return {};

        if (error == std::errc::result_out_of_range)
        {
            // Too large for a double, or too small: infinity or zero, with its sign.
            const auto negative = text.front() == '-';
            const auto exponent = text.find_first_of ("eE");
            const auto mantissa = text.substr (negative ? 1 : 0, std::min (exponent, text.find ('.')) - (negative ? 1 : 0));
            // With an exponent, its sign decides: "1e400" gives infinity and "-1e-400" gives -0.0.
            // Without one, a whole part of nothing but zeros means too small. The character after
            // the 'e' exists, since from_chars took the whole text as a number.
            const auto tiny = exponent != std::string_view::npos ? text[exponent + 1] == '-'
                                                                  : mantissa.find_first_not_of ('0') == std::string_view::npos;
            const auto magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            return negative ? -magnitude : magnitude;
        }

        if (error != std::errc())
            return {};

        return value;
    }
}
