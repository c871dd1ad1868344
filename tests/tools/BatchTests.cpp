// SPDX-License-Identifier: GPL-3.0-or-later

/*  Several files at once: never one over another, every core used, each file
    reported in the order given, progress on a terminal. */

#include "helpers/ToolTestSupport.h"

#include <sstream>

using namespace toolTests;

namespace
{
    // The frame count is per channel, so twice as many samples are drawn for the two channels. The
    // format is WAV with 16 bits whatever the extension says: a/solo.aiff below holds WAV data
    // too. Tests that must tell which input an output came from pass different seeds.
    void writeNoise (const std::string& path, int frames, unsigned seed = 7)
    {
        writeAudio (path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, integerNoise (2 * frames, 16, 0.5, seed));
    }

    // Line ends are dropped, and a newline at the very end adds no empty entry: "a\nb\n" gives two
    // lines. An empty line in between is kept, so a stray one shows up in a comparison.
    std::vector<std::string> linesOf (const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in (text);

        for (std::string line; std::getline (in, line);)
            lines.push_back (line);

        return lines;
    }

    bool hasTemporaryFile (const Workspace& files, const std::string& folder)
    {
        // The names looked for start with a dot, which makes them hidden on Unix. Multiplying the
        // flag by 0 switches it off, so hidden files are listed. The search stays in the folder
        // itself and doesn't go into subfolders.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (juce::String (files[folder])), false, ".*.vo3-*",
                                                                 juce::File::findFiles | juce::File::ignoreHiddenFiles * 0))
            if (entry.getFile().exists())
                return true;

        return false;
    }
}

//==============================================================================
TEST (Vo3Batch, TwoInputsThatWouldWriteOneFileNeverOverwriteEachOther)
{
    Workspace files;

    for (const char* folder : { "a", "b", "out" })
        juce::File (juce::String (files[folder])).createDirectory();

    // The two takes differ in length and in seed, so the comparison with out/take.wav below can't
    // pass with the wrong one of them.
    writeNoise (files["a/take.wav"], 4000, 1);
    writeNoise (files["b/take.wav"], 6000, 2);
    writeNoise (files["a/solo.aiff"], 5000, 3);
    writeNoise (files["b/solo.wav"], 5000, 4);

    // With --bypass the samples come out as they went in, so an output can be compared directly
    // with the input it was made from.
    const auto run = runTool ({ "render", files["a/take.wav"], files["b/take.wav"], "-o", files["out"], "--bypass" });
    // One file that couldn't be written makes the status 1, even though the other was rendered.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("vo3: cannot write " + files["out"] + "/take.wav for " + files["b/take.wav"] + ": " + files["a/take.wav"]
                             + " is rendered there in this batch"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("vo3: 1 rendered, 1 failed"), std::string::npos) << run.err;
    EXPECT_EQ (readAudio (files["out/take.wav"]).integers, readAudio (files["a/take.wav"]).integers) << "the first one's, untouched";

    // The same stem under --type.
    const auto typed = runTool ({ "render", files["a/solo.aiff"], files["b/solo.wav"], "-o", files["out"], "--type", "flac", "--bypass" });
    // solo.aiff and solo.wav have different names as they stand. They only collide once --type
    // turns both into solo.flac, so the check has to work on the final output name.
    EXPECT_EQ (typed.exitCode, 1);
    EXPECT_NE (typed.err.find ("is rendered there in this batch"), std::string::npos) << typed.err;
    EXPECT_EQ (readAudio (files["out/solo.flac"]).integers, readAudio (files["a/solo.aiff"]).integers);

    // An output that is another input of the batch.
    const auto before = files.read ("out/take.wav");
    // Rendering out/take.wav into its own folder would put the result on top of the input. This
    // run sets a gain instead of --bypass, so a write would change the samples and not go
    // unnoticed.
    const auto overInput = runTool ({ "render", files["out/take.wav"], files["b/take.wav"], "-o", files["out"], "--band100", "4" });
    EXPECT_EQ (overInput.exitCode, 1);
    EXPECT_NE (overInput.err.find ("it is " + files["out/take.wav"] + ", an input of this batch"), std::string::npos) << overInput.err;
    EXPECT_EQ (files.read ("out/take.wav"), before);
}

