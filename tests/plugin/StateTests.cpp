// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/ProcessorDriver.h"
#include "helpers/StateBlocks.h"

#include <map>
#include <optional>

using namespace processorDriver;

namespace
{
    using stateBlocks::magic;

    // Builds a plug-in state block as a juce::MemoryBlock. Passing a lengthField writes a length
    // that disagrees with the text, which the length cases rely on. Passing another magicNumber
    // gives a block whose first four bytes do not match.
    juce::MemoryBlock stateBlock (const std::string& xml, juce::uint32 magicNumber = magic,
                                  std::optional<juce::int32> lengthField = {})
    {
        return stateBlocks::stateBlock<juce::MemoryBlock> (xml, magicNumber, lengthField);
    }

    // The space after the declaration is part of the text the plug-in writes, so blocks made from
    // this have the same opening as a real save.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    // Wraps children in a root element behind the declaration. The root is a parameter because its
    // name decides the outcome: SETTINGS is turned away, while params and Params are accepted.
    std::string paramsXml (const std::string& children, const std::string& root = "PARAMS")
    {
        return declaration + "<" + root + ">" + children + "</" + root + ">";
    }

    // Reserves the full length first because some cases build strings of about sixteen megabytes
    // from pieces of a few bytes, and growing step by step would copy them again and again.
    std::string repeat (const std::string& text, size_t times)
    {
        std::string result;
        result.reserve (text.size() * times);

        for (size_t i = 0; i < times; ++i)
            result += text;

        return result;
    }

    using Values = std::map<juce::String, float>;

    /** A processor whose every parameter sits away from its default, so that
        any restore that touches a parameter shows. */
    class StateFixture : public ::testing::Test
    {
    protected:
        // Runs before each test body. A new processor holds zero for all nine parameters, so the
        // bands get 0.5 to 6.5, the level -7.25 and the bypass 1. A restore that wrongly falls
        // back to defaults then changes something. The reference copy is read back from the
        // processor, not taken from the numbers set here, so it already includes whatever the
        // parameters do to a value when they take it.
        void SetUp() override
        {
            for (int band = 0; band < 7; ++band)
                setPlain (processor, vo3::bands[(size_t) band].id, (float) band + 0.5f);

            setPlain (processor, "level", -7.25f);
            setPlain (processor, "bypass", 1.0f);
            initial = currentValues();
        }

        // Reads all parameters by id into a map, so that two moments can be compared as a whole
        // with one equality check.
        Values currentValues()
        {
            Values values;

            for (const auto& id : allIds())
                values[id] = plain (processor, id);

            return values;
        }

        // Feeds a block to the fixture's processor as a host would. An empty block goes through
        // the same call with a size of zero.
        void restore (const juce::MemoryBlock& block)
        {
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }

        Vo3Processor processor;
        // What the processor held at the end of SetUp. Tests compare against it and do not change
        // it.
        Values initial;
    };
}

//==============================================================================
TEST (SavedState, NewInstanceWritesTheHeaderThenOneLineOfXmlWithNineZeroes)
{
    Vo3Processor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // The reads below touch the first eight bytes, and size minus nine is unsigned arithmetic that
    // would wrap around on a shorter block, so the test stops here if the block is too small.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), magic);
    // Nine bytes are not text: four of magic, four of length and the closing zero. The length
    // field counts the text alone.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the eight header bytes and is read up to the closing zero checked
    // above, as no length is passed here.
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 9);

    // Children are looked up by id and not by position, so this test does not fix the order in
    // which they are written.
    for (const auto& id : allIds())
    {
        auto* child = xml->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getTagName(), "PARAM");
        // The fallback of -1.0 keeps a missing value attribute from passing as the expected zero.
        EXPECT_EQ (child->getDoubleAttribute ("value", -1.0), 0.0) << id;
    }
}

TEST_F (StateFixture, SavingAndRestoringReproducesEveryValue)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // A new instance starts at zero everywhere, and no value of the fixture is zero, so each match
    // must have come out of the block.
    Vo3Processor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto& [id, value] : initial)
        EXPECT_EQ (plain (restored, id), value) << id;
}

// Goes further than comparing values: the number texts, the order of the children and the header
// must also survive a restore and a second save, or the two blocks differ.
TEST_F (StateFixture, AStateRestoredIsSavedAgainByteForByte)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    Vo3Processor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedByOther;
    other.getStateInformation (savedByOther);

    EXPECT_EQ (savedByOther, saved);
}

