// SPDX-License-Identifier: GPL-3.0-or-later

/*  The factory presets in jalv, Debian's JACK host for LV2 plug-ins, through
    its console as a user types there: listed and applied for both plug-ins
    with the table's values, and one applied while it runs, then played
    through, bit for bit what vo3 renders with the same preset.
*/

#include "FactoryPresets.h"
#include "Identity.h"
#include "hosts/JackRig.h"
#include "helpers/SameBits.h"
#include "helpers/ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace jackRig;

namespace
{
    const std::string stereoUri = VO3_LV2_URI, monoUri = VO3_LV2_URI "#mono";

    std::string presetUri (const std::string& pluginUri, const vo3::FactoryPreset& preset)
    {
        return std::string (VO3_LV2_URI) + (pluginUri == monoUri ? "/presets/mono/" : "/presets/stereo/") + preset.id;
    }

    /** jalv with its console on a pipe and its output in a file, as `jalv -n vo3 URI` in a terminal. */
    class Jalv
    {
    public:
        explicit Jalv (const std::string& pluginUri) : log (juce::File::createTempFile ("jalv.log"))
        {
            setenv ("LV2_PATH", juce::File (VO3_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName().toRawUTF8(), 1);
            int console[2];

            if (pipe (console) != 0)
                return;

            pid = fork();

            if (pid == 0)
            {
                dup2 (console[0], 0);
                close (console[1]);
                const auto fd = open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2 (fd, 1);
                dup2 (fd, 2);
                // Line by line, as on a terminal: its answers show as it gives them.
                execlp ("stdbuf", "stdbuf", "-oL", "jalv", "-x", "-n", "vo3", pluginUri.c_str(), (char*) nullptr);
                _exit (127);
            }

            close (console[0]);
            input = console[1];
        }

        ~Jalv()
        {
            if (input >= 0)
                close (input);

            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }

            log.deleteFile();
        }

        /** Types a command; what jalv printed since, once `until` shows in it (empty if it never does). */
        std::string command (const std::string& line, const std::string& until)
        {
            return command (line, [&until] (const std::string& text) { return text.find (until) != std::string::npos; });
        }

        std::string command (const std::string& line, const std::function<bool (const std::string&)>& answered)
        {
            const auto from = (size_t) log.getSize();
            const auto typed = line + "\n";

            if (write (input, typed.data(), typed.size()) != (ssize_t) typed.size())
                return {};

            for (int waited = 0; waited < 20000; waited += 20)
            {
                const auto text = output().substr (std::min (from, output().size()));

                if (answered (text))
                    return text;

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            return {};
        }

        std::string output() const { return log.loadFileAsString().toStdString(); }

    private:
        juce::File log;
        pid_t pid = -1;
        int input = -1;
    };

    /** The factory presets jalv lists for a plug-in, as "URI (label)" lines,
        once it has listed them all: jalv reads its console once it runs, so
        this also waits for it to be up. */
    std::set<std::string> listedPresets (Jalv& jalv, const std::string& pluginUri)
    {
        auto linesIn = [] (const std::string& text)
        {
            std::set<std::string> listed;
            std::istringstream lines (text);

            for (std::string line; std::getline (lines, line);)
                if (const auto at = line.find (VO3_LV2_URI "/presets/"); at != std::string::npos)
                    listed.insert (line.substr (at));

            return listed;
        };

        const auto count = vo3::factoryPresets.size();
        return linesIn (jalv.command ("presets", [&] (const std::string& text) { return linesIn (text).size() >= count; }));
    }

    /** "symbol = value" lines, by symbol, the values as jalv prints them. */
    std::map<std::string, std::string> controlsIn (const std::string& text)
    {
        std::map<std::string, std::string> controls;
        std::istringstream lines (text);

        for (std::string line; std::getline (lines, line);)
        {
            const auto equals = line.find (" = ");

            if (equals != std::string::npos)
                controls[line.substr (line.rfind (' ', equals - 1) + 1, equals - line.rfind (' ', equals - 1) - 1)]
                    = line.substr (equals + 3);
        }

        return controls;
    }

    const std::string lastControlPrinted = "bypass = ";

