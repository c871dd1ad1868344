// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/ToolTestSupport.h"

#include <sys/mount.h>

#include <algorithm>

using namespace toolTests;

namespace
{
    // The length is in frames, and the noise is made for two channels, hence twice as many
    // samples.
    void writeNoise (const std::string& path, int frames = 20000)
    {
        writeAudio (path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, integerNoise (2 * frames, 16, 0.5));
    }

    /** What sits at a path, as far as the tests care. */
    std::string describe (const std::string& path)
    {
        struct stat info;

        // lstat looks at the link itself. With stat, a dangling link would read as "nothing" and a
        // link to a file as that file, so replacing a link would go unnoticed.
        if (lstat (path.c_str(), &info) != 0)
            return "nothing";

        if (S_ISLNK (info.st_mode))
        {
            // readlink adds no terminator. The zeroed array and the byte held back leave one after
            // the target, whatever its length.
            char target[4096] {};
            [[maybe_unused]] const auto length = readlink (path.c_str(), target, sizeof (target) - 1);
            return std::string ("link to ") + target;
        }

        // The mode comes out in decimal, so 0640 reads as "mode 416"; a test that compares it has
        // to format its own value the same way.
        if (S_ISREG (info.st_mode))
            return "file of " + std::to_string (info.st_size) + " bytes, mode " + std::to_string (info.st_mode & 0777);

        return S_ISDIR (info.st_mode) ? "folder" : S_ISFIFO (info.st_mode) ? "fifo" : "special file";
    }
}

//==============================================================================
struct RefusedOutput
{
    const char* name;
    // Runs inside the test with that test's own workspace, so it can create the pipe, folder or
    // link before handing back its path.
    std::function<std::string (const Workspace&)> prepare;   // returns OUT
    const char* expected;                                     // in the message
    // Runs the tool without root's rights. Root may write to a file whatever its mode, so the
    // write-protected case means something only for another user.
    bool asNobody = false;
};

class Vo3RenderOutputs : public ::testing::TestWithParam<RefusedOutput> {};

TEST_P (Vo3RenderOutputs, AnythingButAWritableRegularFileIsRefusedAndLeftAsItIs)
{
    Workspace files;
    // Opens the folder to everyone, and the input below to every reader, so that a run as nobody
    // is stopped by the output's own mode and not by its surroundings.
    chmod (files.folder.c_str(), 0777);
    writeNoise (files["in.wav"]);
    chmod (files["in.wav"].c_str(), 0644);
    // The target must exist before the two records below are taken; otherwise the changes made by
    // prepare would look like the tool's.
    const auto out = GetParam().prepare (files);
    const auto before = describe (out);
    const auto namesBefore = files.names();

    RunOptions options;
    options.asNobody = GetParam().asNobody;
    const auto run = runTool ({ "render", files["in.wav"], out }, options);

    EXPECT_EQ (run.exitCode, 1);
    // Finding the text at position 0 means the line begins with it, so the message must name the
    // output exactly as it was given.
    EXPECT_EQ (run.errLine().rfind ("vo3: cannot write " + out + ": ", 0), 0u) << run.err;
    EXPECT_NE (run.err.find (GetParam().expected), std::string::npos) << run.err;
    // The type, and for a file its size and mode, must be what they were, so a pipe or link
    // replaced by a regular file fails here.
    EXPECT_EQ (describe (out), before);
    EXPECT_EQ (files.names(), namesBefore) << "nothing written, nothing left behind";
}

