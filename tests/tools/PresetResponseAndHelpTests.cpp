// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/ToolTestSupport.h"
#include "dsp/ChannelDefinition.h"
#include "FactoryPresets.h"
#include "command-line/Help.h"

#include <complex>
#include <map>

using namespace toolTests;

namespace
{
    // The map is sorted by frequency, so its last entry is the highest one measured. Frequencies
    // are looked up as exact doubles, which works for those the file writes as plain numbers such
    // as 100.
    std::map<double, double> readResponse (const std::string& csv)
    {
        juce::StringArray lines;
        lines.addLines (juce::String (csv));
        std::map<double, double> gains;

        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_EQ (lines[0], "frequency_hz,gain_db");

        for (int i = 1; i < lines.size(); ++i)
            if (lines[i].isNotEmpty())
                gains[lines[i].upToFirstOccurrenceOf (",", false, false).getDoubleValue()]
                    = lines[i].fromFirstOccurrenceOf (",", false, false).getDoubleValue();

        return gains;
    }

    /** The gain of the channel's definition at `hz`, from the coefficients it
        settles on, evaluated exactly: what its filters do to a steady sine. */
    double definitionGainDb (const std::array<float, 7>& gains, double rate, double hz)
    {
        ChannelDefinition channel;
        channel.prepare (rate);

        // One second of silence, as many samples as the rate, with the wanted gains held, so that
        // the coefficients have settled before they are read.
        for (int i = 0; i < (int) rate; ++i)
            channel.process (0.0f, gains.data(), 0.0f, (float) rate);

        // The point on the unit circle for this frequency. A quarter of the sample rate, for
        // example, gives a quarter turn, z = i.
        const auto z = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hz / rate);
        std::complex<double> response = 1.0;

        // Dividing by z is a delay of one sample. The seven filters run one after the other, so
        // their responses multiply. The sums are done in double, although the coefficients come
        // from the channel as they are.
        for (int k = 0; k < 7; ++k)
            response *= ((double) channel.b0[k] + (double) channel.b1[k] / z + (double) channel.b2[k] / (z * z))
                        / (1.0 + (double) channel.a1[k] / z + (double) channel.a2[k] / (z * z));

        // From a ratio to decibels: twice the amplitude is about +6.02 dB.
        return 20.0 * std::log10 (std::abs (response));
    }
}

//==============================================================================
TEST (Vo3Response, MeasuresWhatThePedalDoesAtEveryRateItRunsAt)
{
    for (double rate : { 48000.0, 384000.0 })
    {
        // A new workspace for each rate, so the second pass can't read the CSV file of the first.
        Workspace files;
        // Cast to int first, as std::to_string would write the double as 48000.000000.
        const auto run = runTool ({ "response", "--band100", "15", "--band3200", "-9", "--rate", std::to_string ((int) rate),
                                    "--csv", files["response.csv"] });
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto gains = readResponse (files.read ("response.csv"));
        // Asserted before the values are used, since at() below throws for a frequency that isn't
        // in the file.
        ASSERT_EQ (gains.count (100.0), 1u);
        ASSERT_EQ (gains.count (20.0), 1u);
        EXPECT_GT (gains.rbegin()->first, 19000.0);

        // The gains are in band order, so index 0 is 100 Hz and index 5 is 3200 Hz. The
        // frequencies include two between or below the raised and lowered bands, where the
        // filters' skirts add up.
        for (double hz : { 20.0, 100.0, 800.0, 3200.0 })
            EXPECT_NEAR (gains.at (hz), definitionGainDb ({ 15.0f, 0, 0, 0, 0, -9.0f, 0 }, rate, hz), 0.02) << hz << " Hz at " << rate;
    }
}

