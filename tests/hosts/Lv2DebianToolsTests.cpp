// SPDX-License-Identifier: GPL-3.0-or-later

/*  The LV2 plug-ins in Debian's own LV2 tools and hosts, as users run them:
    lv2ls and lv2info describe them, lv2_validate checks their description
    (and sordi the pedalboards' part of it),
    lv2apply and ecasound process files with them, each driving nothing but
    control ports. lv2apply's output is held bit for bit to the VST3's.
*/

#include "FactoryPresets.h"
#include "hosts/Lv2Bundle.h"
#include "hosts/LinuxHosts.h"
#include "helpers/ToolTestSupport.h"
#include "helpers/Signals.h"

#include <cstring>
#include <set>
#include <sstream>

using namespace toolTests;
using namespace lv2Bundle;
using namespace linuxHosts;

namespace
{
    /** What the VST3 makes of interleaved float audio, with the same settings, through JUCE's VST3 hosting. */
    std::vector<float> throughTheVst3 (const std::vector<float>& interleaved, int channels, double rate,
                                       const std::map<juce::String, float>& settings)
    {
        // A plug-in that does not load ends this with an empty result, before any of the calls
        // below could touch a null instance.
        auto vst3 = load (rate);

        if (vst3 == nullptr)
            return {};

        // Hosts speak to a VST3 in normalised values, so a gain in dB goes from -15..15 to 0..1:
        // 15 dB becomes 1.0, -7.5 dB becomes 0.25 and 0 dB becomes 0.5. Bypass is already 0 or 1
        // and goes through as it is.
        for (const auto& [name, value] : settings)
            parameterNamed (*vst3, name)->setValueNotifyingHost (name == "Bypass" ? value : (value + 15.0f) / 30.0f);

        // The division counts whole frames: 24000 interleaved stereo samples are 12000 frames.
        const auto frames = (int) interleaved.size() / channels;
        juce::AudioBuffer<float> buffer (channels, frames);

        // Takes the channels apart, as JUCE processes them separately: frame i of channel c sits
        // at i * channels + c, so in stereo the right sample of frame 3 is number 7.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, interleaved[(size_t) (i * channels + c)]);

        // The layout has to be settled before prepareToPlay, and the blocks must be no longer than
        // the 512 frames promised there. EXPECT is used because ASSERT cannot leave a function
        // that returns a value.
        EXPECT_TRUE (vst3->setBusesLayout (layoutFor (channels)));
        vst3->prepareToPlay (rate, 512);
        processInBlocks (*vst3, buffer, 512);
        vst3->releaseResources();

        std::vector<float> result (interleaved.size());

        // Puts the channels back together in the order they were read, so the result can be
        // compared sample for sample with a file's interleaved floats.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                result[(size_t) (i * channels + c)] = buffer.getSample (c, i);

        return result;
    }
}