// Where the output does not exist yet, as with the unknown extensions, it is described as
// "nothing" before and after. The Opus case relies on writeNoise's rate of 44100 Hz, which is not
// among those the encoder takes.
INSTANTIATE_TEST_SUITE_P (Table, Vo3RenderOutputs, ::testing::Values (
    RefusedOutput { "Device", [] (const Workspace&) { return std::string ("/dev/null"); }, "is a device" },
    RefusedOutput { "NamedPipe", [] (const Workspace& files) { mkfifo (files["fifo"].c_str(), 0644); return files["fifo"]; }, "is a named pipe" },
    RefusedOutput { "Folder", [] (const Workspace& files) { mkdir (files["empty"].c_str(), 0755); return files["empty"]; }, "is a folder" },
    RefusedOutput { "LinkToAFolder", [] (const Workspace& files)
        {
            mkdir (files["empty"].c_str(), 0755);
            [[maybe_unused]] const auto linked = symlink (files["empty"].c_str(), files["link"].c_str());
            return files["link"];
        }, "is a folder" },
    RefusedOutput { "LinkToNothing", [] (const Workspace& files)
        {
            // The target is never created, so the link exists while what it points to does not.
            [[maybe_unused]] const auto linked = symlink (files["gone"].c_str(), files["dangling"].c_str());
            return files["dangling"];
        }, "symbolic link to nothing" },
    RefusedOutput { "StandardOutputsLink", [] (const Workspace&) { return std::string ("/dev/stdout"); }, "" },
    RefusedOutput { "WriteProtectedFile", [] (const Workspace& files)
        {
            // Seven bytes at mode 0444. Truncating or replacing the file would change its
            // description.
            juce::File (juce::String (files["locked.wav"])).replaceWithText ("keep me");
            chmod (files["locked.wav"].c_str(), 0444);
            return files["locked.wav"];
        }, "Permission denied", true },
    RefusedOutput { "MissingFolder", [] (const Workspace&) { return std::string ("/nonexistent/out.wav"); }, "no such folder" },
    RefusedOutput { "FormatNotWritten", [] (const Workspace& files) { return files["out.m4a"]; }, ".m4a is not a format vo3 writes (wav, aiff, flac, ogg, opus or mp3)" },
    RefusedOutput { "NoFormatAtAll", [] (const Workspace& files) { return files["out.txt"]; }, ".txt is not a format vo3 writes" },
    RefusedOutput { "OpusAtARateItsEncoderRefuses", [] (const Workspace& files) { return files["out.opus"]; },
                    "is at 44100 Hz, and opus takes only 8000, 12000, 16000, 24000 or 48000 Hz (vo3 does not resample" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Vo3RenderOutputs, ALinkIsFollowedToItsFileAndAnExistingFileKeepsItsPermissions)
{
    Workspace files;
    writeNoise (files["in.wav"]);
    // Only 100 frames against the input's 20000, so the length read later tells whether the target
    // was replaced.
    writeNoise (files["target.wav"], 100);
    chmod (files["target.wav"].c_str(), 0640);
    // The link is relative: it resolves from the folder that holds it, not from the tool's current
    // folder.
    ASSERT_EQ (symlink ("target.wav", files["link.wav"].c_str()), 0);

    const auto run = runTool ({ "render", files["in.wav"], files["link.wav"], "--band100", "3" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    // The link must survive as a link. Renaming a finished file over the link's own path would
    // have turned it into a regular file.
    EXPECT_EQ (describe (files["link.wav"]), "link to target.wav");
    EXPECT_EQ (readAudio (files["target.wav"]).frames, 20000);
    // Cuts the description down to its mode, since the size has rightly changed. to_string (0640)
    // gives 416, the same decimal form describe uses.
    EXPECT_EQ (describe (files["target.wav"]).substr (describe (files["target.wav"]).find ("mode")), "mode " + std::to_string (0640));
    EXPECT_EQ (files.names(), (std::vector<std::string> { "in.wav", "link.wav", "target.wav" }));

    // Input and output are one path here. The tool must refuse this, because writing would replace
    // the very audio it reads.
    const auto itself = runTool ({ "render", files["in.wav"], files["in.wav"] });
    EXPECT_EQ (itself.exitCode, 1);
    EXPECT_NE (itself.err.find ("it is the input itself"), std::string::npos) << itself.err;
}

//==============================================================================
struct CutInput
{
    const char* name;
    int format;
    double keep;     // the fraction of the file kept
    const char* expected;
};

class Vo3RenderInputs : public ::testing::TestWithParam<CutInput> {};

TEST_P (Vo3RenderInputs, CutShortStopWithAClearErrorAndWriteNothing)
{
    Workspace files;
    writeAudio (files["whole"], GetParam().format, 44100, 2, integerNoise (2 * 50000, 16, 0.3));
    // The bytes are held in memory, so the whole file can be deleted and the final listing needs
    // to contain nothing but "cut".
    const auto bytes = files.read ("whole");
    // The header is kept and still declares 50000 frames. For WAV that is about 200000 bytes of
    // audio, of which a factor of 0.6 leaves some 120000.
    juce::File (juce::String (files["cut"])).replaceWithData (bytes.data(), (size_t) ((double) bytes.size() * GetParam().keep));
    juce::File (juce::String (files["whole"])).deleteFile();

    const auto run = runTool ({ "render", files["cut"], files["out.wav"] });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find (GetParam().expected), std::string::npos) << run.err;
    // The damage may come to light only after output has begun, so this also checks that a file
    // already started is removed.
    EXPECT_EQ (files.names(), (std::vector<std::string> { "cut" }));
}

// WAV and AIFF are caught by comparing the declared length with the bytes present, FLAC where
// decoding breaks off, and Ogg by its missing last page, which is why the messages differ.
INSTANTIATE_TEST_SUITE_P (Table, Vo3RenderInputs, ::testing::Values (
    CutInput { "Wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.6, "is cut short: it holds less audio than its header declares" },
    CutInput { "Aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.6, "is cut short: it holds less audio than its header declares" },
    CutInput { "Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5, "is damaged or cut short after" },
    CutInput { "Ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.5, "is cut short: its Ogg stream ends before its last page" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** MP3s as other programs make them: sox and ffmpeg without a Xing header
    (the stream does not count its frames, so the length a decoder gives
    before decoding is a guess from the file's size) and ffmpeg with one. */
struct Mp3Maker
{
    const char* name;
    const char* command;   // IN and OUT stand for the files

    friend void PrintTo (const Mp3Maker& maker, std::ostream* os) { *os << maker.name; }
};

// Each test gets a new fixture, so every one encodes its own MP3 in its own workspace and may
// delete files freely.
class Vo3RenderMp3 : public ::testing::TestWithParam<Mp3Maker>
{
protected:
    void SetUp() override
    {
        // Three seconds of stereo: 2 channels * 3 * 44100 samples.
        writeAudio (files["tone.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, integerNoise (2 * 3 * 44100, 16, 0.3));
        auto command = std::string (GetParam().command) + " > /dev/null 2>&1";
        // The search is case-sensitive, so the "in" within -nostdin is passed over and the
        // placeholder is found. The quotes keep a path with spaces in one piece for the shell.
        command.replace (command.find ("IN"), 2, "'" + files["tone.wav"] + "'");
        command.replace (command.find ("OUT"), 3, "'" + files["in.mp3"] + "'");
        // A missing or failing encoder is a test failure, and GoogleTest then leaves out the
        // test's body, which would have no MP3 to read.
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
    }

    Workspace files;
};

TEST_P (Vo3RenderMp3, WholeRendersAllThatDecodesAsFromAPipe)
{
    const auto run = runTool ({ "render", files["in.mp3"], files["file.wav"] });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    RunOptions piped;
    // Through a pipe the size is unknown and cannot be used to guess a length, so this run serves
    // as the reference for what the stream really decodes to.
    piped.input = files.read ("in.mp3");
    const auto fromPipe = runTool ({ "render", "-", files["pipe.wav"] }, piped);
    ASSERT_EQ (fromPipe.exitCode, 0) << fromPipe.err;

    const auto rendered = readAudio (files["file.wav"]);
    // At least the three seconds that went in; encoders pad the ends, so there may be more.
    EXPECT_GE (rendered.frames, 3 * 44100);
    // A render from the file that stopped at a guessed length would differ from the piped one in
    // size.
    EXPECT_EQ (rendered.integers, readAudio (files["pipe.wav"]).integers);
}

TEST_P (Vo3RenderMp3, CutShortStopsWithAClearErrorAndWritesNothing)
{
    const auto bytes = files.read ("in.mp3");
    // Multiplying before dividing keeps the integer arithmetic at 60 percent; 6 / 10 by itself
    // would be 0.
    juce::File (juce::String (files["cut.mp3"])).replaceWithData (bytes.data(), bytes.size() * 6 / 10);
    // Both sources go, so that the listing at the end can be compared with the cut file alone.
    juce::File (juce::String (files["in.mp3"])).deleteFile();
    juce::File (juce::String (files["tone.wav"])).deleteFile();

    const auto run = runTool ({ "render", files["cut.mp3"], files["out.wav"] });
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_NE (run.err.find ("is cut short"), std::string::npos) << run.err;
    EXPECT_EQ (files.names(), (std::vector<std::string> { "cut.mp3" }));
}

INSTANTIATE_TEST_SUITE_P (Encoders, Vo3RenderMp3, ::testing::Values (
    Mp3Maker { "Sox", "sox IN OUT" },
    Mp3Maker { "FfmpegWithoutXing", "ffmpeg -nostdin -y -i IN -write_xing 0 OUT" },
    Mp3Maker { "FfmpegWithXing", "ffmpeg -nostdin -y -i IN OUT" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    /** A small file system that fills up: a tmpfs where mounting is allowed. */
    struct SmallDisk
    {
        std::string folder;
        bool mounted = false;

        explicit SmallDisk (const Workspace& files, size_t bytes) : folder (files["disk"])
        {
            // The result is ignored because the folder remains from the previous pass when the
            // loop makes its next disk.
            mkdir (folder.c_str(), 0755);
            const auto size = "size=" + std::to_string (bytes);
            // Mounting usually needs privileges. A refusal is only recorded, and the test decides
            // what to do about it.
            mounted = mount ("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
        }

        ~SmallDisk()
        {
            // Unmounts only what this object mounted. Declared after the workspace, it is
            // destroyed first, so the folder is no longer a mount point when the workspace goes.
            if (mounted)
                umount (folder.c_str());
        }
    };
}

TEST (Vo3RenderWriteErrors, AFullDiskFailsTheCommandInEveryFormatAndLeavesNoFile)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, integerNoise (2 * 100000, 16, 0.9));

    // How much each output takes, so the disk can be made just too small:
    // the last of it, the encoder's final flush and header, cannot go out.
    for (const char* name : { "out.flac", "out.wav", "out.aiff", "out.ogg" })
    {
        // Uses the same options as the run on the small disk, so both produce the same amount of
        // data.
        const auto measured = runTool ({ "render", files["in.wav"], files[name], "--band200", "4" });
        ASSERT_EQ (measured.exitCode, 0) << measured.err;
        const auto size = (size_t) juce::File (juce::String (files[name])).getSize();
        juce::File (juce::String (files[name])).deleteFile();

        // Rounds down to whole 4096-byte pages: an output of 400044 bytes gets a disk of 97 pages,
        // 397312 bytes, and runs out of room within its last page.
        SmallDisk disk (files, (size / 4096) * 4096);

        // Skips the whole test, not just this format, since the right to mount will not change
        // between passes.
        if (! disk.mounted)
            GTEST_SKIP() << "mounting a small tmpfs is not allowed here";

        const auto out = disk.folder + "/" + name;
        const auto run = runTool ({ "render", files["in.wav"], out, "--band200", "4" });
        EXPECT_EQ (run.exitCode, 1) << name;
        EXPECT_EQ (run.errLine(), "vo3: cannot write " + out + ": No space left on device") << name;
        // Multiplying ignoreHiddenFiles by 0 leaves that flag unset, so hidden entries are counted
        // too. This matters because the temporary files have names that begin with a dot.
        EXPECT_EQ (juce::File (juce::String (disk.folder)).getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles * 0), 0)
            << name << ": no file and no temporary file left";
    }
}

TEST (Vo3RenderInterrupted, RemovesItsTemporaryFileAndEndsAsTheSignalAsks)
{
    Workspace files;
    // Four minutes of stereo, 23040000 samples, so that the render is still under way when the
    // signal comes.
    writeAudio (files["long.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, integerNoise (2 * 48000 * 240, 16, 0.3));

    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        // Interrupted once its temporary file is there, halfway through.
        RunOptions options;
        options.interruption = signalNumber;
        // Waits for the temporary file and not for a fixed time, so the signal cannot arrive
        // before there is something to clean up, however slow the machine.
        options.interruptWhen = [&files]
        {
            const auto names = files.names();
            // The temporary file sits in the output's own folder, named with a dot, the output's
            // name and ".vo3-" before a part that varies; hence a prefix test.
            return std::any_of (names.begin(), names.end(), [] (const std::string& name) { return name.rfind (".out.flac.vo3-", 0) == 0; });
        };
        // Small blocks of 64 frames add to the work and leave more time for the interruption.
        const auto run = runTool ({ "render", files["long.wav"], files["out.flac"], "--band100", "3", "--block", "64" }, options);

        // The shell's convention for a program ended by a signal: 130 for SIGINT, 143 for SIGTERM
        // and 129 for SIGHUP.
        EXPECT_EQ (run.exitCode, 128 + signalNumber) << "still running when interrupted";
        // Neither the temporary file nor out.flac may remain. The next signal reuses this
        // workspace and needs it as clean as the first found it.
        EXPECT_EQ (files.names(), (std::vector<std::string> { "long.wav" }));
        EXPECT_EQ (run.errLine(), std::string ("vo3: interrupted by ") + (signalNumber == SIGINT ? "Ctrl-C (SIGINT)" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP")
                                  + ": nothing half-written is left behind");
    }
}

TEST (Vo3SavePreset, ThatCannotBeSavedStopsTheCommandBeforeItWritesAnything)
{
    Workspace files;
    writeNoise (files["in.wav"]);
    juce::File (juce::String (files["out"])).createDirectory();
    // The folder "missing" is never created, so saving the preset is bound to fail.
    const auto preset = files["missing/warm.preset"];

    // Everything else in these commands is valid: one output, a folder of outputs, and plots
    // without an input. The preset is therefore the only reason to stop.
    const std::vector<std::vector<std::string>> commands {
        { "render", files["in.wav"], files["out.wav"], "--band100", "3", "--save-preset", preset },
        { "render", files["in.wav"], "-o", files["out"], "--band100", "3", "--save-preset", preset },
        { "response", "--png", files["plot.png"], "--csv", files["plot.csv"], "--band100", "3", "--save-preset", preset },
    };

    for (const auto& command : commands)
    {
        const auto run = runTool (command);
        EXPECT_EQ (run.exitCode, 1) << command[0];
        // Comparing the whole line also rules out an earlier message about rendering.
        EXPECT_EQ (run.errLine(), "vo3: cannot write " + preset + ": no such folder") << run.err;
        EXPECT_EQ (files.names(), (std::vector<std::string> { "in.wav", "out" })) << command[0] << ": nothing written";
        // The workspace listing shows "out" only by name, so its content is counted separately.
        EXPECT_EQ (juce::File (juce::String (files["out"])).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (Vo3RenderInterrupted, EvenTheMomentItsTemporaryFileAppearsLeavesNothing)
{
    // The signal arrives inside the very call that creates the file, before
    // vo3 has its name back: every command that writes a file.
    Workspace files;
    writeNoise (files["in.wav"]);

    const std::vector<std::vector<std::string>> commands {
        { "render", files["in.wav"], files["out.wav"], "--band100", "3" },
        { "preset", "save", files["warm.preset"], "--band100", "3" },
        { "snapshot", "--png", files["pedal.png"] },
    };

    // Nine runs share one workspace, so a file left by any of them would also fail those that
    // follow.
    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        for (const auto& command : commands)
        {
            RunOptions options;
            // The snapshot command is run without the plug-in setting the other two get.
            options.withPlugin = command[0] != "snapshot";
            // The fault raises the given signal at the creation of the temporary file, a moment
            // too short to hit by timing from outside.
            options.environment = withFault ("VO3_FAULT_SIGNAL_AT_TEMPORARY=" + std::to_string (signalNumber));
            const auto run = runTool (command, options);

            EXPECT_EQ (run.exitCode, 128 + signalNumber) << command[0] << ", signal " << signalNumber;
            EXPECT_EQ (files.names(), (std::vector<std::string> { "in.wav" })) << command[0] << ", signal " << signalNumber;
        }
}

TEST (Vo3SafeWrite, TheFileIsSyncedThenMovedIntoPlaceThenItsFolderIsSynced)
{
    // After a power cut a rename may be lost unless its folder reaches the
    // disk too: every command that writes a file syncs the file, renames it
    // into place, then syncs the folder that holds the rename.
    Workspace files;
    writeNoise (files["in.wav"]);
    // The log lies in the workspace, beside the outputs, and collects the file calls made by the
    // tool.
    const auto log = files["calls.log"];

    // Each command is paired with the file it should produce, which is how its rename is
    // recognised in the log.
    const std::vector<std::pair<std::vector<std::string>, std::string>> commands {
        { { "render", files["in.wav"], files["out.wav"], "--band100", "3" }, files["out.wav"] },
        { { "preset", "save", files["warm.preset"], "--band100", "3" }, files["warm.preset"] },
        { { "snapshot", "--png", files["pedal.png"] }, files["pedal.png"] },
    };

    for (const auto& [command, output] : commands)
    {
        // Starts each command with an empty log, so that calls from the previous one cannot
        // satisfy the checks.
        juce::File (juce::String (log)).deleteFile();
        RunOptions options;
        options.withPlugin = command[0] != "snapshot";
        options.environment = withFault ("VO3_FAULT_LOG=" + log);
        const auto run = runTool (command, options);
        ASSERT_EQ (run.exitCode, 0) << run.err;

        std::vector<std::string> calls;
        juce::StringArray lines;
        lines.addLines (juce::File (juce::String (log)).loadFileAsString());

        for (const auto& line : lines)
            if (line.isNotEmpty())
                calls.push_back (line.toStdString());

        // Looks for a line that starts with "rename " and ends with the output's path. The size
        // test comes first because the subtraction after it is unsigned and would wrap round on a
        // shorter line.
        const auto renamed = std::find_if (calls.begin(), calls.end(), [&] (const std::string& call)
        {
            return call.rfind ("rename ", 0) == 0 && call.size() > output.size() && call.compare (call.size() - output.size(), output.size(), output) == 0;
        });

        ASSERT_NE (renamed, calls.end()) << command[0] << ": no rename into place";
        // Takes what lies between "rename " (7 characters) and the space before the output. For
        // "rename /w/.t /w/out.wav", 23 - 7 - 10 - 1 = 5 characters are left: "/w/.t".
        const auto temporary = renamed->substr (7, renamed->size() - 7 - output.size() - 1);
        const auto folder = juce::File (juce::String (output)).getParentDirectory().getFullPathName().toStdString();

        // The search ends at the rename and returns that position when it finds nothing, so a sync
        // that came only afterwards does not count.
        EXPECT_NE (std::find (calls.begin(), renamed, "fsync " + temporary), renamed) << command[0] << ": the file was not synced before";
        // Searches from the rename onwards for the same reason: a sync of the folder before it
        // would not cover the new name.
        EXPECT_NE (std::find (renamed, calls.end(), "fsync " + folder), calls.end()) << command[0] << ": its folder was not synced after";
    }
}

TEST (Vo3RenderFailures, AnyErrorAtAllIsOneLineExitOneAndLeavesNothing)
{
    // Out of memory once the output is under way: the block buffers are the
    // first requests this large.
    Workspace files;
    writeNoise (files["in.wav"], 200000);

    RunOptions options;
    // At 65536 frames a block of stereo floats comes to 524288 bytes, above the 300000 at which
    // the fault sets in, while ordinary small requests go through.
    options.environment = withFault ("VO3_FAULT_NEW_ABOVE=300000");
    const auto run = runTool ({ "render", files["in.wav"], files["out.wav"], "--band100", "3", "--block", "65536" }, options);

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.errLine(), "vo3: out of memory");
    EXPECT_EQ (files.names(), (std::vector<std::string> { "in.wav" }));

    // In a batch, the file fails and the others go on.
    juce::File (juce::String (files["out"])).createDirectory();
    // The same fault again, now with an output folder: the error is reported for the file and the
    // closing count still appears.
    const auto batch = runTool ({ "render", files["in.wav"], "-o", files["out"], "--block", "65536" }, options);
    EXPECT_EQ (batch.exitCode, 1);
    EXPECT_NE (batch.err.find ("vo3: out of memory\n"), std::string::npos) << batch.err;
    EXPECT_NE (batch.err.find ("vo3: 0 rendered, 1 failed"), std::string::npos) << batch.err;
    // Counts hidden entries as well, so an abandoned temporary file would be found.
    EXPECT_EQ (juce::File (juce::String (files["out"])).getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles * 0), 0);
}

//==============================================================================
TEST (Vo3Snapshot, RunsOnlyTheHelperBesideTheRealExecutableNeverOneInTheCurrentFolder)
{
    Workspace files;
    const auto planted = files["vo3-snapshot"];
    // The planted script bears the helper's name and prints a marker, so running it by mistake
    // would show in the output.
    juce::File (juce::String (planted)).replaceWithText ("#!/bin/sh\necho PLANTED HELPER RAN\n");
    // Without the execute bit the script could not run at all, and the test would prove nothing.
    chmod (planted.c_str(), 0755);

    RunOptions options;
    options.withPlugin = false;
    // The tool starts in the folder with the planted script, while PATH lists the real tool's
    // folder and not this one.
    options.folder = files.folder;
    options.executable = "vo3";   // found through PATH, as a user runs it
    options.path = juce::File (VO3_TOOL_PATH).getParentDirectory().getFullPathName().toStdString() + ":/usr/bin:/bin";

    // The relative output name confirms where the tool ran: the picture has to appear in the
    // workspace.
    const auto run = runTool ({ "snapshot", "--png", "pedal.png" }, options);
    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.out.find ("PLANTED"), std::string::npos);
    EXPECT_TRUE (isRegularFile (files["pedal.png"]));
}

TEST (Vo3Plugin, ADamagedLibraryIsReportedNotACrash)
{
    Workspace files;
    // Damages a copy, since the built bundle is shared with the other tests.
    const auto copy = juce::File (juce::String (files["VO-3 EQ.vst3"]));
    ASSERT_TRUE (juce::File (bundlePath()).copyDirectoryTo (copy));
    const auto library = copy.getChildFile ("Contents/x86_64-linux/VO-3 EQ.so");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (library.loadFileAsData (bytes));
    // The first third still begins as a proper library, so the damage lies in what is missing and
    // not in an unknown file type.
    ASSERT_TRUE (library.replaceWithData (bytes.getData(), bytes.getSize() / 3));   // cut short
    writeNoise (files["in.wav"]);

    RunOptions options;
    // Turns off the plug-in the helper would supply, so that --plugin alone decides which one is
    // loaded.
    options.withPlugin = false;
    const auto run = runTool ({ "render", files["in.wav"], files["out.wav"], "--plugin", copy.getFullPathName().toStdString() }, options);

    // An exit code of 1 means the tool ended by its own decision; a crash would end it by a
    // signal.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.errLine().rfind ("vo3: " + copy.getFullPathName().toStdString() + " is damaged", 0), 0u) << run.err;
    EXPECT_FALSE (isRegularFile (files["out.wav"]));
}

//==============================================================================
namespace
{
    /** The plug-in binary a run of vo3 loaded, as the dynamic loader reports it. */
    std::string loadedPlugIn (const std::string& loaderReport)
    {
        // The loader writes lines such as "file=/p/VO-3 EQ.so [0]". The bracket after the name
        // ties the match to that form, and the nearest "file=" before it marks where the path
        // begins.
        const auto end = loaderReport.find ("VO-3 EQ.so [");
        const auto at = end == std::string::npos ? std::string::npos : loaderReport.rfind ("file=", end);
        // 5 is the length of "file=" and 10 that of "VO-3 EQ.so". In "file=/p/VO-3 EQ.so [0]" the
        // name starts at 8, so 8 + 10 - 0 - 5 = 13 characters give "/p/VO-3 EQ.so". An empty
        // string means that no load was reported.
        return at == std::string::npos ? std::string() : loaderReport.substr (at + 5, end + 10 - at - 5);
    }
}

TEST (Vo3Installed, LoadsThePlugInInstalledForItAndNeverTheOneOfTheBuildItCameFrom)
{
    // Installed for one user, as build-and-install.sh installs it, while the
    // build folder it was made in is still there.
    Workspace home;
    const auto tool = RunOptions().executable;
    // Lays out a home folder with the tool in bin and the bundle in .vst3. The quotes are needed
    // because the bundle's name contains a space.
    ASSERT_EQ (std::system (("mkdir -p '" + home["bin"] + "' '" + home[".vst3"] + "' && cp '" + tool + "' '" + home["bin"] + "/vo3' && cp -R '"
                             + bundlePath().toStdString() + "' '" + home[".vst3"] + "/'").c_str()), 0);

    RunOptions installed;
    installed.withPlugin = false;
    installed.executable = home["bin"] + "/vo3";
    // HOME makes the workspace the user's home, and LD_DEBUG=files has the dynamic loader list the
    // libraries it opens on standard error, where loadedPlugIn looks for them.
    installed.environment = { "HOME=" + home.folder, "LD_DEBUG=files" };
    const auto run = runTool ({ "preset", "show", "flat" }, installed);
    // The loader's report is long, so only its first 2000 characters go into a failure message.
    ASSERT_EQ (run.exitCode, 0) << run.err.substr (0, 2000);
    EXPECT_EQ (loadedPlugIn (run.err), home[".vst3"] + "/VO-3 EQ.vst3/Contents/x86_64-linux/VO-3 EQ.so");

    // The build's own vo3 takes the build's own bundle first.
    if (tool == VO3_TOOL_PATH)
    {
        RunOptions built;
        built.withPlugin = false;
        // Keeps the same HOME, so the installed copy is still on offer and the build's tool has to
        // prefer its own.
        built.environment = installed.environment;
        const auto fromTheBuild = runTool ({ "preset", "show", "flat" }, built);
        ASSERT_EQ (fromTheBuild.exitCode, 0) << fromTheBuild.err.substr (0, 2000);
        EXPECT_EQ (loadedPlugIn (fromTheBuild.err), bundlePath().toStdString() + "/Contents/x86_64-linux/VO-3 EQ.so");
    }
}