TEST (Vo3Response, ThePlotSaysWhatWasMeasuredPresetIncluded)
{
    Workspace files;
    ASSERT_EQ (runTool ({ "preset", "save", files["warm.preset"], "--band200", "7.25" }).exitCode, 0);
    // The band comes from the preset and the level from the command line, so the plot has to
    // combine both.
    const auto run = runTool ({ "response", "--preset", files["warm.preset"], "--level", "-3", "--png", files["plot.png"] });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // A file that can't be read gives an image without size, so the checks of the size also show
    // that there is a picture.
    const auto plot = juce::ImageFileFormat::loadFrom (juce::File (juce::String (files["plot.png"])));
    EXPECT_EQ (plot.getWidth(), 960);
    EXPECT_EQ (plot.getHeight(), 540);

    // Half the size, for a page of small plots; the same picture, scaled.
    ASSERT_EQ (runTool ({ "response", "--preset", files["warm.preset"], "--level", "-3", "--png", files["small.png"], "--scale", "0.5" }).exitCode, 0);
    const auto small = juce::ImageFileFormat::loadFrom (juce::File (juce::String (files["small.png"])));
    EXPECT_EQ (small.getWidth(), 480);
    EXPECT_EQ (small.getHeight(), 270);
    // The small plot is drawn at its own size, so its lines and letters don't match a shrunken
    // picture pixel by pixel. The two are compared loosely, by brightness.
    const auto downscaled = plot.rescaled (480, 270, juce::Graphics::mediumResamplingQuality);
    int unlike = 0;

    // Every third pixel each way is enough: 160 by 90, or 14400 of them. A pixel counts as unlike
    // when the brightness, from 0 to 1, is off by more than a quarter.
    for (int y = 0; y < 270; y += 3)
        for (int x = 0; x < 480; x += 3)
            unlike += std::abs (downscaled.getPixelAt (x, y).getBrightness() - small.getPixelAt (x, y).getBrightness()) > 0.25f;

    // 480 * 270 / 9 is the number of pixels looked at, and a twentieth of that is 720. The test
    // fails from 720 unlike pixels on, which is 5 percent.
    EXPECT_LT (unlike, 480 * 270 / 9 / 20) << "most of the picture as the full-size one, halved";

    const auto wrongType = runTool ({ "response", "--png", files["plot.jpg"] });
    // Status 2 is for a mistake in the command itself, where 1 is for work that failed.
    EXPECT_EQ (wrongType.exitCode, 2);
    EXPECT_NE (wrongType.err.find ("give the file a .png name"), std::string::npos) << wrongType.err;
}

//==============================================================================
TEST (Vo3Presets, AVstPresetCarriesSettingsBothWaysAndShows)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, {}, floatNoise (2 * 20000));

    ASSERT_EQ (runTool ({ "preset", "save", files["warm.vstpreset"], "--band200", "7.25", "--band6400", "-12", "--level", "-1.5" }).exitCode, 0);

    // The standard file a VST3 host saves: its header names our processor.
    const auto preset = files.read ("warm.vstpreset");
    EXPECT_EQ (preset.substr (0, 4), "VST3");
    // In a .vstpreset file the class ID is 32 characters of text, after the 4 bytes of "VST3" and
    // 4 bytes of version. A host uses it to match the preset to the plug-in, so a changed ID would
    // cut off presets already saved.
    EXPECT_EQ (preset.substr (8, 32), "ABCDEF019182FAEB5A6164655A6F3330");

    const auto shown = runTool ({ "preset", "show", files["warm.vstpreset"] });
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    // The spaces matter in these: the names and the values stand in columns.
    EXPECT_NE (shown.out.find ("200 Hz    +7.25 dB"), std::string::npos) << shown.out;
    EXPECT_NE (shown.out.find ("6.4 kHz  -12.00 dB"), std::string::npos) << shown.out;
    EXPECT_NE (shown.out.find ("Level     -1.50 dB"), std::string::npos) << shown.out;

    // Converted to the plug-in's own preset and back, it renders the same audio.
    ASSERT_EQ (runTool ({ "preset", "save", files["warm.preset"], "--preset", files["warm.vstpreset"] }).exitCode, 0);
    ASSERT_EQ (runTool ({ "preset", "save", files["again.vstpreset"], "--preset", files["warm.preset"] }).exitCode, 0);
    // The reference for the loop below: the same three values given as options, with no preset
    // involved.
    ASSERT_EQ (runTool ({ "render", files["in.wav"], files["direct.wav"], "--band200", "7.25", "--band6400", "-12", "--level", "-1.5" }).exitCode, 0);

    for (const char* name : { "warm.vstpreset", "warm.preset", "again.vstpreset" })
    {
        // The same output is written three times. A single output file named outright replaces the
        // earlier one, unlike files rendered into a folder, which need --overwrite.
        ASSERT_EQ (runTool ({ "render", files["in.wav"], files["via.wav"], "--preset", files[name] }).exitCode, 0) << name;
        // Compared without a tolerance, so a value that lost precision on its way through either
        // format would show.
        EXPECT_EQ (readAudio (files["via.wav"]).floats, readAudio (files["direct.wav"]).floats) << name;
    }

    const auto snapshot = runTool ({ "snapshot", "--png", files["pedal.png"], "--preset", files["warm.vstpreset"] }, { false });
    EXPECT_EQ (snapshot.exitCode, 0) << snapshot.err;
}

