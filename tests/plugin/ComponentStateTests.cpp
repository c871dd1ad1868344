// SPDX-License-Identifier: GPL-3.0-or-later

/*  Component states handed to the built bundle as a host hands them over when
    it opens a project or loads a .vstpreset: IComponent::setState, then the
    controller's setComponentState, through the SDK's interfaces alone. JUCE's
    VST3 client reads its own trailer first, before the plug-in's reader sees a
    byte: whatever a damaged trailer says, the host survives, the parameters
    are what the valid part says (or stay), and the host can save again.
    Built for Linux, for the address-sanitizer tree and for Windows (Wine).
*/

#include "helpers/ComponentStates.h"
#include "helpers/vst3host/PlugIn.h"

#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace sdkHost;
using namespace componentStates;

namespace
{
    using Values = std::array<double, vo3::numParameters + 1>;   // normalised: the nine, then the host's bypass

    const std::array<float, vo3::numParameters> blockValues { -1.5f, 0.0f, 2.0f, 5.5f, 4.0f, 1.0f, -1.0f, 2.0f, 0.0f };
    const std::array<float, vo3::numParameters> earlierValues { 3.0f, -4.0f, 7.5f, 0.0f, -12.0f, 15.0f, -15.0f, -6.0f, 1.0f };

    Values normalised (const std::array<float, vo3::numParameters>& dB, bool hostBypass)
    {
        Values values {};

        for (int parameter = 0; parameter < vo3::numParameters; ++parameter)
            values[(size_t) parameter] = parameter == vo3::bypassParameter ? dB[(size_t) parameter]
                                                                           : (dB[(size_t) parameter] + 15.0) / 30.0;

        values.back() = hostBypass ? 1.0 : 0.0;
        return values;
    }

    std::string stateOf (PlugIn& plugIn)
    {
        auto* stream = new MemoryStream();
        std::string bytes;

        if (plugIn.component->getState (stream) == kResultOk)
            bytes.assign (stream->getData(), (size_t) stream->getSize());

        stream->release();
        return bytes;
    }

    /** As a host restores a state: the component, then the controller, from the same bytes. */
    void restore (PlugIn& plugIn, const std::string& bytes)
    {
        for (auto* part : { (FUnknown*) plugIn.component, (FUnknown*) plugIn.controller })
        {
            auto* stream = new MemoryStream (const_cast<char*> (bytes.data()), (TSize) bytes.size());

            if (part == plugIn.component)
                plugIn.component->setState (stream);
            else
                EXPECT_EQ (plugIn.controller->setComponentState (stream), kResultOk) << "a host then reads the values itself";

            stream->release();
        }
    }

    Values valuesOf (PlugIn& plugIn)
    {
        Values values {};

        for (size_t i = 0; i < values.size(); ++i)
            values[i] = plugIn.controller->getParamNormalized (plugIn.parameterIds[i]);

        return values;
    }

    void expectValues (const Values& actual, const Values& expected)
    {
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1.0e-6) << "parameter " << i;
    }

    /** A tree nested so deep, each level one child of the one above. */
    std::string nestedTrees (int depth)
    {
        std::string bytes;

        for (int level = 0; level < depth; ++level)
            bytes += name ("t") + compressedInt (0) + compressedInt (1);

        return bytes + name ("t") + compressedInt (0) + compressedInt (0);
    }

    std::string nestedArrays (int depth)
    {
        // Each array holds the next; the innermost is empty. Sizes are worked out from the inside.
        std::string value = compressedInt (2) + '\x07' + compressedInt (0);

        for (int level = 0; level < depth; ++level)
        {
            const auto contents = compressedInt (1) + value;
            value = compressedInt ((int64_t) contents.size() + 1) + '\x07' + contents;
        }

        return tree (identifier, name ("Bypass") + value, 1);
    }

    /** A private part that cannot be read whole. Where it names the host's
        bypass, it says off: the state before it had it on. */
    struct DamagedPrivateData
    {
        const char* name;
        std::function<std::string()> make;

        friend void PrintTo (const DamagedPrivateData& c, std::ostream* os) { *os << c.name; }
    };

    /** Every proper start of the private data JUCE writes. */
    std::vector<std::string> truncations()
    {
        const auto whole = privateData (false);
        std::vector<std::string> starts;

        for (size_t length = 1; length < whole.size(); ++length)
            starts.push_back (whole.substr (0, length));

        return starts;
    }

    class ComponentState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (plugIn.ready);
            // The host's bypass on: a damaged private part that JUCE half read would switch it off.
            restore (plugIn, componentState (pluginBlock (earlierValues), privateData (true)));
            expectValues (valuesOf (plugIn), normalised (earlierValues, true));
        }

        /** The host saves, and what it saved restores in a new instance to the
            same values and saves again to the same bytes. */
        void expectTheHostCanSave()
        {
            const auto saved = stateOf (plugIn);
            ASSERT_FALSE (saved.empty());

            PlugIn reopened (Vst::SpeakerArr::kStereo);
            restore (reopened, saved);
            expectValues (valuesOf (reopened), valuesOf (plugIn));
            EXPECT_EQ (stateOf (reopened), saved);
        }

        PlugIn plugIn { Vst::SpeakerArr::kStereo };
    };

    class DamagedPrivatePart : public ComponentState, public ::testing::WithParamInterface<DamagedPrivateData> {};
    class TrailerSize : public ComponentState, public ::testing::WithParamInterface<uint64_t> {};
    class StateOfTheTrailerAlone : public ComponentState, public ::testing::WithParamInterface<uint64_t> {};
}

