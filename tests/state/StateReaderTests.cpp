// SPDX-License-Identifier: GPL-3.0-or-later

#include "state/StateReader.h"
#include "helpers/StateBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vo3::readStateText;

namespace
{
    std::string repeat (const std::string& text, size_t times)
    {
        std::string result;

        for (size_t i = 0; i < times; ++i)
            result += text;

        return result;
    }

    // Ends in a space, as the plug-in's own text does, so white space between declaration and root
    // is part of what gets read.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    /** "id=value" for every PARAM read, "id" alone for one without a value. */
    std::vector<std::string> summary (const vo3::SavedState& state)
    {
        // Keeps the order and the repeats of the reader's list. A value that is present but empty
        // gives "id=" with the equals sign, which keeps it apart from a missing one.
        std::vector<std::string> lines;

        for (const auto& parameter : state.parameters)
            lines.push_back (parameter.id + (parameter.value ? "=" + *parameter.value : ""));

        return lines;
    }
}

//==============================================================================
struct ReadableCase
{
    const char* name;
    std::string text;
    std::string root;
    // The expected lines in the form summary produces, in document order.
    std::vector<std::string> parameters;

    friend void PrintTo (const ReadableCase& c, std::ostream* os) { *os << c.name; }
};

class StateTextThatReads : public ::testing::TestWithParam<ReadableCase> {};

TEST_P (StateTextThatReads, GivesTheRootAndEveryParamChildOfIt)
{
    const auto state = readStateText (GetParam().text);
    // An assertion and not an expectation, because the lines below dereference the result.
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->rootName, GetParam().root);
    EXPECT_EQ (summary (*state), GetParam().parameters);
}

