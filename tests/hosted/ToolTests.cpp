/*
 * Runs the built vo3 as a child process and checks its exit code, what it prints and the files it
 * leaves. A test makes a Workspace, puts in the input it needs, calls runTool and reads the
 * results back. The first test also loads the plug-in into this process and expects the same
 * samples from both ways. The last suite runs a table of bad inputs, and wants one line of error
 * and an unchanged folder for each.
 */
#include "hosted/HostedPlugin.h"
#include "helpers/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace hostedPlugin;

namespace
{
    struct Run
    {
        int exitCode;
        juce::String output;
    };

    // Puts the tool's path in front and, unless told not to, --plugin with the bundle at the end.
    // A tool that can't be started gives -1 and a text without the "vo3: " prefix, so the tests
    // that want a failing exit code don't take it for a refusal.
    Run runTool (juce::StringArray args, bool withPlugin = true)
    {
        args.insert (0, VO3_TOOL_PATH);

        if (withPlugin)
            args.addArray ({ "--plugin", bundlePath() });

        juce::ChildProcess tool;

        if (! tool.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "could not start " + args[0] };

        // Read to the end before waiting: a tool that had filled the pipe would block on its next
        // write and never exit.
        auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (120000);
        return { (int) tool.getExitCode(), output };
    }

    /** A fresh folder per test, removed afterwards. */
    struct Workspace
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vo3-tool-test", "");

        Workspace() { folder.createDirectory(); }
        ~Workspace() { folder.deleteRecursively(); }

        juce::File operator[] (const juce::String& name) const { return folder.getChildFile (name); }
        juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

        juce::StringArray fileNames() const
        {
            juce::StringArray names;

            // Hidden files are listed too, as ignoreHiddenFiles times 0 adds no flag, so a
            // leftover whose name starts with a dot shows up.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles * 0))
                names.add (entry.getFile().getFileName());

            names.sort (false);
            return names;
        }
    };

    void writeAudio (const juce::File& file, juce::AudioFormat& format, const juce::AudioBuffer<float>& audio,
                     double rate, int bits)
    {
        // A FileOutputStream on an existing file appends to it, so an old file goes first.
        file.deleteFile();
        // The writer takes over the stream, and its destructor completes the header, so the file
        // can be read once this function returns. In WAV, 32 bits means float samples.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                                 (unsigned int) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::AudioBuffer<float> noise (int channels, int length)
    {
        juce::AudioBuffer<float> audio (channels, length);

        for (int c = 0; c < channels; ++c)
        {
            // A seed for each channel, 40 for the first and 41 for the second, so that swapped
            // channels don't pass as equal.
            const auto samples = signals::noise ((size_t) length, (unsigned) (40 + c), 0.3f);
            audio.copyFrom (c, 0, samples.data(), length);
        }

        return audio;
    }

    struct ReadBack
    {
        juce::AudioBuffer<float> audio;
        juce::String formatName;
        double rate = 0.0;
        int bits = 0;
        bool isFloat = false;
    };

    // The format is found from the content, as only the stream is handed over, so a file called
    // "out" can be recognised as AIFF. An unreadable file fails the test and comes back as an
    // empty ReadBack.
    ReadBack readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::FileInputStream> (file)));
        ReadBack result;

        if (reader == nullptr)
        {
            ADD_FAILURE() << "cannot read back " << file.getFullPathName();
            return result;
        }

        result.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
        result.formatName = reader->getFormatName();
        result.rate = reader->sampleRate;
        result.bits = (int) reader->bitsPerSample;
        result.isFloat = reader->usesFloatingPointData;
        return result;
    }

    /** What the plug-in makes of `input` when a host plays it with these
        settings (dB per parameter name) and block size. */
    juce::AudioBuffer<float> processedInProcess (juce::AudioBuffer<float> audio, double rate, int blockSize,
                                                 const std::map<juce::String, float>& settingsDb)
    {
        auto instance = load (rate, blockSize);

        if (instance == nullptr)
            return {};

        EXPECT_TRUE (instance->setBusesLayout (layoutFor (audio.getNumChannels())));

        // Parameters are set from 0 to 1, so -15 to +15 dB is mapped onto that: +6 dB gives 21 /
        // 30 = 0.7, and -4.5 dB gives 0.35.
        for (const auto& [name, db] : settingsDb)
            parameterNamed (*instance, name)->setValueNotifyingHost ((db + 15.0f) / 30.0f);

        instance->prepareToPlay (rate, blockSize);
        return processedInBlocks (*instance, audio, blockSize);
    }
}