TEST (Vo3Batch, AFileAlreadyInTheFolderIsLeftAsItIsUnlessTold)
{
    // `vo3 render a/*.wav -o a --type flac`, where a/riff.flac is another recording.
    Workspace files;
    juce::File (juce::String (files["a"])).createDirectory();
    writeNoise (files["a/riff.wav"], 4000, 1);
    writeNoise (files["a/solo.wav"], 5000, 2);
    // Another rate, channel count and length than riff.wav, so this file can't be mistaken for a
    // render of it.
    writeAudio (files["a/riff.flac"], SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, integerNoise (3000, 16, 0.5, 3));
    const auto recording = files.read ("a/riff.flac");

    // The output folder is the folder of the inputs. The WAV files themselves are not in the way,
    // because --type gives each output the extension flac.
    const auto run = runTool ({ "render", files["a/riff.wav"], files["a/solo.wav"], "-o", files["a"], "--type", "flac", "--bypass" });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("vo3: cannot write " + files["a/riff.flac"] + " for " + files["a/riff.wav"]
                             + ": a file of that name is there already, and is left as it is (--overwrite replaces it)"),
               std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("vo3: 1 rendered, 1 failed"), std::string::npos) << run.err;
    EXPECT_EQ (files.read ("a/riff.flac"), recording);
    // The refusal of the first file doesn't stop the batch: the second is still rendered.
    EXPECT_EQ (readAudio (files["a/solo.flac"]).integers, readAudio (files["a/solo.wav"]).integers);

    // Told to, it replaces both: the one it found and the one it wrote before.
    const auto again = runTool ({ "render", files["a/riff.wav"], files["a/solo.wav"], "-o", files["a"], "--type", "flac", "--bypass",
                                  "--overwrite" });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (readAudio (files["a/riff.flac"]).integers, readAudio (files["a/riff.wav"]).integers);
    // The list covers the top of the workspace only, as the files inside the folder don't appear
    // in it. Nothing may have been written beside the folder.
    EXPECT_EQ (files.names(), (std::vector<std::string> { "a" }));
}

TEST (Vo3Batch, FilesRenderedAtOnceAreTheSameBitsAndAreReportedInTheOrderGiven)
{
    Workspace files;

    for (const char* folder : { "one", "many" })
        juce::File (juce::String (files[folder])).createDirectory();

    // The first is the longest, so it ends last when all run at once.
    const std::vector<std::string> names { "first.wav", "second.wav", "third.wav", "fourth.wav" };
    // At 48 kHz the first is 10 s long and the others are well under a second.
    const int frames[] { 480000, 20000, 30000, 10000 };
    std::vector<std::string> inputs;

    for (size_t i = 0; i < names.size(); ++i)
    {
        // Seeds 1 to 4, so outputs that were swapped between jobs would differ from those of the
        // other run.
        writeNoise (files[names[i]], frames[i], (unsigned) i + 1);
        inputs.push_back (files[names[i]]);
    }

    // Both runs get the same inputs and settings. Only the folder and the number of jobs differ,
    // so a difference in the results can only come from running at once.
    auto batch = [&] (const std::string& folder, const std::string& jobs)
    {
        std::vector<std::string> args { "render" };
        args.insert (args.end(), inputs.begin(), inputs.end());
        args.insert (args.end(), { "-o", files[folder], "--jobs", jobs, "--band800", "6", "--level", "-3" });
        return runTool (args);
    };

    const auto oneAtATime = batch ("one", "1");
    const auto allAtOnce = batch ("many", "4");
    ASSERT_EQ (oneAtATime.exitCode, 0) << oneAtATime.err;
    ASSERT_EQ (allAtOnce.exitCode, 0) << allAtOnce.err;

    // Whole files are compared, header included, not just the decoded samples.
    for (const auto& name : names)
        EXPECT_EQ (files.read ("many/" + name), files.read ("one/" + name)) << name;

    std::vector<std::string> expected;

    for (const auto& name : names)
        expected.push_back ("vo3: " + files[name] + " -> " + files["many"] + "/" + name);

    expected.push_back ("vo3: 4 rendered, 0 failed");
    // All of standard error is compared, so a line too many fails as well as one out of place.
    EXPECT_EQ (linesOf (allAtOnce.err), expected);
}

TEST (Vo3Batch, InterruptedWhileSeveralFilesAreUnderWayLeavesNoneOfThem)
{
    Workspace files;
    juce::File (juce::String (files["out"])).createDirectory();
    std::vector<std::string> args { "render" };

    for (const char* name : { "a.wav", "b.wav", "c.wav" })
    {
        // Two minutes of audio each, 5,760,000 frames, so that the renders are still under way
        // when the interrupt comes.
        writeNoise (files[name], 48000 * 120);
        args.push_back (files[name]);
    }

    // As many jobs as files, so that one needn't wait for another to finish.
    args.insert (args.end(), { "-o", files["out"], "--jobs", "3", "--type", "flac", "--block", "64" });

    RunOptions options;
    // The signal is held back until this returns true. It counts afresh on each call, and a file
    // may be gone between being listed and being counted, hence the check that it still exists.
    options.interruptWhen = [&files]
    {
        int pending = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (juce::String (files["out"])), false, ".*.vo3-*",
                                                                 juce::File::findFiles | juce::File::ignoreHiddenFiles * 0))
            pending += entry.getFile().exists() ? 1 : 0;

        // Two temporary files at the same moment show that at least two renders have begun and not
        // yet finished. One would only test a single file again.
        return pending >= 2;
    };

    const auto run = runTool (args, options);
    // 128 plus the signal number is how shells report a program ended by a signal: 130 for SIGINT.
    EXPECT_EQ (run.exitCode, 128 + SIGINT);
    EXPECT_FALSE (hasTemporaryFile (files, "out"));
    // Wider than the check before it: no finished output and no folder may be left either, hidden
    // ones included.
    EXPECT_EQ (juce::File (juce::String (files["out"])).getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles * 0), 0);
}