TEST (Vo3Presets, APresetIsSavedOnlyWhenTheCommandSucceeds)
{
    Workspace files;
    // A file that exists but can't be decoded, so the command fails while working and not over its
    // arguments.
    juce::File (juce::String (files["broken.wav"])).replaceWithText ("not audio");
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, integerNoise (5000, 16));

    const auto failed = runTool ({ "render", files["broken.wav"], files["out.wav"], "--band100", "3", "--save-preset", files["p.preset"] });
    EXPECT_EQ (failed.exitCode, 1);
    EXPECT_FALSE (isRegularFile (files["p.preset"]));

    // The same command with an input that can be read, which shows that it was the failure that
    // kept the preset from being written.
    const auto succeeded = runTool ({ "render", files["in.wav"], files["out.wav"], "--band100", "3", "--save-preset", files["p.preset"] });
    EXPECT_EQ (succeeded.exitCode, 0) << succeeded.err;
    EXPECT_NE (runTool ({ "preset", "show", files["p.preset"] }).out.find ("100 Hz    +3.00 dB"), std::string::npos);
}

TEST (Vo3FactoryPresets, TheListTheHelpAndTheManualPageShowTheTable)
{
    const auto listed = runTool ({ "preset", "list" }, { false });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;

    // The help as one line of words: it wraps where it must.
    const auto help = juce::StringArray::fromTokens (juce::String (runTool ({ "help", "preset" }, { false }).out), true)
                          .joinIntoString (" ").toStdString();
    // The manual page writes a hyphen as \- so that it is printed as a plain minus. It is turned
    // back before the texts are compared.
    const auto manText = juce::String (juce::File (VO3_MANUAL_PAGE).loadFileAsString()).replace ("\\-", "-").toStdString();

    for (const auto& preset : vo3::factoryPresets)
    {
        SCOPED_TRACE (preset.name);

        // A row: the name, the seven bands and the level with their signs, then the purpose below.
        auto row = juce::String (preset.name).paddedRight (' ', vo3::maximumPresetNameLength + 1).toStdString();

        // Seven characters for each value, sign and two decimals included: 5.5 becomes two spaces
        // and +5.50.
        for (const auto gain : preset.gainsDb)
            row += juce::String::formatted ("%+7.2f", (double) gain).toStdString();

        row += juce::String::formatted ("%+7.2f", (double) preset.levelDb).toStdString();
        // The purpose has to stand on the next line, indented by the width of the name column, so
        // the search covers both lines with the newline between them.
        EXPECT_NE (listed.out.find (row + "\n" + std::string (vo3::maximumPresetNameLength + 1, ' ') + preset.purpose + "\n"),
                   std::string::npos) << listed.out;

        // The help only has to name the presets, while the manual page is searched for their
        // purposes.
        EXPECT_NE (help.find (preset.name), std::string::npos);
        EXPECT_NE (manText.find (preset.purpose), std::string::npos);
    }

    // Shown by name, in any letter case, as the values it holds.
    const auto shown = runTool ({ "preset", "show", "solo BOOST" });
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    // Asked for in another letter case than the table uses, so the name must be matched without
    // regard to it.
    EXPECT_NE (shown.out.find ("800 Hz    +5.50 dB"), std::string::npos) << shown.out;
    EXPECT_NE (shown.out.find ("Level     +2.00 dB"), std::string::npos) << shown.out;
    EXPECT_NE (shown.out.find ("Bypass      off"), std::string::npos) << shown.out;
}