// Two cases sit exactly on a limit: <A> and seven <B> make eight levels, and the root, 1022 <X/>
// and one PARAM make 1024 elements. References are resolved in ids as well as in values: &#x31; is
// the digit 1, so band&#x31;00 reads as band100. A PARAM without an id is dropped, one without a
// value is kept, and a PARAM deeper than the root's own children does not count. The letter after
// \x9f is written \x65 because a plain e would be taken as one more hex digit of the escape.
INSTANTIATE_TEST_SUITE_P (Table, StateTextThatReads, ::testing::Values (
    ReadableCase { "WhatThePlugInWrites", declaration + "<PARAMS><PARAM id=\"band100\" value=\"3.5\"/><PARAM id=\"bypass\" value=\"0.0\"/></PARAMS>",
                   "PARAMS", { "band100=3.5", "bypass=0.0" } },
    ReadableCase { "NoDeclaration", "<PARAMS><PARAM id=\"level\" value=\"1\"/></PARAMS>", "PARAMS", { "level=1" } },
    ReadableCase { "DeclarationVariants", "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<params/>", "params", {} },
    ReadableCase { "SpacesQuotesAndEndTags", "<PARAMS >\n\t<PARAM  id = 'level'\r\n value='-2' ></PARAM >\n</PARAMS >", "PARAMS", { "level=-2" } },
    ReadableCase { "References", "<PARAMS><PARAM id=\"band&#x31;00\" value=\"&#45;3&amp;&lt;&gt;&quot;&apos;\"/></PARAMS>",
                   "PARAMS", { "band100=-3&<>\"'" } },
    ReadableCase { "WhiteSpaceInValuesBecomesSpaces", "<PARAMS><PARAM id=\"level\" value=\"\t3\n\"/></PARAMS>", "PARAMS", { "level= 3 " } },
    ReadableCase { "ParamWithoutValueOrId", "<PARAMS><PARAM id=\"level\"/><PARAM value=\"3\"/></PARAMS>", "PARAMS", { "level" } },
    ReadableCase { "OnlyChildrenOfTheRootCount",
                   "<PARAMS><X a=\"1\"><Y><PARAM id=\"level\" value=\"9\"/></Y></X>text &amp; more<PARAM id=\"band100\" value=\"1\"/></PARAMS>",
                   "PARAMS", { "band100=1" } },
    ReadableCase { "OtherAttributesAndNamespacedNames", "<PARAMS><PARAM base64:v=\"-7.0\"/><PARAM x:y=\"1\" id=\"level\" value=\"2\"/></PARAMS>",
                   "PARAMS", { "level=2" } },
    ReadableCase { "EveryDuplicateIdKept", "<PARAMS><PARAM id=\"level\" value=\"1\"/><PARAM id=\"level\" value=\"2\"/></PARAMS>",
                   "PARAMS", { "level=1", "level=2" } },
    ReadableCase { "MultiByteCharacters", "<PARAMS><PARAM id=\"level\" value=\"Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x8e\xb8\"/></PARAMS>",
                   "PARAMS", { "level=Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x8e\xb8" } },
    ReadableCase { "EightLevelsDeep", "<A>" + repeat ("<B>", 7) + repeat ("</B>", 7) + "</A>", "A", {} },
    ReadableCase { "ThousandAndTwentyFourElements", "<PARAMS>" + repeat ("<X/>", 1022) + "<PARAM id=\"level\" value=\"4\"/></PARAMS>",
                   "PARAMS", { "level=4" } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct RefusedCase
{
    const char* name;
    // A std::string built with an explicit count where the text contains zero bytes, which a plain
    // literal would cut short.
    std::string text;

    friend void PrintTo (const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

class StateTextThatIsRefused : public ::testing::TestWithParam<RefusedCase> {};

// Refusal means no result at all. The reader must not hand back the parameters it had collected
// before it met the fault.
TEST_P (StateTextThatIsRefused, WholeAndAtOnce)
{
    EXPECT_FALSE (readStateText (GetParam().text).has_value());
}

// A good parameter placed beside the fault in many of the cases, so that a reader returning a
// partial result would have something to return.
static const std::string levelThree = "<PARAM id=\"level\" value=\"3\"/>";

// The limits are passed by the smallest step: nine levels, 1025 elements with the root, and 33
// attributes. 1 << 20 spaces plus the two tags exceed a megabyte by 17 bytes. Among the byte
// cases, C0 AF is a slash encoded in two bytes where one is enough, ED A0 80 encodes the surrogate
// D800, and F4 90 80 80 encodes 110000, one past the last Unicode character. The reference of a
// hundred nines overflows any integer type, so its digits cannot simply be added up without a
// bound.
INSTANTIATE_TEST_SUITE_P (Table, StateTextThatIsRefused, ::testing::Values (
    RefusedCase { "Empty", "" },
    RefusedCase { "OnlyADeclaration", declaration },
    RefusedCase { "TwoRoots", "<A/><B/>" },
    RefusedCase { "TextAfterTheRoot", "<A/>x" },
    RefusedCase { "Unclosed", "<PARAMS>" + levelThree },
    RefusedCase { "MismatchedEndTag", "<PARAMS>" + levelThree + "</PARAM>" },
    RefusedCase { "CrossedTags", "<A><B></A></B>" },
    RefusedCase { "Comment", "<PARAMS><!-- x -->" + levelThree + "</PARAMS>" },
    RefusedCase { "CData", "<PARAMS><![CDATA[x]]>" + levelThree + "</PARAMS>" },
    RefusedCase { "Doctype", "<?xml version=\"1.0\"?><!DOCTYPE PARAMS SYSTEM \"/etc/hostname\"><PARAMS/>" },
    RefusedCase { "EntityDeclaration", "<!DOCTYPE PARAMS [<!ENTITY a \"aaaa\">]><PARAMS/>" },
    RefusedCase { "ProcessingInstruction", "<PARAMS><?a?>" + levelThree + "</PARAMS>" },
    RefusedCase { "StylesheetInstruction", "<?xml-stylesheet href=\"a\"?><PARAMS/>" },
    RefusedCase { "DeclarationWithoutVersion", "<?xml encoding=\"UTF-8\"?><PARAMS/>" },
    RefusedCase { "DeclarationOfAnotherEncoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><PARAMS/>" },
    RefusedCase { "DuplicateAttribute", "<PARAMS><PARAM id=\"band100\" value=\"1\" value=\"-7\"/></PARAMS>" },
    RefusedCase { "AttributeWithoutValue", "<PARAMS><PARAM id=\"level\" value/></PARAMS>" },
    RefusedCase { "UnquotedValue", "<PARAMS><PARAM id=level value=3/></PARAMS>" },
    RefusedCase { "AttributesWithoutSpace", "<PARAMS><PARAM id=\"level\"value=\"3\"/></PARAMS>" },
    RefusedCase { "AngleBracketInValue", "<PARAMS><PARAM id=\"level\" value=\"<3\"/></PARAMS>" },
    RefusedCase { "UnknownEntity", "<PARAMS><PARAM id=\"level\" value=\"&minus;3\"/></PARAMS>" },
    RefusedCase { "UnterminatedReference", "<PARAMS><PARAM id=\"level\" value=\"&amp3\"/></PARAMS>" },
    RefusedCase { "ReferenceToNul", "<PARAMS><PARAM id=\"level\" value=\"&#0;\"/></PARAMS>" },
    RefusedCase { "ReferenceToASurrogate", "<PARAMS><PARAM id=\"level\" value=\"&#xD800;\"/></PARAMS>" },
    RefusedCase { "ReferenceBeyondUnicode", "<PARAMS><PARAM id=\"level\" value=\"&#x110000;\"/></PARAMS>" },
    RefusedCase { "EndlessReference", "<PARAMS>&#" + repeat ("9", 100) + ";</PARAMS>" },
    RefusedCase { "InvalidByteInAValue", "<PARAMS><PARAM id=\"level\" value=\"-1\xb5.0\"/></PARAMS>" },
    RefusedCase { "OverlongSlash", "<PARAMS><PARAM id=\"level\" value=\"\xc0\xaf\"/></PARAMS>" },
    RefusedCase { "EncodedSurrogate", "<PARAMS><PARAM id=\"level\" value=\"\xed\xa0\x80\"/></PARAMS>" },
    RefusedCase { "BeyondUnicode", "<PARAMS><PARAM id=\"level\" value=\"\xf4\x90\x80\x80\"/></PARAMS>" },
    RefusedCase { "TruncatedCharacterAtTheEnd", "<PARAMS>" + levelThree + "</PARAMS>\xf1" },
    RefusedCase { "TruncatedCharacterHidingText", std::string ("<PARAMS>\xf1\0\0\0", 12) + "<PARAM id=\"band100\" value=\"9\"/></PARAMS>" },
    RefusedCase { "Nul", std::string ("<PARAMS>\0", 9) + levelThree + "</PARAMS>" },
    RefusedCase { "ControlCharacter", "<PARAMS>\x01" + levelThree + "</PARAMS>" },
    RefusedCase { "NineLevelsDeep", "<A>" + repeat ("<B>", 8) + repeat ("</B>", 8) + "</A>" },
    RefusedCase { "ThousandAndTwentyFiveElements", "<PARAMS>" + repeat ("<X/>", 1024) + "</PARAMS>" },
    RefusedCase { "ThirtyThreeAttributes", "<PARAMS><PARAM" + [] { std::string a; for (int i = 0; i < 33; ++i) a += " a" + std::to_string (i) + "=\"\""; return a; }() + "/></PARAMS>" },
    RefusedCase { "MoreThanAMegabyte", "<PARAMS>" + std::string (1 << 20, ' ') + "</PARAMS>" },
    RefusedCase { "QuoteDesyncIntoDeepNesting", "<PARAMS><P x 0\"" + repeat ("<a>", 100000) + "\"/></PARAMS>" },
    RefusedCase { "QuoteDesyncIntoAnInstruction", "<PARAMS><P x 0\"<?a?>y\"/></PARAMS>" },
    RefusedCase { "DeeplyNested", "<PARAMS>" + repeat ("<a>", 100000) + levelThree + repeat ("</a>", 100000) + "</PARAMS>" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (StateBlock, TheHeaderIsCheckedAndTheLengthCutToTheData)
{
    // A text that reads well by itself, so each refusal further down comes from the header, the
    // length or the bytes added around it.
    const std::string text = "<PARAMS>" + levelThree + "</PARAMS>";

    using stateBlocks::stateBlock;
    using stateBlocks::magic;
    // Takes the block by value and drops its last byte, leaving the caller's string untouched.
    auto withoutClosingZero = [] (std::string block) { block.pop_back(); return block; };

    // Hands over the full byte count, so zeroes inside the block do not end it early.
    auto read = [] (const std::string& bytes) { return vo3::readStateBlock (bytes.data(), bytes.size()); };
    const auto size = (int32_t) text.size();

    EXPECT_TRUE (read (stateBlock (text)).has_value());
    // After the header the block has the text and one zero, far less than the length claims. The
    // cut leaves that zero at the end, and the reader has to drop it, since a zero within the text
    // is refused.
    EXPECT_TRUE (read (stateBlock (text, magic, size + 1000)).has_value()) << "a length past the end is cut to the data";
    // Here the cut ends right at the last character of the text, so the reader may drop a final
    // byte only if it is in fact a zero.
    EXPECT_TRUE (read (withoutClosingZero (stateBlock (text, magic, size + 1000))).has_value()) << "even without the closing zero";
    // The length covers the text alone, so the bytes after it are ignored; read as part of the
    // text, they would be refused as text after the root.
    EXPECT_TRUE (read (stateBlock (text + "garbage", magic, size)).has_value()) << "what follows the text is not read";

    EXPECT_FALSE (read (stateBlock (text, 0x21324357)).has_value());
    EXPECT_FALSE (read (stateBlock (text, magic, 0)).has_value());
    EXPECT_FALSE (read (stateBlock (text, magic, -1)).has_value());
    // One byte less removes the final > of the closing tag, which leaves the root unclosed.
    EXPECT_FALSE (read (stateBlock (text, magic, size - 1)).has_value()) << "a length short of the text cuts it";
    // The text now ends in a zero of its own, followed by the block's closing zero. One of them is
    // dropped, and the other remains in the text and makes it unreadable.
    EXPECT_FALSE (read (stateBlock (text + std::string (1, '\0'), magic, size + 1000)).has_value()) << "only the block's own closing zero";
    // Eight bytes have room for the magic and the length but leave nothing for a text.
    EXPECT_FALSE (read (std::string (8, '\0')).has_value());
    // The size claims 100 bytes, so the pointer has to be tested before anything is read through
    // it.
    EXPECT_FALSE (vo3::readStateBlock (nullptr, 100).has_value());
}

//==============================================================================
TEST (StateNumbers, DecimalsInfinitiesAndNaNReadAndAnythingElseDoesNot)
{
    const auto inf = std::numeric_limits<double>::infinity();
    // Overflow and underflow are results and not errors: 1e999 reads as infinity, which a restore
    // then clamps to the end of the range, and 1e-999 reads as 0. The long decimal has its first
    // nonzero digit more than three hundred places down, below the smallest double, so it gives 0
    // without using an exponent. 3.140000104904175 is the float nearest to 3.14 written out as a
    // double.
    const std::pair<const char*, double> numbers[] = {
        { "3", 3.0 }, { "-7.25", -7.25 }, { "+1.5", 1.5 }, { " \t0.0\n", 0.0 }, { "1e1", 10.0 }, { "-2.5E-1", -0.25 },
        { ".5", 0.5 }, { "3.140000104904175", 3.140000104904175 }, { "inf", inf }, { "-Infinity", -inf },
        { "1e999", inf }, { "-1e999", -inf }, { "1e-999", 0.0 }, { "0.0000000000000000000000000000000000000000000000000000000"
                                                                       "000000000000000000000000000000000000000000000000000000000"
                                                                       "000000000000000000000000000000000000000000000000000000000"
                                                                       "000000000000000000000000000000000000000000000000000000000"
                                                                       "000000000000000000000000000000000000000000000000000000000"
                                                                       "000000000000000000000000000000000000000000000000000000001", 0.0 },
    };

    for (const auto& [text, expected] : numbers)
    {
        const auto value = vo3::parseStateNumber (text);
        // Stops before the dereference below when the text was not read as a number.
        ASSERT_TRUE (value.has_value()) << text;
        EXPECT_EQ (*value, expected) << text;
    }

    // Tested apart from the table because NaN is not equal even to itself, so an equality check
    // could not pass.
    const auto nan = vo3::parseStateNumber ("nan");
    ASSERT_TRUE (nan.has_value());
    EXPECT_TRUE (std::isnan (*nan));

    // The whole text has to be a number. 3dB and -1x start with a good one and are still refused,
    // as are hexadecimal, a decimal comma, a doubled sign and an exponent missing its digits or
    // its mantissa. White space is accepted around a number but not inside it, so "1 2" fails. In
    // a restore, such a text leaves the parameter at its current value.
    for (const char* text : { "", " ", "loud", "3dB", "-1x", "0x10", "1,5", "--1", "+-1", "++1", "+", "-", "e5", "1e", "1 2" })
        EXPECT_FALSE (vo3::parseStateNumber (text).has_value()) << text;
}