//==============================================================================
namespace
{
    /** A WAV of two seconds, written in pieces over about two seconds, as a
        program that records or decodes would stream it: however fast the
        machine, the render takes that long. */
    void writeSlowly (int fd)
    {
        const auto frames = 2 * 48000;
        const auto samples = integerNoise (2 * frames, 16, 0.3);
        std::string wav;

        // Appends the lowest byte first, as WAV wants it: 48000 is 0xbb80, so four bytes of it are
        // 80 bb 00 00.
        auto put = [&wav] (uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                wav += (char) ((value >> (8 * i)) & 0xff);
        };

        wav += "RIFF";
        // The RIFF size leaves out the first 8 bytes of the file: 36 bytes of remaining header
        // plus 384000 of audio, at 4 bytes a frame.
        put (36 + frames * 4, 4);
        wav += "WAVEfmt ";
        // In order: length of this chunk, PCM, channels, sample rate, bytes per second, bytes per
        // frame, bits per sample.
        put (16, 4); put (1, 2); put (2, 2); put (48000, 4); put (48000 * 4, 4); put (4, 2); put (16, 2);
        wav += "data";
        put (frames * 4, 4);

        // The 16 bits of each sample are taken from the top half of its 32-bit integer.
        for (auto sample : samples)
            put ((uint32_t) sample >> 16, 2);

        const auto pieces = 40;
        // 384000 bytes in 40 pieces make 9600 each, which is 50 ms of audio. With the pause of 50
        // ms before each piece, the stream runs at about the speed of playback.
        const auto header = (size_t) 44, pieceSize = (wav.size() - header) / pieces;
        writeAll (fd, wav.substr (0, header));

        for (int piece = 0; piece < pieces; ++piece)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            const auto start = header + (size_t) piece * pieceSize;
            // The last piece takes all that is left, so no bytes would be lost if the size didn't
            // divide evenly.
            writeAll (fd, wav.substr (start, piece + 1 == pieces ? std::string::npos : pieceSize));
        }
    }
}

TEST (Vo3Progress, ShowsOnATerminalWhenItTakesAWhileAndNeverElsewhere)
{
    Workspace files;
    juce::File (juce::String (files["out"])).createDirectory();
    const std::vector<std::string> single { "render", "-", files["out/single.wav"], "--band100", "3" };

    RunOptions onATerminal;
    onATerminal.stderrIsTerminal = true;
    onATerminal.feed = writeSlowly;
    const auto shown = runTool (single, onATerminal);
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    // The carriage return goes back to the start of the line, so each update is drawn over the one
    // before.
    EXPECT_NE (shown.err.find ("\rvo3: standard input "), std::string::npos) << shown.err;
    EXPECT_TRUE (juce::String (shown.err).matchesWildcard ("*standard input *%, * s left*", false)) << shown.err;
    // ESC [ K erases from the cursor to the end of the line, so the shell's prompt finds it empty.
    EXPECT_TRUE (juce::String (shown.err).endsWith ("\r\033[K")) << "the line is cleared at the end";

    auto quiet = single;
    quiet.push_back ("--quiet");
    EXPECT_EQ (runTool (quiet, onATerminal).err, "");

    RunOptions elsewhere;
    elsewhere.feed = writeSlowly;
    EXPECT_EQ (runTool (single, elsewhere).err, "") << "nothing when standard error is no terminal";

    // A batch counts its files. The first one arrives through a named pipe.
    writeNoise (files["short.wav"], 48000);
    // A named pipe lets the test decide how long the first file takes, while the tool still sees
    // an ordinary path.
    ASSERT_EQ (mkfifo (files["slow.wav"].c_str(), 0644), 0);

    std::thread writer ([&files]
    {
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2); std::chrono::steady_clock::now() < deadline;)
        {
            // Opening a pipe for writing without blocking fails until a reader has it open, so
            // this is tried every 10 ms until the tool gets there. The deadline of two minutes
            // keeps the join below from waiting forever if it never does.
            if (const auto fd = open (files["slow.wav"].c_str(), O_WRONLY | O_NONBLOCK); fd >= 0)
            {
                // Back to blocking writes: otherwise a write to a full pipe would fail instead of
                // waiting for the tool to read.
                fcntl (fd, F_SETFL, 0);
                writeSlowly (fd);
                close (fd);
                return;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    });

    RunOptions batchOnATerminal;
    batchOnATerminal.stderrIsTerminal = true;
    // One job at a time, so the slow file is the one being rendered while none of the two is done.
    const auto batch = runTool ({ "render", files["slow.wav"], files["short.wav"], "-o", files["out"], "--jobs", "1" }, batchOnATerminal);
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    writer.join();

    ASSERT_EQ (batch.exitCode, 0) << batch.err;
    EXPECT_TRUE (juce::String (batch.err).matchesWildcard ("*\rvo3: 0 of 2 done, slow.wav *%, * left*", false)) << batch.err;
    EXPECT_NE (batch.err.find ("\r\033[Kvo3: " + files["slow.wav"] + " -> "), std::string::npos) << "a message clears the line first";
}