    /** The values jalv should print for a preset: the nine parameters, "bypass" the last. It leaves
        out the host's own switch, "enabled", as a port no panel shows (pprops:notOnGUI). */
    std::map<std::string, std::string> expectedControls (const vo3::FactoryPreset& preset)
    {
        auto printed = [] (float value)
        {
            char text[32];
            std::snprintf (text, sizeof (text), "%f", (double) value);
            return std::string (text);
        };

        std::map<std::string, std::string> controls;

        for (int band = 0; band < vo3::numBands; ++band)
            controls[vo3::bands[(size_t) band].id] = printed (preset.gainsDb[(size_t) band]);

        controls["level"] = printed (preset.levelDb);
        controls["bypass"] = printed (0.0f);
        return controls;
    }
}

//==============================================================================
TEST (JalvPresets, BothPlugInsListEveryFactoryPresetAndApplyItWithTheTablesValues)
{
    Server server;
    ASSERT_TRUE (server.running) << "jackd would not start";

    for (const auto& uri : { stereoUri, monoUri })
    {
        SCOPED_TRACE (uri);
        Jalv jalv (uri);

        // The listing: "URI (label)", one line each, in the order lilv finds them.
        std::set<std::string> expected;

        for (const auto& preset : vo3::factoryPresets)
            expected.insert (presetUri (uri, preset) + " (" + preset.name + ")");

        EXPECT_EQ (listedPresets (jalv, uri), expected) << jalv.output();

        for (const auto& preset : vo3::factoryPresets)
        {
            const auto applied = jalv.command ("preset " + presetUri (uri, preset), lastControlPrinted);
            EXPECT_EQ (controlsIn (applied), expectedControls (preset)) << preset.name << "\n" << jalv.output();
        }
    }
}

TEST (JalvPresets, APresetAppliedWhileItRunsPlaysBitForBitAsVo3RendersIt)
{
    Server server;
    ASSERT_TRUE (server.running) << "jackd would not start";
    Probe probe (800.0, 0.0f);   // silence until the programme
    ASSERT_TRUE (probe.ready());

    Jalv jalv (stereoUri);
    ASSERT_EQ (listedPresets (jalv, stereoUri).size(), vo3::factoryPresets.size()) << jalv.output();
    ASSERT_TRUE (probe.waitForPort ("vo3:out_r")) << jalv.output();

    EXPECT_TRUE (probe.connect ("vo3-probe:out", "vo3:in_l"));
    EXPECT_TRUE (probe.connect ("vo3-probe:out", "vo3:in_r"));
    EXPECT_TRUE (probe.connect ("vo3:out_l", "vo3-probe:in_1"));
    EXPECT_TRUE (probe.connect ("vo3:out_r", "vo3-probe:in_2"));

    // Every band and the level away from 0 dB; the pedal glides there from
    // its defaults on silence, as vo3 settles it before a render.
    const auto& preset = *vo3::findFactoryPreset ("Acoustic Piezo");
    ASSERT_FALSE (jalv.command ("preset " + presetUri (stereoUri, preset), lastControlPrinted).empty()) << jalv.output();
    ASSERT_TRUE (probe.waitForAudio (1.5));

    const auto programme = toolTests::floatNoise (24000, 0.25f, 27);
    const auto recorded = probe.playAndRecord (programme, 1.0);

    // What comes back starts a period or so later, with the programme's first sample.
    const auto lag = (size_t) (std::find_if (recorded[0].begin(), recorded[0].end(), [] (float x) { return x != 0.0f; })
                               - recorded[0].begin());
    ASSERT_LE (lag, recorded[0].size() - programme.size()) << "the programme never came back whole";

    toolTests::Workspace files;
    std::vector<float> stereo;

    for (const auto sample : programme)
        stereo.insert (stereo.end(), { sample, sample });

    toolTests::writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, {}, stereo);
    const auto rendered = toolTests::runTool ({ "render", files["in.wav"], files["out.wav"], "--preset", preset.name });
    ASSERT_EQ (rendered.exitCode, 0) << rendered.err;
    const auto expected = toolTests::readAudio (files["out.wav"]);
    ASSERT_EQ (expected.frames, (int64_t) programme.size());

    for (int channel = 0; channel < 2; ++channel)
    {
        std::vector<float> vo3Channel;

        for (int64_t i = 0; i < expected.frames; ++i)
            vo3Channel.push_back (expected.sample (i, channel));

        const auto* played = recorded[(size_t) channel].data() + lag;
        EXPECT_EQ (exactSamples::firstDifference (played, vo3Channel.data(), vo3Channel.size()), vo3Channel.size())
            << "channel " << channel << ", " << lag << " frames after the programme started";
    }
}
