// SPDX-License-Identifier: GPL-3.0-or-later

#include "state/ParameterState.h"
#include "engine/ParameterValues.h"
#include "helpers/StateBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using vo3::ParameterSet;

namespace
{
    // The current set supplies whatever the block does not provide, so a test chooses it to differ
    // from the expected result. Passing data and size keeps zero bytes inside the block part of
    // the input.
    ParameterSet restoredFrom (const std::string& block, const ParameterSet& current = vo3::defaultParameters())
    {
        return vo3::restoredParameters (block.data(), block.size(), current);
    }

    // Puts children and root into a complete block, header included, in the form the plug-in
    // writes.
    std::string paramsBlock (const std::string& children, const std::string& root = "PARAMS")
    {
        return stateBlocks::stateBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">");
    }

    /** The values as the parameters hold them: on the 0.01 dB grid, counted from -15 in single precision. */
    ParameterSet onTheGrid (ParameterSet values)
    {
        // Covers the bands and the level, which share the gain range. The bypass switch is the
        // last entry and is left as it is.
        for (int index = 0; index < vo3::numBands + 1; ++index)
            values[(size_t) index] = vo3::GainRange::snapped (values[(size_t) index]);

        return values;
    }

    // Compares the bytes and not the numbers, so 0.0 and -0.0 count as different, which an
    // ordinary float comparison would miss.
    bool sameBits (const ParameterSet& a, const ParameterSet& b) { return std::memcmp (a.data(), b.data(), sizeof (a)) == 0; }
}

//==============================================================================
struct SavedValuesCase
{
    const char* name;
    ParameterSet values;
};

class StateBlockRoundTrip : public ::testing::TestWithParam<SavedValuesCase> {};

TEST_P (StateBlockRoundTrip, ReadsBackTheSameFloatsAndWritesTheSameBytesAgain)
{
    const auto& values = GetParam().values;
    const auto block = vo3::writeStateBlock (values);

    // Not the defaults: every value must come from the block.
    ParameterSet elsewhere {};
    // No case in the table contains 7, so a value that the block failed to supply cannot match by
    // accident.
    elsewhere.fill (7.0f);
    const auto restored = restoredFrom (block, elsewhere);

    EXPECT_TRUE (sameBits (restored, values));
    // Writing the restored set again must give the whole block, so the number format has to be
    // stable as well as exact.
    EXPECT_EQ (vo3::writeStateBlock (restored), block);
}

// The last case uses numbers such as 0.07 and -7.77, which have no exact binary form. They come
// back with the same bits only if the text carries enough digits for single precision.
INSTANTIATE_TEST_SUITE_P (Table, StateBlockRoundTrip, ::testing::Values (
    SavedValuesCase { "Defaults", vo3::defaultParameters() },
    SavedValuesCase { "Extremes", { -15.0f, 15.0f, -15.0f, 15.0f, -15.0f, 15.0f, -15.0f, 15.0f, 1.0f } },
    SavedValuesCase { "OnTheGridOffTheBinaryOne", onTheGrid ({ -14.99f, 0.07f, 3.33f, -0.01f, 12.47f, 0.1f, -7.77f, 14.99f, 0.0f }) }),
    [] (const auto& test) { return std::string (test.param.name); });

// Children are sorted by id as text, not by parameter index, so band1600 comes before band200.
// Index 0 appears as band100 and index 3 as band800. Whole numbers keep a decimal part, as in 0.0.
// Changing any of this changes the bytes and breaks the match with the VST3.
TEST (StateBlock, IsLaidOutAsTheVst3LaysItsStateOut)
{
    ParameterSet values = vo3::defaultParameters();
    values[0] = 3.5f;
    values[3] = -12.25f;
    values[vo3::levelParameter] = -2.0f;
    values[vo3::bypassParameter] = 1.0f;

    // A state the VST3 saved (tests/fuzz/seeds/state/settings.state): the same bytes.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"band100\" value=\"3.5\"/>"
                             "<PARAM id=\"band1600\" value=\"0.0\"/><PARAM id=\"band200\" value=\"0.0\"/>"
                             "<PARAM id=\"band3200\" value=\"0.0\"/><PARAM id=\"band400\" value=\"0.0\"/>"
                             "<PARAM id=\"band6400\" value=\"0.0\"/><PARAM id=\"band800\" value=\"-12.25\"/>"
                             "<PARAM id=\"bypass\" value=\"1.0\"/><PARAM id=\"level\" value=\"-2.0\"/></PARAMS>";
    EXPECT_EQ (vo3::writeStateBlock (values), stateBlocks::stateBlock (text));
}