//==============================================================================
TEST (Lv2DebianTools, Lv2lsAndLv2infoFindAndDescribeBothPlugInsAndTheirPorts)
{
    const auto listed = runCommand ("lv2ls");
    // The line end is part of the search: the stereo URI is the beginning of the mono one, so
    // without it the mono plug-in's line alone would satisfy this check.
    EXPECT_NE (listed.output.find (std::string (stereoUri) + "\n"), std::string::npos) << listed.output;
    EXPECT_NE (listed.output.find (std::string (monoUri) + "\n"), std::string::npos) << listed.output;

    for (const auto* uri : { stereoUri, monoUri })
    {
        // The exit status is not looked at here. Standard error is in the output too, so a failed
        // run shows up as missing text, with the tool's own message printed beside it.
        const auto info = runCommand ("lv2info '" + std::string (uri) + "'").output;
        EXPECT_NE (info.find ("Author:            Dezovod Vovuda"), std::string::npos) << info;
        EXPECT_NE (info.find ("Class:             Multiband EQ Plugin"), std::string::npos) << info;
        EXPECT_NE (info.find ("http://lv2plug.in/ns/extensions/ui#X11UI"), std::string::npos) << info;

        for (const auto* symbol : { "band100", "band200", "band400", "band800", "band1600", "band3200", "band6400", "level" })
            EXPECT_NE (info.find (std::string ("Symbol:      ") + symbol + "\n\t\tName:        "), std::string::npos) << symbol;

        // One match anywhere is enough, so this shows that some port has each range, not which
        // port it is.
        for (const auto* ranged : { "Minimum:     -15.000000\n\t\tMaximum:     15.000000\n\t\tDefault:     0.000000",
                                    "Minimum:     0.000000\n\t\tMaximum:     1.000000\n\t\tDefault:     1.000000" })
            EXPECT_NE (info.find (ranged), std::string::npos) << ranged << "\n" << info;

        // Cuts out one port's part of the listing, from its symbol to the next blank line, so that
        // a property of a neighbouring port cannot satisfy a check. With an unknown symbol the
        // find gives npos and substr throws, which GoogleTest reports as a failure.
        auto propertiesOf = [&info] (const std::string& symbol)
        {
            const auto port = info.substr (info.find ("Symbol:      " + symbol));
            return port.substr (0, port.find ("\n\n"));
        };

        // Both switches are on/off integers, as Debian's peers mark them; the host's is designated its bypass.
        for (const auto* symbol : { "bypass", "enabled" })
        {
            const auto properties = propertiesOf (symbol);
            EXPECT_NE (properties.find ("lv2core#toggled"), std::string::npos) << properties;
            EXPECT_NE (properties.find ("lv2core#integer"), std::string::npos) << properties;
        }

        // Symbol, name and designation are matched as one run of text, which ties the designation
        // to this port and no other.
        EXPECT_NE (info.find ("Symbol:      enabled\n\t\tName:        Enabled\n\t\tDesignation: http://lv2plug.in/ns/lv2core#enabled"),
                   std::string::npos) << info;

        // Generic panels (Ardour's, MusE's, mod-ui's) leave the host's bypass to the host; the pedal's own stays.

        EXPECT_NE (propertiesOf ("enabled").find ("port-props#notOnGUI"), std::string::npos) << propertiesOf ("enabled");
        // The shorter text, without its prefix, makes the absence check stricter: the property
        // must not appear in any spelling that ends this way.
        EXPECT_EQ (propertiesOf ("bypass").find ("notOnGUI"), std::string::npos) << propertiesOf ("bypass");
    }

    // Hosts show the eight gains and the level in dB: every plug-in's eight dB ports say so.
    const auto triples = runCommand ("sordi " + shellQuoted (bundle().getChildFile ("vo3-eq.ttl").getFullPathName().toStdString())).output;
    // Only predicate and object are given, since the subject differs from port to port. sordi
    // writes URIs out in full, so the Turtle file's prefixes do not matter.
    const std::string inDecibelsTriple = "<http://lv2plug.in/ns/extensions/units#unit> <http://lv2plug.in/ns/extensions/units#db>";
    size_t inDecibels = 0;

    // Searching on from at + 1 steps past the match just counted; from at itself the loop would
    // find the same one for ever.
    for (auto at = triples.find (inDecibelsTriple); at != std::string::npos; at = triples.find (inDecibelsTriple, at + 1))
        ++inDecibels;

    // Seven bands and the level make eight, times two plug-ins. The count is exact, so a unit on
    // one port too many fails as well.
    EXPECT_EQ (inDecibels, 16u) << triples;
}

TEST (Lv2DebianTools, Lv2infoListsTheFactoryPresetsOfBothPlugIns)
{
    for (const auto* uri : { stereoUri, monoUri })
    {
        const auto info = runCommand ("lv2info '" + std::string (uri) + "'").output;
        const std::string heading = "\tPresets: \n";
        const auto from = info.find (heading);
        // This has to stop the test, because the offsets below are worked out from the position
        // found.
        ASSERT_NE (from, std::string::npos) << info;

        // A multiset keeps duplicates, so a preset listed twice fails where a plain set would hide
        // it. The order of the listing does not matter.
        std::multiset<std::string> listed;
        const auto start = from + heading.size();
        // The section runs from the heading to the first blank line. If none follows, the length
        // comes out huge and substr stops at the end of the text.
        std::istringstream lines (info.substr (start, info.find ("\n\n", start) - start));

        for (std::string line; std::getline (lines, line);)
            listed.insert (line.substr (line.find_first_not_of (" \t")));

        std::multiset<std::string> table;

        for (const auto& preset : vo3::factoryPresets)
            table.insert (preset.name);

        EXPECT_EQ (listed, table) << info;
    }
}