//==============================================================================
struct RejectedCase
{
    const char* name;
    // A function and not a finished block, so that the large blocks are built when their test runs
    // and not while the table is being registered.
    std::function<juce::MemoryBlock()> makeBlock;

    // GoogleTest finds this friend through the argument type and prints the case name in place of
    // the raw bytes of the struct.
    friend void PrintTo (const RejectedCase& c, std::ostream* os) { *os << c.name; }
};

// StateFixture is already a ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StateThatIsNotOurs : public StateFixture,
                           public ::testing::WithParamInterface<RejectedCase> {};

// Compares exactly, without a tolerance: a refused block must not even rewrite a value with a
// rounded copy of itself.
TEST_P (StateThatIsNotOurs, LeavesEveryParameterAsItWas)
{
    restore (GetParam().makeBlock());
    EXPECT_EQ (currentValues(), initial);
}

// A well-formed parameter that would move the level from -7.25 to 3. Placed in a damaged block, it
// reveals a restore that applies what it could read. Having static storage, it can be used in the
// table's lambdas without a capture.
static const std::string levelThree = "<PARAM id=\"level\" value=\"3\"/>";

// Two kinds of block end the same way here. Some are turned away whole, such as one with a wrong
// magic, a length of 0 or -1, or broken XML. Others read well but name nothing usable: NaN, text
// that is no number, or LEVEL, since ids are compared with their letter case while the root name
// is not. EightBytes cuts a good block down to its header.
INSTANTIATE_TEST_SUITE_P (Table, StateThatIsNotOurs, ::testing::Values (
    RejectedCase { "Empty", [] { return juce::MemoryBlock(); } },
    RejectedCase { "EightBytes", [] { auto block = stateBlock (paramsXml (levelThree)); block.setSize (8); return block; } },
    RejectedCase { "OtherMagic", [] { return stateBlock (paramsXml (levelThree), 0x21324357); } },
    RejectedCase { "ZeroLength", [] { return stateBlock (paramsXml (levelThree), magic, 0); } },
    RejectedCase { "NegativeLength", [] { return stateBlock (paramsXml (levelThree), magic, -1); } },
    RejectedCase { "UnparseableXml", [] { return stateBlock ("<PARAMS><PARAM id=\"level\" value=\"3\""); } },
    RejectedCase { "NotXmlAtAll", [] { return stateBlock ("level=3"); } },
    RejectedCase { "OtherRoot", [] { return stateBlock (paramsXml (levelThree, "SETTINGS")); } },
    RejectedCase { "NaNValues", []
        {
            // Gives each parameter a NaN in an otherwise valid block, so this case rests on values
            // being ignored one by one and not on the text being refused.
            std::string children;
            for (const auto& id : allIds())
                children += "<PARAM id=\"" + id.toStdString() + "\" value=\"nan\"/>";
            return stateBlock (paramsXml (children));
        } },
    RejectedCase { "IdInOtherLetterCase", [] { return stateBlock (paramsXml ("<PARAM id=\"LEVEL\" value=\"3\"/>")); } },
    RejectedCase { "DeeplyNested", [] { return stateBlock (paramsXml (repeat ("<a>", 100000) + levelThree + repeat ("</a>", 100000))); } },
    RejectedCase { "DeeplyNestedSixteenMegabytes", []
        {
            // One level costs seven bytes, three for the opening tag and four for the closing one,
            // so 16777216 / 7 gives 2396745 levels. A parser that recurses once per level would
            // exhaust the stack long before that. The cast comes first so that the product is
            // computed as size_t.
            const auto depth = (size_t) 16 * 1024 * 1024 / 7;
            return stateBlock (paramsXml (repeat ("<a>", depth) + repeat ("</a>", depth)));
        } },
    RejectedCase { "UnclosedNestingSixteenMegabytes", [] { return stateBlock ("<PARAMS>" + repeat ("<a x='1'>", 16 * 1024 * 1024 / 9)); } },
    RejectedCase { "MillionsOfAttributes", []
        {
            // The names a0, a1 and so on are all different, so the block cannot be turned away for
            // a repeated attribute; the sheer number has to be dealt with. The element itself
            // would set the level if it were read.
            std::string attributes;
            for (int i = 0; i < 1500000; ++i)
                attributes += " a" + std::to_string (i) + "=\"\"";
            return stateBlock (paramsXml ("<PARAM id=\"level\" value=\"3\"" + attributes + "/>"));
        } },
    RejectedCase { "HundredsOfThousandsOfSiblings", []
        {
            // Each sibling has its own tag name, P0, P1 and so on, and none is PARAM, so although
            // they carry a good id and value they must not reach the level.
            std::string children;
            for (int i = 0; i < 600000; ++i)
                children += "<P" + std::to_string (i) + " id=\"level\" value=\"3\"/>";
            return stateBlock (paramsXml (children));
        } },
    RejectedCase { "DtdNamingAFile", []
        {
            // The parameter behind the document type is well formed, so an unchanged level shows
            // that the declaration alone is enough to turn the block away.
            return stateBlock ("<?xml version=\"1.0\"?><!DOCTYPE PARAMS SYSTEM \"/etc/hostname\">"
                               "<PARAMS><PARAM id=\"level\" value=\"3\"/></PARAMS>");
        } },
    RejectedCase { "QuotesHidingClosingTags", []
        {
            // The attribute value contains text that looks like the end of an element. A scan that
            // counts tags without regard to quotes sees each element close at once, while the real
            // nesting is 100000 deep.
            return stateBlock (paramsXml (repeat ("<a x=\"/></a>\">", 100000) + levelThree + repeat ("</a>", 100000)));
        } },
    RejectedCase { "QuoteDesyncIntoDeepNesting", []
        {
            // The quote stands where no attribute value can begin. A scan that merely pairs quotes
            // takes the 100000 tags for quoted text, while a parser that reads on past the error
            // meets them as real nesting.
            return stateBlock (declaration + "<PARAMS><P x 0\"" + repeat ("<a>", 100000) + "\"/></PARAMS>");
        } },
    RejectedCase { "QuoteDesyncIntoAnInstruction", [] { return stateBlock (declaration + "<PARAMS><P x 0\"<?a?>y\"/></PARAMS>"); } },
    RejectedCase { "TruncatedCharacterAtTheVeryEnd", [] { return stateBlock (declaration + "<PARAMS>\xf1"); } },
    RejectedCase { "TruncatedCharacterHidingText", []
        {
            // The explicit count of 12 keeps the zero bytes in the string: eight characters of
            // <PARAMS>, then the byte F1 and three zeroes. F1 announces a character of four bytes,
            // so a decoder that skips the next three unchecked passes over the zeroes and reads
            // the parameter behind them, while one that stops at a zero never sees it.
            return stateBlock (declaration + std::string ("<PARAMS>\xf1\0\0\0", 12) + "<PARAM id=\"band100\" value=\"9\"/></PARAMS>");
        } },
    RejectedCase { "DuplicateValue", [] { return stateBlock (paramsXml ("<PARAM id=\"band100\" value=\"1\" value=\"-7\"/>")); } },
    RejectedCase { "InvalidUtf8InAValue", [] { return stateBlock (paramsXml ("<PARAM id=\"level\" value=\"-1\xb5.0\"/>")); } },
    RejectedCase { "Base64AttributeWithANegativeSize", [] { return stateBlock (paramsXml ("<PARAM base64:v=\"-7.0\"/>")); } },
    RejectedCase { "Base64AttributeOfOnePointFiveGigabytes", [] { return stateBlock (paramsXml ("<PARAM base64:v=\"1500000000.A\"/>")); } },
    RejectedCase { "ValueThatIsNoNumber", [] { return stateBlock (paramsXml ("<PARAM id=\"level\" value=\"loud\"/><PARAM id=\"band100\" value=\"-1x\"/>")); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct AcceptedCase
{
    const char* name;
    std::string children;
    // Holds just the parameters expected to differ from the fixture's values; those not listed are
    // expected to stay as they were.
    Values changes;

    friend void PrintTo (const AcceptedCase& c, std::ostream* os) { *os << c.name; }
};

class StateRestoreRules : public StateFixture,
                          public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P (StateRestoreRules, SetWhatTheBlockNamesAndKeepTheRest)
{
    restore (stateBlock (paramsXml (GetParam().children)));

    // The expectation starts as a full copy of the values before the restore and is then
    // overwritten with the listed changes, so a parameter the block does not name is checked too.
    auto expected = initial;
    for (const auto& [id, value] : GetParam().changes)
        expected[id] = value;

    // Plain values on the grid are -15 + k * 0.01 in float: compare to a hair.
    for (const auto& [id, value] : currentValues())
        EXPECT_NEAR (value, expected[id], 1.0e-5f) << id;
}

// A missing value and an unusable one are treated differently: a PARAM without a value sends the
// level to its default of 0, while nan leaves the parameter alone. Infinity counts as a number and
// is clamped, like 40, to 15. Snapping works in steps of 0.01 counted from -15: 3.14159 lies
// 1814.159 steps up, which rounds to 1814 and gives 3.14.
INSTANTIATE_TEST_SUITE_P (Table, StateRestoreRules, ::testing::Values (
    AcceptedCase { "OnlyLevel", "<PARAM id=\"level\" value=\"3\"/>", { { "level", 3.0f } } },
    AcceptedCase { "NoChildren", "", {} },
    AcceptedCase { "LevelWithoutValueGoesToDefault", "<PARAM id=\"level\"/>", { { "level", 0.0f } } },
    AcceptedCase { "AboveRangeClamps", "<PARAM id=\"band100\" value=\"40\"/>", { { "band100", 15.0f } } },
    AcceptedCase { "BelowRangeClamps", "<PARAM id=\"band100\" value=\"-99\"/>", { { "band100", -15.0f } } },
    AcceptedCase { "InfinityClamps", "<PARAM id=\"band200\" value=\"inf\"/>", { { "band200", 15.0f } } },
    AcceptedCase { "SnapsToTheGrid", "<PARAM id=\"band400\" value=\"3.14159\"/>", { { "band400", 3.14f } } },
    AcceptedCase { "BypassOff", "<PARAM id=\"bypass\" value=\"0\"/>", { { "bypass", 0.0f } } },
    AcceptedCase { "NaNIgnoredOthersApplied", "<PARAM id=\"level\" value=\"nan\"/><PARAM id=\"band800\" value=\"-2\"/>",
                   { { "band800", -2.0f } } },
    AcceptedCase { "UnknownChildrenIgnored", "<PARAM id=\"gain\" value=\"3\"/><OTHER/><PARAM id=\"band6400\" value=\"1\"/>",
                   { { "band6400", 1.0f } } },
    AcceptedCase { "OrderDoesNotMatter", "<PARAM id=\"bypass\" value=\"0\"/><PARAM id=\"band100\" value=\"-1\"/>",
                   { { "bypass", 0.0f }, { "band100", -1.0f } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The spelling of the root that was read becomes the spelling written by later saves. The block
// names one parameter, yet the save holds nine children, so those it leaves out are still written.
TEST_F (StateFixture, RootInOtherLetterCaseIsAcceptedAndKeptForLaterSaves)
{
    restore (stateBlock (paramsXml ("<PARAM id=\"level\" value=\"3\"/>", "params")));
    EXPECT_EQ (plain (processor, "level"), 3.0f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "params");
    EXPECT_EQ (xml->getNumChildElements(), 9);
}

TEST_F (StateFixture, LengthFieldBeyondTheDataIsCutToTheData)
{
    const auto xml = paramsXml ("<PARAM id=\"level\" value=\"3\"/>");
    // The field claims 1000 bytes more than the text has. The reader must stop at the end of the
    // block and still accept what is there.
    restore (stateBlock (xml, magic, (juce::int32) xml.size() + 1000));
    EXPECT_EQ (plain (processor, "level"), 3.0f);
}

//==============================================================================
/*  Whatever the plug-in takes in, it gives back and takes in again the same:
    restore a block, save, restore that into a fresh instance and save again.
    The values match, and so do the bytes of the two saves. */
struct RoundTripCase
{
    const char* name;
    // Called once per test; the resulting block goes into the fixture's processor, which still
    // holds the values from SetUp.
    std::function<juce::MemoryBlock()> makeBlock;

    friend void PrintTo (const RoundTripCase& c, std::ostream* os) { *os << c.name; }
};

class WhatIsRestoredSavesAndRestoresTheSame : public StateFixture,
                                              public ::testing::WithParamInterface<RoundTripCase> {};

// Saves three times and expects the same bytes: from the processor that took the original block,
// from a fresh one given that save, and from the first processor after it has taken its own save.
// A value rounded a little further on each pass, or a child added each time, would show up here.
TEST_P (WhatIsRestoredSavesAndRestoresTheSame, ValuesAndBytes)
{
    restore (GetParam().makeBlock());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    Vo3Processor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& id : allIds())
        EXPECT_EQ (plain (fresh, id), plain (processor, id)) << id;

    juce::MemoryBlock savedAgain;
    fresh.getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, saved);

    restore (saved);
    juce::MemoryBlock savedOnceMore;
    processor.getStateInformation (savedOnceMore);
    EXPECT_EQ (savedOnceMore, saved);

    // Skips the eight header bytes and leaves out the closing zero, which makes nine bytes that
    // are not text.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 9) << "one child per parameter, nothing else";
}

INSTANTIATE_TEST_SUITE_P (Table, WhatIsRestoredSavesAndRestoresTheSame, ::testing::Values (
    RoundTripCase { "OwnState", [] { juce::MemoryBlock b; Vo3Processor p; p.getStateInformation (b); return b; } },
    RoundTripCase { "ThousandAndFifteenUnknownChildren", []
        {
            // The count is chosen for what a save would hold if unknown children were kept: 1015
            // of them, nine parameters and the root make 1025 elements, one more than the 1024 the
            // state reader accepts, so the plug-in could not read its own save.
            return stateBlock (paramsXml (repeat ("<UNKNOWN a=\"1\"/>", 1015) + "<PARAM id=\"level\" value=\"3\"/>"));
        } },
    RoundTripCase { "RootInOtherLetterCase", [] { return stateBlock (paramsXml ("<PARAM id=\"band800\" value=\"-4.5\"/>", "Params")); } },
    RoundTripCase { "FractionalBypass", [] { return stateBlock (paramsXml ("<PARAM id=\"bypass\" value=\"0.13\"/>")); } },
    RoundTripCase { "OddValues", []
        {
            // Covers the ways a value is altered on the way in: 3.14159 snaps to 3.14, 1e9 and
            // -inf clamp to 15 and -15, nan keeps what SetUp gave the band, the level without a
            // value goes to 0, and the spaces and plus sign around 2.5 are accepted.
            return stateBlock (paramsXml ("<PARAM id=\"band100\" value=\"3.14159\"/><PARAM id=\"band200\" value=\"1e9\"/>"
                                          "<PARAM id=\"band400\" value=\"-inf\"/><PARAM id=\"band800\" value=\"nan\"/>"
                                          "<PARAM id=\"level\"/><PARAM id=\"band1600\" value=\" +2.5 \"/>"));
        } },
    RoundTripCase { "DuplicateIds", []
        {
            // Two children with one id must shrink to a single child in the save, or the count of
            // nine at the end of the test fails.
            return stateBlock (paramsXml ("<PARAM id=\"level\" value=\"1\"/><PARAM id=\"level\" value=\"-2\"/>"));
        } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (StateFixture, OfDuplicateIdsTheLastCountsAsTheValueTreeStateReadsThem)
{
    restore (stateBlock (paramsXml ("<PARAM id=\"level\" value=\"1\"/><PARAM id=\"level\" value=\"-2\"/>")));
    EXPECT_EQ (plain (processor, "level"), -2.0f);
}

TEST_F (StateFixture, AFractionalSwitchValueIsRoundedByTheSameRuleAsEverywhere)
{
    // The first pair spells out its type so that the list has an element type and the rest can be
    // bare braces. The order matters, as one processor serves all four: bypass starts at 1, 0.13
    // turns it off and 0.51 turns it on again. Exactly one half counts as off, and 7 is clamped to
    // on.
    for (const auto& [text, expected] : { std::pair<const char*, float> { "0.13", 0.0f }, { "0.5", 0.0f }, { "0.51", 1.0f }, { "7", 1.0f } })
    {
        restore (stateBlock (paramsXml ("<PARAM id=\"bypass\" value=\"" + std::string (text) + "\"/>")));
        EXPECT_EQ (plain (processor, "bypass"), expected) << text;
        // getValue returns the normalised value. It must be exactly 0 or 1 as well, so that no
        // fraction such as 0.51 stays behind a plain value that already looks rounded.
        EXPECT_EQ (processor.apvts.getParameter ("bypass")->getValue(), expected) << text;
    }
}