//==============================================================================
struct RestoreCase
{
    const char* name;
    std::string block;
    // An index into the ParameterSet; the one entry the case is about. The test expects the others
    // to stay the same.
    int parameter;
    float expected;   // what it holds after, from 6 dB (the switch: on)
};

class StateBlockRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P (StateBlockRestore, TakesAValueAsTheVst3Does)
{
    const auto& c = GetParam();
    ParameterSet current {};
    current.fill (6.0f);
    // The switch starts at on because the 6 used for the gains is not a value it can hold.
    current[vo3::bypassParameter] = 1.0f;

    const auto restored = restoredFrom (c.block, current);
    EXPECT_EQ (restored[(size_t) c.parameter], c.expected);

    // Checks the remaining parameters as well, so a value that lands in the wrong slot is caught
    // even when the intended one is right.
    for (int other = 0; other < vo3::numParameters; ++other)
        if (other != c.parameter)
            EXPECT_EQ (restored[(size_t) other], current[(size_t) other]) << "parameter " << other;
}

// The gains start at 6 and have a default of 0, which separates a value that was kept, as for loud
// and nan, from one that was reset, as for a PARAM without a value. -4.504 lies 1049.6 steps of
// 0.01 above -15, rounds to 1050 and gives -4.5. 1e300 does not fit a float at all and must still
// end at 15.
INSTANTIATE_TEST_SUITE_P (Table, StateBlockRestore, ::testing::Values (
    RestoreCase { "OnTheGrid", paramsBlock ("<PARAM id=\"band400\" value=\"-4.5\"/>"), 2, -4.5f },
    RestoreCase { "SnappedToTheGrid", paramsBlock ("<PARAM id=\"band400\" value=\"-4.504\"/>"), 2, -4.5f },
    RestoreCase { "BeyondTheRange", paramsBlock ("<PARAM id=\"level\" value=\"1e300\"/>"), vo3::levelParameter, 15.0f },
    RestoreCase { "MinusInfinity", paramsBlock ("<PARAM id=\"level\" value=\"-inf\"/>"), vo3::levelParameter, -15.0f },
    RestoreCase { "NoNumberKeepsTheValue", paramsBlock ("<PARAM id=\"band400\" value=\"loud\"/>"), 2, 6.0f },
    RestoreCase { "NaNKeepsTheValue", paramsBlock ("<PARAM id=\"band400\" value=\"nan\"/>"), 2, 6.0f },
    RestoreCase { "NoValueIsTheDefault", paramsBlock ("<PARAM id=\"band400\"/>"), 2, 0.0f },
    RestoreCase { "TheLastChildCounts", paramsBlock ("<PARAM id=\"band400\" value=\"1\"/><PARAM id=\"band400\" value=\"2\"/>"), 2, 2.0f },
    RestoreCase { "RootInOtherLetterCase", paramsBlock ("<PARAM id=\"band400\" value=\"1\"/>", "params"), 2, 1.0f },
    RestoreCase { "SwitchOffAtOneHalf", paramsBlock ("<PARAM id=\"bypass\" value=\"0.5\"/>"), vo3::bypassParameter, 0.0f },
    RestoreCase { "OtherRootChangesNothing", paramsBlock ("<PARAM id=\"band400\" value=\"1\"/>", "SETTINGS"), 2, 6.0f },
    RestoreCase { "DamagedBlockChangesNothing", stateBlocks::stateBlock ("<PARAMS><PARAM id=\"band400\" value=\"1\""), 2, 6.0f },
    RestoreCase { "EmptyBlockChangesNothing", std::string(), 2, 6.0f }),
    [] (const auto& test) { return std::string (test.param.name); });