TEST (Lv2DebianTools, Lv2ValidateFindsNoErrorInTheDescription)
{
    // lv2_validate splits its arguments on spaces: it checks a copy in a plain path.
    Workspace files;
    const auto copy = juce::File (juce::String (files["vo3.lv2"]));
    ASSERT_TRUE (bundle().copyDirectoryTo (copy));

    // All three files go into one run, so that what one says of a subject is checked along with
    // what the others say.
    const auto validated = runCommand ("lv2_validate " + files["vo3.lv2/manifest.ttl"] + " " + files["vo3.lv2/vo3-eq.ttl"]
                                       + " " + files["vo3.lv2/presets.ttl"]);
    EXPECT_EQ (validated.status, 0) << validated.output;
    EXPECT_NE (validated.output.find ("Found 0 errors"), std::string::npos) << validated.output;
    // The colon matters: the summary's own "0 errors" must not count as a message.
    EXPECT_EQ (validated.output.find ("error:"), std::string::npos) << validated.output;
    EXPECT_EQ (validated.output.find ("warning:"), std::string::npos) << validated.output;
}

TEST (Lv2DebianTools, TheBoardsDescriptionParsesAndNamesFilesTheBundleHolds)
{
    // MOD-style boards' own vocabulary is not Debian's, so lv2_validate cannot
    // check modgui.ttl; sordi reads it, and every file it names is there.
    const auto triples = runCommand ("sordi " + shellQuoted (bundle().getChildFile ("modgui.ttl").getFullPathName().toStdString()));
    ASSERT_EQ (triples.status, 0) << triples.output;

    const std::string modgui = "<http://moddevices.com/ns/modgui#";
    size_t files = 0;
    std::istringstream lines (triples.output);

    for (std::string line; std::getline (lines, line);)
    {
        // The closing bracket makes each a whole property name, so a longer name with the same
        // beginning does not match.
        for (const auto* property : { "iconTemplate>", "stylesheet>", "screenshot>", "thumbnail>", "resourcesDirectory>" })
        {
            const auto at = line.find (modgui + property);

            if (at == std::string::npos)
                continue;

            const auto from = line.find ("<file://", at) + 7, to = line.find ('>', from);
            // When the find fails, npos + 7 wraps round to 6, so that is the value to rule out; a
            // real match gives 7 or more.
            ASSERT_NE (from, std::string::npos + 7) << line;
            // The path is a URI here, so a space in it reads %20 and must be turned back before
            // the file system is asked.
            const auto path = juce::URL::removeEscapeChars (line.substr (from, to - from)).toStdString();
            // exists() accepts folders as well as files, which the resources directory needs.
            EXPECT_TRUE (juce::File (path).exists()) << path;
            ++files;
        }

        // The lengths the boards show: a brand of 11 characters, a label of 16, at most.
        for (const auto& [property, longest] : { std::pair { "<http://moddevices.com/ns/mod#brand> \"", 11 },
                                                 std::pair { "<http://moddevices.com/ns/mod#label> \"", 16 } })
            if (const auto at = line.find (property); at != std::string::npos)
            {
                const auto value = line.substr (at + std::strlen (property));
                // The value begins just after its opening quote, so the position of the closing
                // one is its length: a label of 16 characters has it at 16.
                EXPECT_LE ((int) value.find ('"'), longest) << line;
            }
    }

    // The loop checks only the properties it comes across, so this count is what notices one left
    // out.
    EXPECT_EQ (files, 10u) << "five for each plug-in\n" << triples.output;

    // The template as the build filled it in: the pedal's own bypass bound by
    // its symbol, the faders' range printed, nothing left to fill.
    const auto face = bundle().getChildFile ("modgui/icon.html").loadFileAsString().toStdString();

    for (const auto* filled : { "mod-port-symbol=\"bypass\" mod-widget=\"switch\"", ">+15</div>", ">-15</div>",
                                "data-step=\"0.01\" data-unit=\"dB\"", ">Dezovod Vovuda {{label}}<" })
        EXPECT_NE (face.find (filled), std::string::npos) << filled << "\n" << face;

    // No '@' may be left at all, so the template cannot use one for anything but a mark the build
    // replaces. The braces of {{label}} are expected to stay.
    EXPECT_EQ (face.find ('@'), std::string::npos) << face;
}

//==============================================================================
struct Lv2applyCase
{
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    int channels;
    double rate;

    // GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown
    // as the raw bytes of the struct.
    friend void PrintTo (const Lv2applyCase& c, std::ostream* os) { *os << c.name; }
};

class Lv2apply : public ::testing::TestWithParam<Lv2applyCase> {};

TEST_P (Lv2apply, RendersAFileBitForBitAsTheVst3Does)
{
    const auto& applyCase = GetParam();
    const auto uri = applyCase.channels == 1 ? monoUri : stereoUri;
    Workspace files;
    // 12000 frames for each channel: 12000 samples in mono, 24000 in stereo. The file holds
    // floats, so writing it rounds nothing and a comparison of bits makes sense.
    const auto input = floatNoise (applyCase.channels * 12000);
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, (int) applyCase.rate, applyCase.channels, {}, input);

    const auto applied = runCommand ("lv2apply -i " + shellQuoted (files["in.wav"]) + " -o " + shellQuoted (files["out.wav"])
                                     + " -c band800 15 -c band200 3.14159 -c level -7.5 " + shellQuoted (uri));
    ASSERT_EQ (applied.status, 0) << applied.output;

    const auto rendered = readAudio (files["out.wav"]);
    EXPECT_EQ (rendered.rate, (int) applyCase.rate);
    EXPECT_EQ (rendered.channels, applyCase.channels);

    // The same three settings as on the command line, but by the VST3's parameter names instead of
    // the LV2 symbols.
    const auto expected = throughTheVst3 (input, applyCase.channels, applyCase.rate, { { "800 Hz", 15.0f }, { "200 Hz", 3.14159f }, { "Level", -7.5f } });
    EXPECT_TRUE (sameSamples (rendered.floats, expected));
    // Guards the check above, which would also hold if both plug-ins passed the input through
    // untouched.
    EXPECT_FALSE (sameSamples (rendered.floats, input));

    // Either bypass gives back the input itself.
    for (const auto* bypass : { "-c bypass 1", "-c enabled 0" })
    {
        // The band stays at 15 dB, so a bypass that did nothing would show. The two switches work
        // in opposite senses: bypass acts at 1, enabled at 0.
        const auto bypassed = runCommand ("lv2apply -i " + shellQuoted (files["in.wav"]) + " -o " + shellQuoted (files["bypassed.wav"])
                                          + " -c band800 15 " + bypass + " " + shellQuoted (uri));
        ASSERT_EQ (bypassed.status, 0) << bypassed.output;
        EXPECT_TRUE (sameSamples (readAudio (files["bypassed.wav"]).floats, input)) << bypass;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2apply, ::testing::Values (
    Lv2applyCase { "Mono44k", 1, 44100.0 }, Lv2applyCase { "Mono48k", 1, 48000.0 }, Lv2applyCase { "Mono96k", 1, 96000.0 },
    Lv2applyCase { "Stereo44k", 2, 44100.0 }, Lv2applyCase { "Stereo48k", 2, 48000.0 }, Lv2applyCase { "Stereo96k", 2, 96000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Lv2DebianTools, EcasoundAppliesThePlugInToAFileByItsUriAndPortValues)
{
    // ecasound takes the control ports' values in port order: the seven bands,
    // level, bypass, enabled.
    Workspace files;
    // A quiet sine leaves room for the boost: 15 dB is a factor of about 5.62, which takes 0.05 to
    // about 0.28.
    const auto sine = signals::sine (800.0, 48000.0, 96000, 0.05);
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, {}, sine);

    // The fourth value is the 800 Hz band at 15 dB, and the last keeps the plug-in enabled; a 0
    // there would bypass it. The '#' in the mono URI starts no shell comment, as it stands inside
    // a word.
    const auto applied = runCommand ("ecasound -q -f:f32_le,1,48000 -i " + shellQuoted (files["in.wav"]) + " -o " + shellQuoted (files["out.wav"])
                                     + " -elv2:" + monoUri + ",0,0,0,15,0,0,0,0,0,1");
    ASSERT_EQ (applied.status, 0) << applied.output;

    const auto rendered = readAudio (files["out.wav"]);
    // A longer file is accepted, but a shorter one would let the measurement below read past its
    // end: it starts at 48000 and takes 48000 more.
    ASSERT_GE (rendered.frames, 96000);
    // Only the second second is measured, leaving the start of the run out of it. It holds 800
    // whole cycles, and dividing by the input's own amplitude over the same stretch cancels the
    // sine's level.
    const auto gain = signals::amplitudeAt (rendered.floats.data() + 48000, 48000, 800.0, 48000.0)
                      / signals::amplitudeAt (sine.data() + 48000, 48000, 800.0, 48000.0);
    EXPECT_NEAR (signals::decibels (gain), 15.0, 0.01);
}

//==============================================================================
namespace
{
    /** A PipeWire daemon of its own (no system service, no session manager),
        with a filter-chain that names the stereo plug-in by URI and sets
        controls by symbol, as a desktop's equaliser set-up does. Returns the
        daemon's log once the filter's nodes exist (and whether they came),
        or after a minute. */
    std::pair<bool, std::string> runFilterChain (const std::string& controls)
    {
        Workspace files;
        // The daemon puts its socket in this folder, so it has to exist before the daemon starts.
        juce::File (juce::String (files["run"])).createDirectory();
        const auto config = files["filter-chain.conf"];
        // The controls are pasted between the braces as they are, so the caller writes them in
        // PipeWire's own syntax. The name pipewire-0 is the one clients look for by default, and
        // vo3.out is the node the loop below waits for.
        juce::File (juce::String (config)).replaceWithText (juce::String (R"(
context.properties = { core.daemon = true  core.name = pipewire-0  support.dbus = false  log.level = 2 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert  support.* = support/libspa-support }
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-filter-chain
      args = {
        node.description = "VO-3 EQ"
        filter.graph = { nodes = [ { type = lv2  name = pedal  plugin = ")" + juce::String (stereoUri) + R"("  control = { )" + juce::String (controls) + R"( } } ] }
        capture.props = { node.name = "vo3.in"  media.class = Audio/Sink }
        playback.props = { node.name = "vo3.out"  media.class = Audio/Source }
      }
    }
]
)"));

        const auto environment = "XDG_RUNTIME_DIR='" + files["run"] + "' ";
        const auto daemon = fork();

        if (daemon == 0)
        {
            // Set in the child alone, after the fork, so the test's own environment stays as it
            // was.
            setenv ("XDG_RUNTIME_DIR", files["run"].c_str(), 1);
            setenv ("LV2_PATH", bundle().getParentDirectory().getFullPathName().toRawUTF8(), 1);
            const auto log = open (files["daemon.log"].c_str(), O_WRONLY | O_CREAT, 0644);
            // Both streams share one open file and so one position; their lines follow each other
            // and neither overwrites the other's.
            dup2 (log, 1);
            dup2 (log, 2);
            execlp ("pipewire", "pipewire", "-c", config.c_str(), (char*) nullptr);
            // Reached only if pipewire could not be started. _exit skips the exit handlers and
            // buffered output copied from the test process; the parent then finds no node and
            // gives up at its deadline.
            _exit (127);
        }

        bool running = false;

        // Until the daemon answers, pw-cli just prints no such node and the loop tries again. Each
        // try may take up to 10 seconds, so the last can end somewhat after the minute.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1); ! running && std::chrono::steady_clock::now() < deadline;)
        {
            running = runCommand (environment + "timeout 10 pw-cli ls Node").output.find ("node.name = \"vo3.out\"") != std::string::npos;

            if (! running)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        kill (daemon, SIGTERM);
        // Waiting for the daemon to end means its log is complete when it is read, and that it no
        // longer uses the workspace when that goes.
        waitpid (daemon, nullptr, 0);
        return { running, files.read ("daemon.log") };
    }
}

TEST (Lv2DebianTools, PipeWiresFilterChainLoadsItByUriAndTakesItsControlsBySymbol)
{
    const auto [running, log] = runFilterChain ("\"band800\" = 15  \"level\" = -3");
    EXPECT_TRUE (running) << log;
    // The configuration's log level of 2 lets warnings through as well as errors, so a refused
    // control would be in the log.
    EXPECT_EQ (log.find ("can not be set"), std::string::npos) << log;
    EXPECT_EQ (log.find ("[E]"), std::string::npos) << log;

    // What the daemon says of a control the plug-in does not have: the check above can fail.
    EXPECT_NE (runFilterChain ("\"band801\" = 15").second.find ("control 'band801' can not be set"), std::string::npos);
}