TEST_F (ComponentState, AStateAsJuceWritesItRestoresEveryValueAndSavesBackByteForByte)
{
    for (const bool hostBypass : { true, false })
    {
        const auto block = pluginBlock (blockValues);
        const auto state = componentState (block, privateData (hostBypass));
        restore (plugIn, state);
        expectValues (valuesOf (plugIn), normalised (blockValues, hostBypass));

        // The plug-in lists its parameters in an order of its own; JUCE's trailer is as made here.
        const auto saved = stateOf (plugIn);
        ASSERT_EQ (saved.size(), state.size());
        EXPECT_EQ (saved.substr (block.size()), state.substr (block.size()));
        expectTheHostCanSave();
    }
}

TEST_P (TrailerSize, ThatDoesNotFitTheBlockLeavesTheBlockToThePlugInsReaderAndTheHostsBypassAsItWas)
{
    // The size a damaged trailer gives, from one past what fits to the largest an int64 holds, unsigned.
    const auto block = pluginBlock (blockValues);
    restore (plugIn, componentState (block, privateData (false), GetParam()));

    expectValues (valuesOf (plugIn), normalised (blockValues, true));
    expectTheHostCanSave();
}

INSTANTIATE_TEST_SUITE_P (TooLarge, TrailerSize, ::testing::Values (
    (uint64_t) pluginBlock (blockValues).size() + privateData (false).size() + 1,
    (uint64_t) 1 << 31, (uint64_t) 1 << 32, (uint64_t) std::numeric_limits<int64_t>::max(),
    (uint64_t) std::numeric_limits<int64_t>::max() + 1, std::numeric_limits<uint64_t>::max() - 30,
    std::numeric_limits<uint64_t>::max()),
    [] (const auto& info) { return "Size" + std::to_string (info.param); });

TEST_F (ComponentState, ATrailerSizeThatFitsButIsWrongLeavesTheHostsBypassAsItWas)
{
    const auto block = pluginBlock (blockValues);
    const auto data = privateData (false);

    // Each makes JUCE read a private part that is no tree: an empty one, the
    // last byte, one byte too many, the whole block.
    for (const uint64_t size : { (uint64_t) 0, (uint64_t) 1, (uint64_t) data.size() + 1, (uint64_t) (block.size() + data.size()) })
    {
        SCOPED_TRACE (size);
        SetUp();
        restore (plugIn, componentState (block, data, size));

        // The plug-in's reader takes its block by the length it declares, whatever follows it.
        const auto values = valuesOf (plugIn);
        EXPECT_EQ (values.back(), 1.0);

        if (size <= data.size())
            expectValues (values, normalised (blockValues, true));

        expectTheHostCanSave();
    }
}