TEST (Vo3FactoryPresets, TheReadmeShowsTheTableAndAPlotOfEach)
{
    const auto readme = juce::File (VO3_README);
    const auto text = readme.loadFileAsString();

    for (const auto& preset : vo3::factoryPresets)
    {
        SCOPED_TRACE (preset.name);

        // "| **Name** | purpose | 100 … 6.4k | level |", the values as written there (0, +2.00, −1.50).
        auto row = "| **" + juce::String (preset.name) + "** | " + preset.purpose + " |";

        // Runs one step past the bands: the last round, at k equal to numBands, is the level.
        for (int k = 0; k <= vo3::numBands; ++k)
        {
            const auto value = k < vo3::numBands ? preset.gainsDb[(size_t) k] : preset.levelDb;
            // Zero is written without sign or decimals. For other values the hyphen of printf is
            // replaced by the real minus sign, U+2212, as in the table: -1.5 becomes −1.50. A
            // README with plain hyphens would not match.
            row += " " + (value == 0.0f ? juce::String ("0") : juce::String::formatted ("%+.2f", (double) value).replace ("-", juce::CharPointer_UTF8 ("\xe2\x88\x92"))) + " |";
        }

        EXPECT_TRUE (text.contains (row)) << row;

        // The file name comes from the preset's name: Solo Boost has its plot in
        // docs/presets/solo-boost.png. Renaming a preset therefore means renaming its picture as
        // well.
        const auto plot = "docs/presets/" + juce::String (preset.name).toLowerCase().replace (" ", "-") + ".png";
        EXPECT_TRUE (text.contains ("src=\"" + plot + "\"")) << plot;
        const auto image = juce::ImageFileFormat::loadFrom (readme.getSiblingFile (plot));
        // 480 is the width of a plot made with --scale 0.5. A missing picture has width 0 and
        // fails here too.
        EXPECT_EQ (image.getWidth(), 480) << plot;
    }
}

TEST (Vo3FactoryPresets, ANameOverWhichSettingsApplyRendersAsThoseValuesGiven)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, {}, floatNoise (9000));

    // Dereferenced without a check, so this preset must stay in the table for the test to run.
    const auto& preset = *vo3::findFactoryPreset ("Dark Fuzz");
    std::vector<std::string> given { "render", files["in.wav"], files["given.wav"] };

    // Each band becomes an option of its own, its name being the band's id after two dashes.
    for (int band = 0; band < vo3::numBands; ++band)
        given.insert (given.end(), { std::string ("--") + vo3::bands[(size_t) band].id,
                                     juce::String (preset.gainsDb[(size_t) band]).toStdString() });

    // Given in both runs, in place of the preset's own level: an option on the command line wins
    // over the preset.
    given.insert (given.end(), { "--level", "-3" });
    ASSERT_EQ (runTool (given).exitCode, 0);

    const auto named = runTool ({ "render", files["in.wav"], files["named.wav"], "--preset", "dark fuzz", "--level", "-3" });
    ASSERT_EQ (named.exitCode, 0) << named.err;
    EXPECT_EQ (readAudio (files["named.wav"]).floats, readAudio (files["given.wav"]).floats);
    // Without this the test would also pass if both renders left the audio unchanged.
    EXPECT_NE (readAudio (files["named.wav"]).floats, readAudio (files["in.wav"]).floats);
}

TEST (Vo3FactoryPresets, AnUnknownNameOrABadFileFailsClearlyAndLeavesEveryFileAsItWas)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, integerNoise (4000, 16));
    // These files hold plain text that is easy to recognise, so a write to either, even one of a
    // valid render or preset, would show at the end.
    juce::File (juce::String (files["out.wav"])).replaceWithText ("an earlier render");
    juce::File (juce::String (files["kept.vstpreset"])).replaceWithText ("a preset of the user's");
    juce::File (juce::String (files["broken.vstpreset"])).replaceWithText ("VST3 and then nothing of use");
    // Taken once before all the commands, so a file left behind by one of them is still seen after
    // the last.
    const auto before = files.names();

    struct Case { std::vector<std::string> args; std::string expected; };
    // The names are near misses on purpose: a dash for the space, a letter short, a space too
    // many. None may be taken for the nearest preset. "./Flat" has a folder in it, so it is looked
    // for as a file even though Flat is a factory preset. The last two are files that exist but
    // hold no preset.
    const Case cases[] {
        { { "render", files["in.wav"], files["out.wav"], "--preset", "Nope" },
          "vo3: no factory preset or preset file named \"Nope\"; the factory presets are Flat, Solo Boost, " },
        { { "preset", "save", files["kept.vstpreset"], "--preset", "Solo-Boost" }, "the factory presets are Flat, " },
        { { "preset", "show", "Solo Boos" }, "('vo3 preset list' shows them)" },
        { { "response", "--png", files["out.png"], "--preset", "warm jazz " }, "named \"warm jazz \"" },
        { { "render", files["in.wav"], files["out.wav"], "--preset", "./Flat" }, "./Flat: no such preset file" },
        { { "render", files["in.wav"], files["out.wav"], "--preset", files["broken.vstpreset"] }, "broken.vstpreset is not a VO-3 EQ preset" },
        { { "preset", "save", files["kept.vstpreset"], "--preset", files["in.wav"] }, "in.wav is not a VO-3 EQ preset" },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.err;
        // The list of factory presets is part of the message, and must not break it into several
        // lines.
        EXPECT_EQ (run.errLine().find ('\n'), std::string::npos) << "one line: " << run.err;
        EXPECT_NE (run.err.find (c.expected), std::string::npos) << run.err;
    }

    // The snapshot helper reads presets alike.
    for (const auto& preset : { std::string ("Nope"), files["broken.vstpreset"] })
    {
        const auto run = runTool ({ "snapshot", "--png", files["pedal.png"], "--preset", preset }, { false });
        EXPECT_EQ (run.exitCode, 1) << run.err;
    }

    EXPECT_EQ (files.names(), before);
    EXPECT_EQ (files.read ("out.wav"), "an earlier render");
    EXPECT_EQ (files.read ("kept.vstpreset"), "a preset of the user's");
}