//==============================================================================
TEST (Vo3Tool, RendersAFileExactlyAsThePlugInProcessesItInAHost)
{
    Workspace files;
    // 96123 samples are 375 blocks of 256 and 123 over, so the length is no multiple of the block
    // size used below.
    const auto input = noise (2, 48000 * 2 + 123);
    juce::WavAudioFormat wav;
    writeAudio (files["in.wav"], wav, input, 48000.0, 32);

    const auto run = runTool ({ "render", files.path ("in.wav"), files.path ("out.wav"),
                                "--band800", "6", "--band100", "-4.5", "--level", "-3", "--block", "256" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readAudio (files["out.wav"]);
    EXPECT_EQ (rendered.formatName, "WAV file");
    EXPECT_EQ (rendered.rate, 48000.0);
    EXPECT_TRUE (rendered.isFloat);
    const auto expected = processedInProcess (input, 48000.0, 256, { { "800 Hz", 6.0f }, { "100 Hz", -4.5f }, { "Level", -3.0f } });
    EXPECT_TRUE (sameSamples (rendered.audio, expected));
    // Without this, a tool and a plug-in that both passed the audio through untouched would agree,
    // and the test would pass.
    EXPECT_FALSE (sameSamples (rendered.audio, input));
    EXPECT_EQ (files.fileNames(), juce::StringArray ({ "in.wav", "out.wav" }));
}

TEST (Vo3Tool, KeepsTheInputsFormatAndBitDepth)
{
    Workspace files;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    writeAudio (files["in.aiff"], aiff, noise (1, 44100), 44100.0, 16);
    writeAudio (files["in.flac"], flac, noise (2, 22050), 22050.0, 24);

    // The output has no extension, so its name can't be what makes it AIFF.
    ASSERT_EQ (runTool ({ "render", files.path ("in.aiff"), files.path ("out"), "--band3200", "9" }).exitCode, 0);
    ASSERT_EQ (runTool ({ "render", files.path ("in.flac"), files.path ("out.flac"), "--bypass" }).exitCode, 0);

    const auto fromAiff = readAudio (files["out"]);
    EXPECT_EQ (fromAiff.formatName, "AIFF file");
    EXPECT_EQ (fromAiff.bits, 16);
    EXPECT_EQ (fromAiff.audio.getNumChannels(), 1);
    EXPECT_EQ (fromAiff.rate, 44100.0);

    // Bypassed, a lossless file comes back sample for sample.
    const auto fromFlac = readAudio (files["out.flac"]);
    EXPECT_EQ (fromFlac.formatName, "FLAC file");
    EXPECT_EQ (fromFlac.bits, 24);
    // Compared with the input as read back, not with the noise: writing at 24 bits has already
    // rounded the float samples.
    EXPECT_TRUE (sameSamples (fromFlac.audio, readAudio (files["in.flac"]).audio));
}

TEST (Vo3Tool, PresetsCarryTheSettingsFromOneRunToAnother)
{
    Workspace files;
    juce::WavAudioFormat wav;
    writeAudio (files["in.wav"], wav, noise (2, 20000), 48000.0, 32);

    ASSERT_EQ (runTool ({ "render", files.path ("in.wav"), files.path ("direct.wav"), "--band200", "7.25",
                          "--band6400", "-12", "--save-preset", files.path ("pedal.preset") }).exitCode, 0);
    // This run gets no gains on its command line, so the matching sound has to come from the
    // preset.
    const auto viaPreset = runTool ({ "render", files.path ("in.wav"), files.path ("preset.wav"), "--preset", files.path ("pedal.preset") });
    ASSERT_EQ (viaPreset.exitCode, 0) << viaPreset.output;

    EXPECT_TRUE (sameSamples (readAudio (files["direct.wav"]).audio, readAudio (files["preset.wav"]).audio));

    // The preset is the plug-in's own saved-state block.
    juce::MemoryBlock preset;
    ASSERT_TRUE (files["pedal.preset"].loadFileAsData (preset));
    auto xml = juce::AudioProcessor::getXmlFromBinary (preset.getData(), (int) preset.getSize());
    ASSERT_NE (xml, nullptr);
    // 7.25 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ (xml->getChildByAttribute ("id", "band200")->getDoubleAttribute ("value"), 7.25);
}

TEST (Vo3Tool, MeasuresABandAtPlusFifteenWithinATenthOfADecibel)
{
    Workspace files;
    const auto run = runTool ({ "response", "--band800", "15", "--csv", files.path ("response.csv"), "--png", files.path ("response.png") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::StringArray lines;
    lines.addLines (files["response.csv"].loadFileAsString());
    EXPECT_EQ (lines[0], "frequency_hz,gain_db");
    std::map<double, double> gains;

    // Starts after the heading and skips empty lines. The map sorts by frequency, so its first
    // entry is the lowest and its last the highest.
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty())
            gains[lines[i].upToFirstOccurrenceOf (",", false, false).getDoubleValue()] = lines[i].fromFirstOccurrenceOf (",", false, false).getDoubleValue();

    // A row at exactly 800 is needed. It is asked for first, since operator[] on a missing key
    // would quietly add one with a gain of 0.
    ASSERT_EQ (gains.count (800.0), 1u);
    EXPECT_NEAR (gains[800.0], 15.0, 0.1);
    EXPECT_NEAR (gains.begin()->second, 0.0, 0.5) << "at " << gains.begin()->first << " Hz";
    EXPECT_GT (gains.rbegin()->first, 19000.0);

    const auto plot = juce::ImageFileFormat::loadFrom (files["response.png"]);
    EXPECT_EQ (plot.getWidth(), 960);
    EXPECT_EQ (plot.getHeight(), 540);
}

TEST (Vo3Tool, SnapshotsThePedalsOwnWindow)
{
    Workspace files;
    ASSERT_EQ (runTool ({ "snapshot", "--png", files.path ("on.png"), "--band100", "15" }).exitCode, 0);
    ASSERT_EQ (runTool ({ "snapshot", "--png", files.path ("off.png"), "--bypass" }).exitCode, 0);

    const auto on = juce::ImageFileFormat::loadFrom (files["on.png"]);
    const auto off = juce::ImageFileFormat::loadFrom (files["off.png"]);
    // The pixel positions below hold only at this size, so a different one ends the test here.
    ASSERT_EQ (on.getBounds(), juce::Rectangle<int> (0, 0, 360, 400));
    EXPECT_EQ (on.getPixelAt (180, 107).getARGB(), 0xffff5147u) << "lit LED";
    EXPECT_EQ (off.getPixelAt (180, 107).getARGB(), 0xff57120eu) << "unlit LED";
    EXPECT_EQ (on.getPixelAt (51, 180).getARGB(), 0xffffb340u) << "amber bar of a boosted 100 Hz fader";
}

//==============================================================================
struct BadInput
{
    const char* name;
    juce::StringArray args;   // IN and OUT given as names in the workspace
    const char* expectedMessage;
    bool withPlugin = true;

    // GoogleTest finds this through the argument's type and prints the case's name instead of the
    // struct's bytes.
    friend void PrintTo (const BadInput& b, std::ostream* os) { *os << b.name; }
};

class Vo3ToolRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P (Vo3ToolRefuses, WithOneClearLineAndNoOutputFile)
{
    Workspace files;
    juce::WavAudioFormat wav;
    writeAudio (files["stereo.wav"], wav, noise (2, 1000), 48000.0, 16);
    writeAudio (files["three.wav"], wav, noise (3, 1000), 48000.0, 16);
    files["notes.txt"].replaceWithText ("not audio\n");
    // The length is given because the text has zero bytes in it. These 20 bytes begin as a RIFF
    // WAVE file does, but hold no format chunk and no audio.
    files["garbage.wav"].replaceWithData ("RIFF\x10\x00\x00\x00WAVEjunkjunkjunk", 20);
    // Taken once the inputs are in place, so a name added or lost after this is the tool's doing.
    const auto before = files.fileNames();

    auto args = GetParam().args;

    // Turns file names into workspace paths; options, numbers and the .vst3 path stay as they are.
    // getChildFile returns an absolute path unchanged, so /nonexistent/out.wav still points
    // outside the workspace.
    for (auto& arg : args)
        if (arg.endsWith (".wav") || arg.endsWith (".txt") || arg.endsWith (".preset"))
            arg = files.path (arg);

    const auto run = runTool (args, GetParam().withPlugin);

    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("vo3: ")) << run.output;
    EXPECT_TRUE (run.output.contains (GetParam().expectedMessage)) << run.output;
    // trim drops the final newline, so one found here means a second line.
    EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << "one line: " << run.output;
    EXPECT_EQ (files.fileNames(), before) << "no output, no leftovers";
}

// A row's name becomes part of its test's name, so it must be unique and made of letters, digits
// or underscores. NoBundle brings its own --plugin and turns off the one runTool adds.
INSTANTIATE_TEST_SUITE_P (Table, Vo3ToolRefuses, ::testing::Values (
    BadInput { "MissingInput", { "render", "missing.wav", "out.wav" }, "no such file" },
    BadInput { "NotAudio", { "render", "notes.txt", "out.wav" }, "is not an audio file vo3 reads" },
    BadInput { "BrokenWav", { "render", "garbage.wav", "out.wav" }, "is not an audio file vo3 reads" },
    BadInput { "ThreeChannels", { "render", "three.wav", "out.wav" }, "has 3 channels: VO-3 EQ takes mono or stereo" },
    BadInput { "GainOutOfRange", { "render", "stereo.wav", "out.wav", "--band800", "20" }, "--band800 20 dB is outside the range -15 to +15 dB" },
    BadInput { "LevelNotANumber", { "render", "stereo.wav", "out.wav", "--level", "loud" }, "--level takes a gain in dB" },
    BadInput { "UnknownOption", { "render", "stereo.wav", "out.wav", "--treble", "3" }, "unknown option --treble" },
    BadInput { "NotAPreset", { "render", "stereo.wav", "out.wav", "--preset", "stereo.wav" }, "is not a VO-3 EQ preset" },
    BadInput { "NoBundle", { "render", "stereo.wav", "out.wav", "--plugin", "/nonexistent/VO-3 EQ.vst3" }, "no VO-3 EQ bundle at /nonexistent", false },
    BadInput { "OutputFolderMissing", { "render", "stereo.wav", "/nonexistent/out.wav" }, "no such folder" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