TEST_P (StateOfTheTrailerAlone, ChangesNothingWhateverSizeItGives)
{
    // 23 bytes (the size field and the identifier) and 31 (the zeros too): no block at all.
    for (const auto& state : { componentState ("", "", GetParam()).substr (8), componentState ("", "", GetParam()) })
    {
        SCOPED_TRACE (state.size());
        restore (plugIn, state);
        expectValues (valuesOf (plugIn), normalised (earlierValues, true));
        expectTheHostCanSave();
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, StateOfTheTrailerAlone, ::testing::Values (
    (uint64_t) 0, (uint64_t) 1, (uint64_t) 8, (uint64_t) 23, (uint64_t) 31, (uint64_t) 1 << 31,
    (uint64_t) std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max()),
    [] (const auto& info) { return "Size" + std::to_string (info.param); });

TEST_P (DamagedPrivatePart, IsIgnoredAndTheRestOfTheStateRestores)
{
    restore (plugIn, componentState (pluginBlock (blockValues), GetParam().make()));
    expectValues (valuesOf (plugIn), normalised (blockValues, true));
    expectTheHostCanSave();
}

INSTANTIATE_TEST_SUITE_P (Table, DamagedPrivatePart, ::testing::Values (
    DamagedPrivateData { "billions_of_properties", [] { return name (identifier) + compressedInt (2147483647); } },
    DamagedPrivateData { "a_negative_property_count", [] { return name (identifier) + compressedInt (-1) + compressedInt (0); } },
    DamagedPrivateData { "a_count_of_five_bytes", [] { return name (identifier) + "\x05\x01\x01\x01\x01\x01" + compressedInt (0); } },
    DamagedPrivateData { "an_array_of_billions", [] {
        return tree (identifier, name ("Bypass") + compressedInt (6) + '\x07' + compressedInt (2147483647), 1); } },
    DamagedPrivateData { "billions_of_children", [] { return name (identifier) + compressedInt (0) + compressedInt (2147483647); } },
    DamagedPrivateData { "trees_nine_deep", [] { return nestedTrees (9); } },
    DamagedPrivateData { "trees_a_hundred_thousand_deep", [] { return nestedTrees (100000); } },
    DamagedPrivateData { "arrays_nine_deep", [] { return nestedArrays (9); } },
    DamagedPrivateData { "arrays_ten_thousand_deep", [] { return nestedArrays (10000); } },
    DamagedPrivateData { "a_value_longer_than_the_data", [] { return tree (identifier, name ("Bypass") + compressedInt (100) + '\x03', 1); } },
    DamagedPrivateData { "a_value_of_the_wrong_size", [] { return tree (identifier, name ("Bypass") + compressedInt (3) + '\x03' + "xx", 1); } },
    DamagedPrivateData { "a_type_that_is_not_utf8", [] { return tree ("JUCE\xff\xfe", name ("Bypass") + boolValue (false), 1); } },
    DamagedPrivateData { "a_property_name_that_is_not_utf8", [] { return tree (identifier, name ("By\xc3") + boolValue (false), 1); } },
    DamagedPrivateData { "an_empty_type", [] { return tree ("", name ("Bypass") + boolValue (false), 1); } },
    DamagedPrivateData { "an_empty_property_name", [] { return tree (identifier, name ("") + boolValue (false), 1); } },
    DamagedPrivateData { "a_name_without_its_zero", [] { return identifier; } },
    DamagedPrivateData { "text_that_is_not_utf8", [] { return tree (identifier, name ("Bypass") + textValue ("\xe2\x82"), 1); } },
    DamagedPrivateData { "a_tree_that_is_not_juces", [] { return tree ("Other", name ("Bypass") + boolValue (false), 1); } },
    DamagedPrivateData { "bytes_after_the_tree", [] { return privateData (false) + "x"; } },
    DamagedPrivateData { "more_than_64_kib", [] {
        return tree (identifier, name ("Bypass") + boolValue (false) + name ("x") + textValue (std::string (70000, 'x')), 2); } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ComponentState, EveryCutOfThePrivatePartIsIgnored)
{
    for (const auto& start : truncations())
    {
        SCOPED_TRACE (start.size());
        SetUp();
        restore (plugIn, componentState (pluginBlock (blockValues), start));
        expectValues (valuesOf (plugIn), normalised (blockValues, true));
    }

    expectTheHostCanSave();
}

TEST_F (ComponentState, AStateEndingInTheStartOfACharacterIsReadNoFurther)
{
    // JUCE compared its identifier by decoding the last bytes as UTF-8, which
    // reads past the block when they end in the start of a character: the
    // address sanitizer's tree sees that read.
    for (const std::string end : { "\xc3", "\xe2\x82", "\xf0\x9f\x8e" })
    {
        const auto block = pluginBlock (blockValues);
        restore (plugIn, block + identifier.substr (0, identifier.size() - end.size()) + end);
        expectValues (valuesOf (plugIn), normalised (blockValues, true));
    }

    expectTheHostCanSave();
}