//==============================================================================
struct UsageCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    // "IN" and "OUT" stand for paths in the workspace, which doesn't exist yet when the table is
    // built.
    std::vector<std::string> args;
    // Only a part of the message, searched for anywhere in standard error.
    const char* expected;
};

class Vo3CommandLine : public ::testing::TestWithParam<UsageCase> {};

TEST_P (Vo3CommandLine, AMistakeIsOneLinePointingToTheHelp)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, integerNoise (1000, 16));
    // A copy, since the parameter is shared and constant and the paths are filled in here.
    auto args = GetParam().args;

    // Only whole arguments are replaced. "OUT.flac" stays as it is, which does no harm, as the
    // command is refused before it writes.
    for (auto& arg : args)
        if (arg == "IN")
            arg = files["in.wav"];
        else if (arg == "OUT")
            arg = files["out.wav"];

    const auto run = runTool (args, { false });
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.errLine().find ('\n'), std::string::npos) << "one line: " << run.err;
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // line begins with "vo3: ".
    EXPECT_EQ (run.errLine().rfind ("vo3: ", 0), 0u) << run.err;
    EXPECT_NE (run.err.find (GetParam().expected), std::string::npos) << run.err;
    // The input is a good one in each case, so an output file would mean that the tool began to
    // work before it had checked all its arguments.
    EXPECT_EQ (files.names(), (std::vector<std::string> { "in.wav" }));
}

