// SPDX-License-Identifier: GPL-3.0-or-later

/*  The plug-ins in Ardour 7.3, Debian 12's DAW, run headless by ardour7-lua on
    its dummy audio engine: Ardour's own scanner, sessions, tracks, plug-in
    inserts, presets, controls, meters and transport. Each session runs in a home
    of its own.
*/

#include "FactoryPresets.h"
#include "Identity.h"
#include "helpers/ComponentStates.h"
#include "helpers/SameBits.h"
#include "helpers/ToolTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    int setWholeSecond (const char* path, const struct stat*, int, FTW*)
    {
        // Ardour holds its scan to be stale when the library is newer than
        // the scan, to the nanosecond, while the scan keeps whole seconds.
        const timespec times[2] { { std::time (nullptr) - 10, 0 }, { std::time (nullptr) - 10, 0 } };
        utimensat (AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW);
        return 0;
    }

    /** A private home for Ardour: its cache, its configuration, a session folder. */
    struct ArdourHome
    {
        std::string folder;

        ArdourHome()
        {
            char pattern[] = "/tmp/vo3-ardour-XXXXXX";
            folder = mkdtemp (pattern);
        }

        ~ArdourHome() { run ("rm -rf '" + folder + "'"); }

        /** Gives this Ardour a script of the tests' own, as a user installs one. */
        void installScript (const std::string& file) const
        {
            run ("mkdir -p '" + folder + "/config/ardour7/scripts' && cp '" VO3_ARDOUR_SCRIPTS "/" + file + "' '"
                 + folder + "/config/ardour7/scripts/'");
        }

        /** The VST3 bundle under test and its factory presets, where Ardour finds
            a user's, scanned by Ardour's own scanner as it scans a new plug-in. */
        void installVst3() const
        {
            const auto bundle = folder + "/.vst3/VO-3 EQ.vst3";
            const auto presets = folder + "/.vst3/presets/Dezovod Vovuda/VO-3 EQ";
            run ("mkdir -p '" + presets + "' && cp -R '" VO3_BUNDLE_PATH "' '" + bundle + "' && cp '" VO3_VSTPRESETS_PATH "'/*.vstpreset '"
                 + presets + "/'");
            nftw (bundle.c_str(), setWholeSecond, 16, FTW_PHYS);

            int status = -1;
            const auto scanned = run (environment() + "LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner '" + bundle + "'", &status);
            ASSERT_EQ (status, 0) << scanned;
        }

        /** Where Ardour finds the bundle under test, and LV2's core description (it wants it). */
        std::string lv2Environment() const
        {
            const std::string bundle = VO3_LV2_BUNDLE_PATH;
            run ("mkdir -p '" + folder + "/lv2' && ln -sf /usr/lib/lv2/core.lv2 '" + folder + "/lv2/core.lv2'");
            return "LV2_PATH='" + bundle.substr (0, bundle.find_last_of ('/')) + ":" + folder + "/lv2' ";
        }

        std::string environment() const
        {
            return "HOME='" + folder + "' XDG_CACHE_HOME='" + folder + "/cache' XDG_CONFIG_HOME='" + folder + "/config' "
                   "VO3_SESSION_DIR='" + folder + "/session' VO3_LV2_URI='" VO3_LV2_URI "' ";
        }

        static std::string run (const std::string& command, int* status = nullptr)
        {
            std::string output;

            if (auto* pipe = popen ((command + " 2>&1").c_str(), "r"))
            {
                char buffer[4096];

                for (size_t got; (got = fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
                    output.append (buffer, got);

                const auto result = pclose (pipe);

                if (status != nullptr)
                    *status = WIFEXITED (result) ? WEXITSTATUS (result) : -1;
            }

            return output;
        }
    };

    /** "LEVEL name dB" lines, by name. */
    std::map<std::string, double> levelsIn (const std::string& output)
    {
        std::map<std::string, double> levels;
        std::istringstream lines (output);

        for (std::string line; std::getline (lines, line);)
        {
            std::istringstream words (line);
            std::string kind, name, value;

            if (words >> kind >> name >> value && kind == "LEVEL")
                levels[name] = value == "-inf" ? -1000.0 : std::stod (value);
        }

        return levels;
    }

    /** "VALUE track index value" lines, by track and index. */
    std::map<int, std::map<int, double>> trackValuesIn (const std::string& output)
    {
        std::map<int, std::map<int, double>> values;
        std::istringstream lines (output);

        for (std::string line; std::getline (lines, line);)
        {
            std::istringstream words (line);
            std::string kind;
            int track = -1, index = -1;
            double value = 0;

            if (words >> kind >> track >> index >> value && kind == "VALUE")
                values[track][index] = value;
        }

        return values;
    }

    /** "VALUE index value" lines, by index. */
    std::map<int, double> valuesIn (const std::string& output)
    {
        std::map<int, double> values;
        std::istringstream lines (output);

        for (std::string line; std::getline (lines, line);)
        {
            std::istringstream words (line);
            std::string kind;
            int index = -1;
            double value = 0;

            if (words >> kind >> index >> value && kind == "VALUE")
                values[index] = value;
        }

        return values;
    }
}

//==============================================================================
TEST (Ardour, TheVst3OnAMonoAndOnAStereoTrackCarriesTheBoost)
{
    // Ardour 7.3 gives a plug-in on a mono track two channel buffers with a
    // mono arrangement: without the JUCE fix carried in patches/, silence.
    ArdourHome home;
    ASSERT_NO_FATAL_FAILURE (home.installVst3());

    int status = -1;
    const auto output = ArdourHome::run (home.environment() + "ardour7-lua '" VO3_ARDOUR_SCRIPTS "/vst3-tracks.lua'", &status);
    ASSERT_EQ (status, 0) << output;
    const auto levels = levelsIn (output);
    ASSERT_EQ (levels.size(), 4u) << output;

    EXPECT_NEAR (levels.at ("mono-pedal") - levels.at ("mono-tone"), 15.0, 0.05) << output;
    EXPECT_NEAR (levels.at ("stereo-pedal") - levels.at ("stereo-tone"), 15.0, 0.05) << output;
}

TEST (Ardour, AnLv2SessionReopensWithItsValuesInArdoursOwnControlsAndItsSound)
{
    ArdourHome home;
    int status = -1;
    const auto output = ArdourHome::run (home.environment() + home.lv2Environment() + "ardour7-lua '"
                                         VO3_ARDOUR_SCRIPTS "/lv2-session.lua'", &status);
    ASSERT_EQ (status, 0) << output;

    auto values = valuesIn (output);
    ASSERT_EQ (values.size(), 10u) << output;
    EXPECT_EQ (values[0], 4.5);
    EXPECT_EQ (values[3], 15.0);
    EXPECT_EQ (values[7], -3.0);
    EXPECT_EQ (values[8], 0.0) << "the pedal's bypass";
    EXPECT_EQ (values[9], 1.0) << "enabled";

    const auto levels = levelsIn (output);
    ASSERT_EQ (levels.size(), 2u) << output;
    EXPECT_GT (levels.at ("saved"), -30.0 + 11.0) << "800 Hz +15 dB, level -3 dB";
    EXPECT_NEAR (levels.at ("reopened"), levels.at ("saved"), 0.001);
}

/** A factory preset picked by name in Ardour, as its preset menu picks it,
    for one format on a track of so many channels. */
struct ArdourPresetCase
{
    const char* format;   // "LV2" or "VST3"
    int channels;
    const vo3::FactoryPreset* preset;

    friend void PrintTo (const ArdourPresetCase& c, std::ostream* os)
    {
        *os << c.format << "_" << (c.channels == 1 ? "mono" : "stereo") << "_" << c.preset->id;
    }
};

class ArdourPreset : public ::testing::TestWithParam<ArdourPresetCase> {};

TEST_P (ArdourPreset, LoadsWithTheTablesValuesAndPlaysBitForBitAsVo3RendersIt)
{
    const auto& [format, channels, preset] = GetParam();
    const bool vst3 = std::string (format) == "VST3";

    ArdourHome home;
    home.installScript ("programme.lua");
    home.installScript ("recorder.lua");
    if (vst3)
        ASSERT_NO_FATAL_FAILURE (home.installVst3());

    const auto environment = home.environment() + (vst3 ? std::string() : home.lv2Environment())
                             + "VO3_FORMAT=" + format + " VO3_CHANNELS=" + std::to_string (channels)
                             + " VO3_PRESET='" + preset->name + "' ";

    // Picking a VST3 preset froze Ardour 7.3 for good, waiting on itself
    // inside the plug-in: the time limit turns that into a failure.
    int status = -1;
    const auto output = ArdourHome::run (environment + "timeout 120 ardour7-lua '" VO3_ARDOUR_SCRIPTS "/preset.lua'", &status);
    ASSERT_EQ (status, 0) << output.substr (0, 4000);

    // Ardour shows a VST3 parameter of JUCE's as its normalised value.
    const auto inDb = [vst3] (double value) { return vst3 ? vo3::minimumDb + (vo3::maximumDb - vo3::minimumDb) * value : value; };
    auto values = valuesIn (output);
    ASSERT_EQ (values.size(), 10u) << output.substr (0, 4000);

    for (int band = 0; band < vo3::numBands; ++band)
        EXPECT_NEAR (inDb (values[band]), preset->gainsDb[(size_t) band], 1.0e-4) << vo3::bands[(size_t) band].name;

    EXPECT_NEAR (inDb (values[vo3::levelParameter]), preset->levelDb, 1.0e-4);
    EXPECT_EQ (values[vo3::bypassParameter], 0.0);

    // What the track played: the programme through the pedal, its first second.
    std::vector<float> played;
    std::istringstream lines (output);

    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("SAMPLE ", 0) == 0)
            played.push_back (std::strtof (line.c_str() + 7, nullptr));

    ASSERT_EQ (played.size(), 48000u);

    std::vector<float> programme;

    for (uint64_t n = 0; n < played.size(); ++n)
        programme.push_back ((float) (((double) ((n * 2654435761u) % 4294967296u) / 4294967296.0 - 0.5) * 0.5));

    toolTests::Workspace files;
    toolTests::writeAudio (files["programme.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, {}, programme);
    const auto rendered = toolTests::runTool ({ "render", files["programme.wav"], files["vo3.wav"], "--preset", preset->name });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    const auto expected = toolTests::readAudio (files["vo3.wav"]);
    ASSERT_EQ (expected.floats.size(), played.size());

    EXPECT_EQ (exactSamples::firstDifference (played.data(), expected.floats.data(), played.size()), played.size());

    if (preset->id != vo3::factoryPresets.front().id)
        EXPECT_LT (exactSamples::firstDifference (played.data(), programme.data(), played.size()), played.size())
            << "the pedal changed the programme";
}

static std::vector<ArdourPresetCase> ardourPresetCases()
{
    // Every factory preset of the VST3 on both kinds of track; the LV2's, whose
    // presets Ardour reads from the bundle itself, through one that moves every band.
    std::vector<ArdourPresetCase> cases;

    for (int channels : { 1, 2 })
    {
        for (const auto& preset : vo3::factoryPresets)
            cases.push_back ({ "VST3", channels, &preset });

        cases.push_back ({ "LV2", channels, vo3::findFactoryPreset ("Acoustic Piezo") });
    }

    return cases;
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, ArdourPreset, ::testing::ValuesIn (ardourPresetCases()),
                          [] (const auto& info)
                          {
                              std::ostringstream name;
                              PrintTo (info.param, &name);
                              auto text = name.str();
                              std::replace_if (text.begin(), text.end(), [] (char c) { return ! std::isalnum ((unsigned char) c); }, '_');
                              return text;
                          });

//==============================================================================
namespace
{
    /** A component state damaged where JUCE's client reads it first, and what a
        host then holds: the values of the plug-in's block, or the ones it had. */
    struct DamagedState
    {
        const char* name;   // the preset's name in Ardour's menu
        std::string state;
        bool blockRestores;

        friend void PrintTo (const DamagedState& c, std::ostream* os) { *os << c.name; }
    };

    std::string soloBoostBlock()
    {
        const auto& preset = *vo3::findFactoryPreset ("Solo Boost");
        std::array<float, vo3::numParameters> values {};

        for (int parameter = 0; parameter < vo3::numParameters; ++parameter)
            values[(size_t) parameter] = preset.parameterValue (parameter);

        return componentStates::pluginBlock (values);
    }

    std::vector<DamagedState> damagedStates()
    {
        using namespace componentStates;
        const auto block = soloBoostBlock();
        const auto deepTree = [] { std::string bytes; for (int i = 0; i < 100000; ++i) bytes += "t" + std::string (1, '\0') + compressedInt (0) + compressedInt (1); return bytes; }();

        return {
            { "Trailer Alone", componentState ("", "", (uint64_t) INT64_MAX).substr (8), false },
            { "Trailer Too Large", componentState (block, privateData (false), UINT64_MAX - 30), true },
            { "Billions Of Children", componentState (block, name (identifier) + compressedInt (0) + compressedInt (INT32_MAX)), true },
            { "Billions Of Properties", componentState (block, name (identifier) + compressedInt (INT32_MAX)), true },
            { "Deep Private Tree", componentState (block, deepTree), true },
        };
    }

    std::string readFile (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    void writeFile (const std::string& path, const std::string& bytes)
    {
        std::ofstream (path, std::ios::binary) << bytes;
    }

    /** Solo Boost's values, or the defaults, in Ardour's normalised form, in host order. */
    std::vector<double> normalisedValues (bool soloBoost)
    {
        const auto& preset = *vo3::findFactoryPreset ("Solo Boost");
        std::vector<double> values;

        for (int parameter = 0; parameter < vo3::numParameters; ++parameter)
        {
            const auto dB = soloBoost ? preset.parameterValue (parameter) : 0.0f;
            values.push_back (parameter == vo3::bypassParameter ? dB : (dB - vo3::minimumDb) / (vo3::maximumDb - vo3::minimumDb));
        }

        return values;
    }

    /** The values a damaged state leaves: Solo Boost's, or the defaults; the host's bypass off. */
    void expectValues (const std::map<int, double>& values, bool soloBoost)
    {
        ASSERT_EQ (values.size(), 10u);
        const auto expected = normalisedValues (soloBoost);

        for (int parameter = 0; parameter < vo3::numParameters; ++parameter)
            EXPECT_NEAR (values.at (parameter), expected[(size_t) parameter], 1.0e-6) << "parameter " << parameter;

        EXPECT_EQ (values.at (9), 0.0) << "the host's bypass";
    }

    /** The saved plug-in state in an Ardour session file: the text between <chunk> and </chunk>. */
    std::pair<size_t, size_t> chunkIn (const std::string& session)
    {
        const auto start = session.find ("<chunk>");
        const auto end = session.find ("</chunk>");

        if (start == std::string::npos || end == std::string::npos || end < start)
            return { std::string::npos, 0 };

        return { start + 7, end - start - 7 };
    }

    std::string fromBase64 (const std::string& text)
    {
        juce::MemoryOutputStream bytes;
        juce::Base64::convertFromBase64 (bytes, juce::String (text).trim());
        return { static_cast<const char*> (bytes.getData()), bytes.getDataSize() };
    }
}

TEST (Ardour, DamagedVst3PresetsInThePresetFolderLoadWhatTheyCanAndTheSessionStillSaves)
{
    // Each once took Ardour down through JUCE's reading of its own trailer:
    // a crash, a hang or an allocation of gigabytes.
    ArdourHome home;
    ASSERT_NO_FATAL_FAILURE (home.installVst3());

    const auto folder = home.folder + "/.vst3/presets/Dezovod Vovuda/VO-3 EQ/";
    const auto factory = readFile (folder + "Solo Boost.vstpreset");
    ASSERT_FALSE (factory.empty());

    const auto cases = damagedStates();
    std::string names;

    for (const auto& damaged : cases)
    {
        writeFile (folder + damaged.name + ".vstpreset", componentStates::withComponentState (factory, damaged.state));
        names += (names.empty() ? "" : "|") + std::string (damaged.name);
    }

    int status = -1;
    const auto output = ArdourHome::run (home.environment() + "VO3_PRESETS='" + names + "' timeout 120 ardour7-lua '"
                                         VO3_ARDOUR_SCRIPTS "/damaged-presets.lua'", &status);
    ASSERT_EQ (status, 0) << output.substr (0, 4000);
    EXPECT_NE (output.find ("SAVED"), std::string::npos) << output.substr (0, 4000);

    const auto values = trackValuesIn (output);
    ASSERT_EQ (values.size(), cases.size()) << output.substr (0, 4000);

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        expectValues (values.at ((int) i + 1), cases[i].blockRestores);
    }
}

class ArdourDamagedSession : public ::testing::TestWithParam<DamagedState> {};

TEST_P (ArdourDamagedSession, ReopensWithTheValuesItsValidPartsHoldAndSavesAgain)
{
    ArdourHome home;
    ASSERT_NO_FATAL_FAILURE (home.installVst3());
    const auto script = std::string ("timeout 120 ardour7-lua '" VO3_ARDOUR_SCRIPTS "/vst3-session.lua'");

    std::string soloBoost;

    for (const auto value : normalisedValues (true))
        soloBoost += std::to_string (value) + " ";

    int status = -1;
    auto output = ArdourHome::run (home.environment() + "VO3_STEP=save VO3_VALUES='" + soloBoost + "' " + script, &status);
    ASSERT_EQ (status, 0) << output.substr (0, 4000);

    // The session's saved plug-in state, damaged as a disk or an editor might.
    const auto sessionFile = home.folder + "/session/vo3.ardour";
    auto session = readFile (sessionFile);
    const auto [start, length] = chunkIn (session);
    ASSERT_NE (start, std::string::npos) << "no plug-in state in the session";

    const auto saved = fromBase64 (session.substr (start, length));
    ASSERT_GT (saved.size(), 48u);
    const auto damaged = componentStates::withComponentState (saved, GetParam().state);
    session.replace (start, length, juce::Base64::toBase64 (damaged.data(), damaged.size()).toStdString());
    writeFile (sessionFile, session);

    output = ArdourHome::run (home.environment() + "VO3_STEP=reopen " + script, &status);
    ASSERT_EQ (status, 0) << output.substr (0, 4000);
    EXPECT_NE (output.find ("SAVED"), std::string::npos) << output.substr (0, 4000);

    // Ardour sets the values it keeps beside the plug-in's state, then hands
    // the plug-in its state and takes the values the plug-in then has: Solo
    // Boost's from the block, or, when no block can be read, the new
    // instance's own.
    auto values = valuesIn (output);
    expectValues ({ values.begin(), values.end() }, GetParam().blockRestores);

    // Saved again, the plug-in's state is whole: JUCE's trailer ends it.
    session = readFile (sessionFile);
    const auto [again, againLength] = chunkIn (session);
    ASSERT_NE (again, std::string::npos);
    const auto resaved = fromBase64 (session.substr (again, againLength));
    EXPECT_NE (resaved.find (componentStates::identifier), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P (Damage, ArdourDamagedSession, ::testing::ValuesIn (damagedStates()),
                          [] (const auto& info)
                          {
                              std::string text = info.param.name;
                              std::replace (text.begin(), text.end(), ' ', '_');
                              return text;
                          });