INSTANTIATE_TEST_SUITE_P (Table, Vo3CommandLine, ::testing::Values (
    UsageCase { "UnknownOption", { "render", "IN", "OUT", "--treble", "3" }, "unknown option --treble (see 'vo3 help render')" },
    UsageCase { "HexGain", { "render", "IN", "OUT", "--band800", "0x8" }, "--band800 takes a gain in dB, not \"0x8\"" },
    UsageCase { "ExponentGain", { "render", "IN", "OUT", "--band800=1e1" }, "--band800 takes a gain in dB, not \"1e1\"" },
    UsageCase { "GainOutOfRange", { "render", "IN", "OUT", "--level", "20" }, "--level 20 dB is outside the range -15 to +15 dB" },
    UsageCase { "MissingValue", { "render", "IN", "OUT", "--level" }, "--level needs a value" },
    UsageCase { "FlagWithValue", { "render", "IN", "OUT", "--tail=yes" }, "--tail takes no value" },
    UsageCase { "BadBits", { "render", "IN", "OUT", "--bits", "12" }, "--bits takes one of 8, 16, 24, 32, float" },
    UsageCase { "BitsTheFormatLacks", { "render", "IN", "OUT.flac", "--bits", "32" }, "flac holds 8, 16 or 24 bits, not 32" },
    UsageCase { "QualityForPcm", { "render", "IN", "OUT", "--quality", "5" }, "--quality applies to ogg, opus and mp3" },
    UsageCase { "TooFewFiles", { "render", "IN" }, "render takes an input and an output file" },
    UsageCase { "SnapshotHasNoPlugin", { "snapshot", "--png", "x.png", "--plugin", "/tmp" }, "unknown option --plugin (see 'vo3 help snapshot')" },
    UsageCase { "UnknownCommand", { "mix", "IN" }, "unknown command \"mix\" (see 'vo3 --help')" },
    UsageCase { "HelpForNothing", { "help", "mix" }, "no command \"mix\"" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Vo3CommandLine, TheExitStatusesAreOneListInTheHelpTheManualPageAndTheDocuments)
{
    // Compared with the lines joined: each wraps the sentence its own way.
    const auto joined = [] (const juce::String& text)
    {
        // Every run of spaces, tabs and line ends counts as one space, so only the words and their
        // order are compared.
        auto words = juce::StringArray::fromTokens (text.replace ("\\-", "-"), " \n\t", "");
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    };
    const auto sentence = joined (vo3cli::exitStatusText());

    // Only what follows the heading is searched, so the sentence has to stand in its own section
    // of the help.
    const auto overview = runTool ({ "-h" }, { false });
    EXPECT_TRUE (joined (juce::String (overview.out).fromFirstOccurrenceOf ("exit status:", false, false)).contains (sentence)) << overview.out;
    EXPECT_TRUE (joined (juce::File (VO3_MANUAL_PAGE).loadFileAsString()).contains (sentence));

    const auto documents = joined (juce::File (VO3_TOOL_DOCUMENT).loadFileAsString());
    EXPECT_TRUE (documents.contains (sentence)) << "docs/tool.md says: " << documents.fromFirstOccurrenceOf ("Exit status", true, false).substring (0, 300);
}

TEST (Vo3CommandLine, HelpVersionAndTheManualPageTellTheSame)
{
    const auto version = runTool ({ "--version" }, { false });
    EXPECT_EQ (version.exitCode, 0);
    // The whole output is compared, so a new version number has to be changed here as well.
    EXPECT_EQ (version.out, "vo3 1.0.0, for the VO-3 EQ plug-in by Dezovod Vovuda\n");

    const auto overview = runTool ({ "-h" }, { false });
    EXPECT_EQ (overview.exitCode, 0);

    const auto manPage = juce::File (VO3_MANUAL_PAGE).loadFileAsString();
    // A page that can't be read loads as empty text. Stopping here gives one clear message with
    // the path, instead of one for every option below.
    ASSERT_TRUE (manPage.startsWith (".TH VO3 1")) << VO3_MANUAL_PAGE;
    const auto manText = manPage.replace ("\\-", "-");

    for (const char* command : { "render", "response", "snapshot", "preset" })
    {
        EXPECT_NE (overview.out.find (std::string ("  ") + command), std::string::npos) << command;

        const auto viaHelp = runTool ({ "help", command }, { false });
        const auto viaFlag = runTool ({ command, "--help" }, { false });
        EXPECT_EQ (viaHelp.exitCode, 0);
        // Both ways of asking must print the same text, so checking the options of one covers the
        // other.
        EXPECT_EQ (viaHelp.out, viaFlag.out) << command;

        // Every option the help names is in the manual page too.
        juce::StringArray lines;
        lines.addLines (juce::String (viaHelp.out));

        // An option's line is indented by two spaces. The long name is cut out from the two dashes
        // up to the next space: "  -t, --type FORMAT" would give --type.
        for (const auto& line : lines)
            if (line.startsWith ("  -"))
                EXPECT_TRUE (manText.contains (line.fromFirstOccurrenceOf ("--", true, false).upToFirstOccurrenceOf (" ", false, false)))
                    << command << ": " << line;
    }
}

//==============================================================================
TEST (Vo3Snapshot, DrawsThePedalsOwnWindowWithoutADisplay)
{
    Workspace files;
    ASSERT_EQ (runTool ({ "snapshot", "--png", files["on.png"], "--band100", "15" }, { false }).exitCode, 0);
    // Drawn at twice the size, so each point of the window lies at doubled coordinates in this
    // picture.
    ASSERT_EQ (runTool ({ "snapshot", "--png", files["off.png"], "--bypass", "--scale", "2" }, { false }).exitCode, 0);

    const auto on = juce::ImageFileFormat::loadFrom (juce::File (juce::String (files["on.png"])));
    const auto off = juce::ImageFileFormat::loadFrom (juce::File (juce::String (files["off.png"])));
    // The sizes are asserted first, because the pixels below are picked by position and mean
    // nothing in a picture of another size.
    ASSERT_EQ (on.getBounds(), juce::Rectangle<int> (0, 0, 360, 400));
    ASSERT_EQ (off.getBounds(), juce::Rectangle<int> (0, 0, 720, 800));
    EXPECT_EQ (on.getPixelAt (180, 107).getARGB(), 0xffff5147u) << "lit LED";
    // The same spot as (180, 107) above, doubled for the scale. The colours are compared exactly,
    // alpha first, so a new colour or a moved LED in the window needs new values here.
    EXPECT_EQ (off.getPixelAt (360, 214).getARGB(), 0xff57120eu) << "unlit LED";
    EXPECT_EQ (on.getPixelAt (51, 180).getARGB(), 0xffffb340u) << "amber bar of a boosted 100 Hz fader";
}
