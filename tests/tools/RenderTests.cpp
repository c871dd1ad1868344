// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/ToolTestSupport.h"
#include "dsp/ChannelDefinition.h"

#include <set>

using namespace toolTests;

namespace
{
    /** What the channel's definition makes of `input` (interleaved), once it has
        run long enough with these settings that everything has settled: the
        pedal as if it had been running with them before the file began. */
    std::vector<float> settledDefinition (const std::vector<float>& input, int channels, double rate,
                                          const std::array<float, 7>& gains, float level)
    {
        // Flushing denormals alters the arithmetic of very small filter states, so the reference
        // has to run in the same mode as the plug-in for its samples to match the rendered ones.
        const juce::ScopedNoDenormals flushToZeroAsThePlugInDoes;
        std::vector<float> output (input.size());

        // Every channel starts from a fresh ChannelDefinition, so whatever the left channel leaves
        // in its state cannot reach the right one.
        for (int c = 0; c < channels; ++c)
        {
            ChannelDefinition channel;
            channel.prepare (rate);

            // Two seconds of silence, 96000 calls at 48 kHz, give anything that moves gradually
            // towards the gains and level time to arrive. The results are dropped; only the state
            // they leave behind matters.
            for (int i = 0; i < 2 * (int) rate; ++i)
                channel.process (0.0f, gains.data(), level, (float) rate);

            // Starts at the channel's own offset and steps over whole frames: in stereo, channel 1
            // visits samples 1, 3, 5 and so on. Writing to the same index keeps the output
            // interleaved like the input.
            for (size_t i = (size_t) c; i < input.size(); i += (size_t) channels)
                output[i] = channel.process (input[i], gains.data(), level, (float) rate);
        }

        return output;
    }
}

//==============================================================================
TEST (Vo3Render, TheSettingsHoldFromTheFirstSampleAsIfThePedalHadBeenRunning)
{
    for (int channels : { 1, 2 })
    {
        Workspace files;
        // 48123 frames per channel, which 256 does not divide: 187 full blocks hold 47872 frames
        // and the last one only 251, so a short final block is compared too.
        const auto input = floatNoise (48000 * channels + 123 * channels);
        writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, channels, {}, input);

        // The bands are given out of order on purpose of the comparison below, where the -4.5 of
        // --band100 stands at index 0 and the 6 of --band800 at index 3. Options left out count as
        // 0 dB.
        const auto run = runTool ({ "render", files["in.wav"], files["out.wav"], "--band800", "6", "--band100", "-4.5",
                                    "--level", "-15", "--block", "256" });
        // Stops here when the command failed, since the output read next would not be there.
        ASSERT_EQ (run.exitCode, 0) << run.err;

        const auto rendered = readAudio (files["out.wav"]);
        EXPECT_EQ (rendered.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ (rendered.rate, 48000);
        EXPECT_TRUE (sameSamples (rendered.floats, settledDefinition (input, channels, 48000.0, { -4.5f, 0, 0, 6.0f, 0, 0, 0 }, -15.0f)))
            << channels << " channels";

        // Not a glide from 0 dB: the very first samples are 15 dB down already.
        EXPECT_LT (std::abs (rendered.floats[0]), std::abs (input[0]) * 0.3f);
        // Comparing the whole listing also catches a temporary file left beside the output.
        EXPECT_EQ (files.names(), (std::vector<std::string> { "in.wav", "out.wav" }));
    }
}

//==============================================================================
struct NullCase
{
    const char* name;
    int inputFormat;
    // Decides twice in the test: above 0 the input is written and compared as integers, at 0 as
    // floats.
    int bits;                 // of the input; 0 for float
    // Its extension picks the container; a name without one falls back to the input's format.
    const char* output;       // OUT's name
};

// Holds no state. It exists so that TEST_P can be run once for each NullCase.
class Vo3RenderBypassed : public ::testing::TestWithParam<NullCase> {};

TEST_P (Vo3RenderBypassed, GivesBackTheInputBitForBit)
{
    const auto& nullCase = GetParam();
    Workspace files;
    const auto frames = 30000;

    // The integer noise spans the full range of the given depth, so the extreme codes are tried as
    // well. The float noise reaches 1.4, so any clamp to full scale on the way would show as a
    // difference.
    if (nullCase.bits > 0)
        writeAudio (files["in"], nullCase.inputFormat, 44100, 2, integerNoise (2 * frames, nullCase.bits, 1.0));
    else
        writeAudio (files["in"], nullCase.inputFormat, 44100, 2, {}, floatNoise (2 * frames, 1.4f));

    // The input is called "in", so its format has to be recognised from its content. The 9 dB band
    // would change the samples plainly if --bypass did not override it.
    const auto run = runTool ({ "render", files["in"], files[nullCase.output], "--bypass", "--band3200", "9" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "") << "nothing clipped, nothing to say";

    const auto original = readAudio (files["in"]);
    const auto rendered = readAudio (files[nullCase.output]);
    // Masks out the container and compares only the sample encoding, because the container follows
    // the output's name.
    EXPECT_EQ (rendered.format & SF_FORMAT_SUBMASK, original.format & SF_FORMAT_SUBMASK) << "the input's depth is kept";
    EXPECT_EQ (rendered.frames, original.frames);

    if (nullCase.bits > 0)
        EXPECT_EQ (rendered.integers, original.integers);
    else
        EXPECT_TRUE (sameSamples (rendered.floats, original.floats));
}

// FLAC's 8-bit case is signed while WAV's is unsigned, hence two different subtypes. The function
// at the end turns each name into the test's suffix, so names must be unique and hold only
// characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P (EveryDepth, Vo3RenderBypassed, ::testing::Values (
    NullCase { "Wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, "out.wav" },
    NullCase { "Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, "out.wav" },
    NullCase { "Wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, "out.wav" },
    NullCase { "Wav32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, "out.wav" },
    NullCase { "WavFloatBeyondFullScale", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, "out.wav" },
    NullCase { "Aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, "out.aiff" },
    NullCase { "Aiff24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, "out.aif" },
    NullCase { "Flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, "out.flac" },
    NullCase { "Flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, "out.flac" },
    NullCase { "Flac8", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 8, "out.flac" },
    NullCase { "WavWithoutExtensionKeepsItsFormat", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, "out" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Vo3Render, DitherOnlyWhenTheBitDepthIsReduced)
{
    Workspace files;
    const auto frames = 20000;

    // A 24-bit level of 0.3 of a 16-bit step: rounding alone gives silence,
    // TPDF dither a mix of -1, 0 and 1 steps averaging 0.3.
    const auto level = (int32_t) (0.3 * 256) << 8;
    // The cast comes before the shift: 0.3 * 256 = 76.8 becomes 76, and shifting by 8 puts it at
    // the top of a 32-bit integer as 19456. One 16-bit step is 65536 on that scale, so the level
    // is about 0.297 of a step.
    writeAudio (files["quiet24.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, std::vector<int32_t> (frames, level));

    // Three renders of one file differ only in their depth options, and --bypass keeps the
    // equaliser from touching the level.
    ASSERT_EQ (runTool ({ "render", files["quiet24.wav"], files["dithered.wav"], "--bits", "16", "--bypass" }).exitCode, 0);
    ASSERT_EQ (runTool ({ "render", files["quiet24.wav"], files["rounded.wav"], "--bits", "16", "--bypass", "--no-dither" }).exitCode, 0);
    ASSERT_EQ (runTool ({ "render", files["quiet24.wav"], files["kept.wav"], "--bypass" }).exitCode, 0);

    const auto dithered = readAudio (files["dithered.wav"]);
    double sum = 0;
    std::set<int32_t> steps;

    for (auto sample : dithered.integers)
    {
        // Samples read as 32-bit integers carry their 16 bits at the top, so the shift yields
        // whole 16-bit steps and keeps the sign: -65536 becomes -1.
        sum += sample >> 16;
        steps.insert (sample >> 16);
    }

    // Triangular dither spans one step either way. Added to 0.297 it gives values from about -0.70
    // to 1.30, which round to -1, 0 or 1 and to nothing else; over 20000 samples all three must
    // turn up.
    EXPECT_EQ (steps, (std::set<int32_t> { -1, 0, 1 }));
    // The dithered error has a deviation of about half a step, so the mean of 20000 samples strays
    // by roughly 0.0035. A tolerance of 0.03 is wide enough for any seed, yet far from the 0 that
    // plain rounding gives.
    EXPECT_NEAR (sum / frames, 0.3, 0.03);

    // 0.297 of a step lies below one half, so without dither it rounds to 0 throughout.
    for (auto sample : readAudio (files["rounded.wav"]).integers)
        ASSERT_EQ (sample, 0);

    // Same depth in and out: no dither, the samples come back as they were.
    EXPECT_EQ (readAudio (files["kept.wav"]).integers, std::vector<int32_t> (frames, level));

    // Up from 16 to 24 bits reduces nothing either.
    writeAudio (files["in16.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, integerNoise (frames, 16));
    // Both files are read back left-justified in 32 bits, so a 16-bit sample and its 24-bit copy
    // compare equal without any scaling.
    ASSERT_EQ (runTool ({ "render", files["in16.wav"], files["up24.wav"], "--bits", "24", "--bypass" }).exitCode, 0);
    EXPECT_EQ (readAudio (files["up24.wav"]).integers, readAudio (files["in16.wav"]).integers);
}

TEST (Vo3Render, ClippingIsCountedOnOneLineAndAFloatOutputKeepsEverything)
{
    Workspace files;
    // Half a second of stereo noise near full scale, so the boosts below are bound to push it
    // over.
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, integerNoise (2 * 24000, 16, 0.95));

    // Clipping is a warning and not a failure: the file is written and the exit code stays 0.
    const auto clipped = runTool ({ "render", files["in.wav"], files["loud.wav"], "--level", "15", "--band800", "15" });
    EXPECT_EQ (clipped.exitCode, 0);
    // The first * stands for the count, which depends on the noise, and the last for whatever
    // follows. The false makes the match case-sensitive.
    EXPECT_TRUE (juce::String (clipped.errLine()).matchesWildcard ("vo3: " + juce::String (files["loud.wav"]) + ": * samples clipped at full scale*", false))
        << clipped.err;
    // indexOfChar gives -1 when there is no line break, so the message must fit on a single line
    // however many samples were clipped.
    EXPECT_EQ (juce::String (clipped.errLine()).indexOfChar ('\n'), -1);

    // The same boosts as before; only the sample type differs, so the silence on standard error
    // comes from the float output alone.
    const auto asFloat = runTool ({ "render", files["in.wav"], files["loud-float.wav"], "--level", "15", "--band800", "15", "--bits", "float" });
    EXPECT_EQ (asFloat.exitCode, 0);
    EXPECT_EQ (asFloat.err, "");

    const auto loud = readAudio (files["loud-float.wav"]);
    EXPECT_EQ (loud.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    // A peak above 2.0 shows that the samples were really stored beyond full scale, and that the
    // missing message does not come from a quiet render.
    EXPECT_GT (*std::max_element (loud.floats.begin(), loud.floats.end()), 2.0f);
}

TEST (Vo3Render, TheTailRingsOutBelowMinus120dBFS)
{
    Workspace files;
    // The impulse sits 100 frames before the end, about 2 ms at 48 kHz and a fifth of one 100 Hz
    // cycle, so most of the band's ringing falls after the input.
    std::vector<float> impulse (4800, 0.0f);
    impulse[4700] = 0.9f;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, {}, impulse);

    ASSERT_EQ (runTool ({ "render", files["in.wav"], files["cut.wav"], "--band100", "15" }).exitCode, 0);
    ASSERT_EQ (runTool ({ "render", files["in.wav"], files["tail.wav"], "--band100", "15", "--tail" }).exitCode, 0);

    const auto cut = readAudio (files["cut.wav"]);
    const auto tail = readAudio (files["tail.wav"]);
    // Without --tail the output is exactly as long as the input.
    EXPECT_EQ (cut.frames, 4800);
    // Has to stop the test on failure: the lines below index sample 4800 and step back 512 from
    // the end, both out of range in a shorter file.
    ASSERT_GT (tail.frames, 4800 + 512);
    // Asking for the tail may only append; the first 4800 samples must be those of the render
    // without it.
    EXPECT_TRUE (sameSamples (std::vector<float> (tail.floats.begin(), tail.floats.begin() + 4800), cut.floats));
    EXPECT_GT (std::abs (tail.floats[4800]), 1.0e-3f) << "the input ended while the 100 Hz band still rang";

    const auto lastBlock = std::vector<float> (tail.floats.end() - 512, tail.floats.end());
    EXPECT_LT (*std::max_element (lastBlock.begin(), lastBlock.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }), 1.0e-5f);
}

TEST (Vo3Render, TagsBroadcastInfoAndCuesAreCarriedWhereTheFormatHoldsThem)
{
    Workspace files;
    // The tags, broadcast chunk and cues go in through the callback on the open file, because
    // libsndfile takes the broadcast chunk only before any audio is written.
    writeAudio (files["tagged.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, integerNoise (2 * 10000, 24), {}, [] (SNDFILE* file)
    {
        sf_set_string (file, SF_STR_TITLE, "Solo take 3");
        sf_set_string (file, SF_STR_ARTIST, "Vovuda");
        sf_set_string (file, SF_STR_COMMENT, "through the pedal");

        // Zeroing the structure leaves each text field terminated and everything not set here
        // empty. The strings must fit their fixed arrays, as strcpy checks no length.
        SF_BROADCAST_INFO broadcast {};
        std::strcpy (broadcast.description, "Guitar DI");
        std::strcpy (broadcast.originator, "Dezovod Studio");
        broadcast.time_reference_low = 123456;
        sf_command (file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof (broadcast));

        // Only the first cue_count entries of the fixed array count, so the number has to agree
        // with the points filled in below.
        SF_CUES cues {};
        cues.cue_count = 2;
        const auto data = 0x61746164;   // "data"
        // The frame is given twice, as the position and as the sample offset; the chunk and block
        // starts stay 0 because uncompressed data lies in one piece.
        cues.cue_points[0] = SF_CUE_POINT { 1, 1000, data, 0, 0, 1000, "verse" };
        cues.cue_points[1] = SF_CUE_POINT { 2, 5000, data, 0, 0, 5000, "solo" };
        sf_command (file, SFC_SET_CUE, &cues, sizeof (cues));
    });

    // A real band setting instead of --bypass, so the tags are carried along while the audio is
    // processed.
    for (const char* name : { "out.wav", "out.flac", "out.ogg" })
        ASSERT_EQ (runTool ({ "render", files["tagged.wav"], files[name], "--band400", "3" }).exitCode, 0) << name;

    for (const char* name : { "out.wav", "out.flac", "out.ogg" })
    {
        SF_INFO info {};
        // Opened with libsndfile directly, since the tags and chunks are asked of an open handle.
        // A null handle has to end the test before any of those calls.
        auto* file = sf_open (files[name].c_str(), SFM_READ, &info);
        ASSERT_NE (file, nullptr);
        EXPECT_STREQ (sf_get_string (file, SF_STR_TITLE), "Solo take 3") << name;
        EXPECT_STREQ (sf_get_string (file, SF_STR_ARTIST), "Vovuda") << name;
        EXPECT_STREQ (sf_get_string (file, SF_STR_COMMENT), "through the pedal") << name;

        // The broadcast chunk and the cues are expected of the WAV alone; the text tags are
        // checked for all three.
        if (std::string (name) == "out.wav")
        {
            SF_BROADCAST_INFO broadcast {};
            ASSERT_EQ (sf_command (file, SFC_GET_BROADCAST_INFO, &broadcast, sizeof (broadcast)), SF_TRUE);
            EXPECT_STREQ (broadcast.description, "Guitar DI");
            EXPECT_EQ (broadcast.time_reference_low, 123456u);

            SF_CUES cues {};
            ASSERT_EQ (sf_command (file, SFC_GET_CUE, &cues, sizeof (cues)), SF_TRUE);
            // The count is settled first, so that reading the second point below looks at an entry
            // that was filled in.
            ASSERT_EQ (cues.cue_count, 2u);
            EXPECT_EQ (cues.cue_points[1].sample_offset, 5000u);
        }

        sf_close (file);
    }
}

//==============================================================================
TEST (Vo3Render, StandardInputAndOutputStreamInEveryFormatThatCanStream)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, integerNoise (2 * 20000, 16));
    const auto original = readAudio (files["in.wav"]);

    // Standard output is a pipe here: WAV goes out with a header written up front.
    for (const char* type : { "wav", "flac" })
    {
        // A bare - has no extension to read a format from, so --type names it.
        const auto run = runTool ({ "render", files["in.wav"], "-", "--type", type, "--bypass" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (readAudioBytes (run.out, files, std::string ("piped.") + type).integers, original.integers) << type;
    }

    // Now the input comes through standard input as well, where the tool cannot rely on seeking or
    // on a file size.
    RunOptions fromStandardInput;
    fromStandardInput.input = files.read ("in.wav");
    const auto throughBoth = runTool ({ "render", "-", "-", "--type", "wav", "--bypass" }, fromStandardInput);
    ASSERT_EQ (throughBoth.exitCode, 0) << throughBoth.err;
    EXPECT_EQ (readAudioBytes (throughBoth.out, files, "both.wav").integers, original.integers);

    const auto noType = runTool ({ "render", files["in.wav"], "-" });
    EXPECT_EQ (noType.exitCode, 0) << "the input's format, WAV, when - names none";

    // AIFF is the counter-case: it is refused with an explanation, where WAV and FLAC go through.
    const auto aiff = runTool ({ "render", files["in.wav"], "-", "--type", "aiff" });
    EXPECT_EQ (aiff.exitCode, 1);
    EXPECT_NE (aiff.err.find ("cannot be written to a pipe"), std::string::npos) << aiff.err;
}

TEST (Vo3Render, SeveralFilesIntoAFolderGoOnPastABadOneAndSaySo)
{
    Workspace files;
    juce::File (juce::String (files["out"])).createDirectory();
    writeAudio (files["a.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, integerNoise (5000, 16));
    writeAudio (files["b.flac"], SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, integerNoise (2 * 5000, 24));
    // It opens with the letters of a WAV file but has no valid structure after them, so a look at
    // the first bytes alone would accept it.
    juce::File (juce::String (files["broken.wav"])).replaceWithText ("RIFF and nothing else");

    // The broken file stands between the two good ones, so b.flac is rendered only if the run
    // carries on after the failure.
    const auto run = runTool ({ "render", files["a.wav"], files["broken.wav"], files["b.flac"], "-o", files["out"], "--band100", "2" });
    EXPECT_EQ (run.exitCode, 1) << "one failed";
    EXPECT_NE (run.err.find ("broken.wav is not an audio file vo3 reads"), std::string::npos) << run.err;
    EXPECT_NE (run.err.find ("vo3: 2 rendered, 1 failed"), std::string::npos) << run.err;

    EXPECT_EQ (readAudio (files["out/a.wav"]).frames, 5000);
    EXPECT_EQ (readAudio (files["out/b.flac"]).format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    // The failed input must leave no empty or partial file under its name.
    EXPECT_FALSE (juce::File (juce::String (files["out/broken.wav"])).exists());

    // Also covers the --option=value spelling. The type given replaces the extension, so a.wav
    // becomes a.flac.
    const auto asFlac = runTool ({ "render", files["a.wav"], "--output-folder=" + files["out"], "--type=flac" });
    EXPECT_EQ (asFlac.exitCode, 0) << asFlac.err;
    EXPECT_EQ (readAudio (files["out/a.flac"]).format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
}

TEST (Vo3Render, LossyFormatsAreWrittenAtTheQualityAsked)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, integerNoise (2 * 48000, 16, 0.3));

    for (const char* name : { "low.ogg", "high.ogg", "out.opus", "out.mp3" })
    {
        // Only low.ogg gets quality 1; the other three are written at 9.
        const auto quality = std::string (name) == "low.ogg" ? "1" : "9";
        const auto run = runTool ({ "render", files["in.wav"], files[name], "--quality", quality, "--band800", "3" });
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.err;
        // Lossy encoders work in fixed frames and may pad the ends, so the length may differ by up
        // to 2000 frames, about 42 ms at 48 kHz.
        EXPECT_NEAR ((double) readAudio (files[name]).frames, 48000.0, 2000.0) << name;
    }

    // The same audio at a lower quality must take fewer bytes, which shows that the option reaches
    // the encoder.
    EXPECT_LT (juce::File (juce::String (files["low.ogg"])).getSize(), juce::File (juce::String (files["high.ogg"])).getSize());
}

//==============================================================================
struct EncodingCase
{
    const char* name;
    int input;                       // a companded or ADPCM WAV
    // The first entry is the output; the test turns it into a path in the workspace unless it is
    // -.
    std::vector<std::string> output; // OUT and the options after it
    int expected;                    // the output's libsndfile format

    // GoogleTest finds this by argument-dependent lookup and prints the name in its messages in
    // place of the raw bytes of the structure.
    friend void PrintTo (const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class Vo3RenderEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P (Vo3RenderEncodings, AreKeptWhereTheOutputHoldsThemAndTheSamplesComeBackBitForBit)
{
    const auto& encodingCase = GetParam();
    Workspace files;
    writeAudio (files["in.wav"], encodingCase.input, 8000, 1, integerNoise (8000, 16, 0.8));
    // The reference is the encoded file read back, not the noise: the loss from companding or
    // ADPCM has already happened here, and only a second loss would show.
    const auto original = readAudio (files["in.wav"]);

    std::vector<std::string> args { "render", files["in.wav"] };

    // rfind with position 0 tests for a prefix, so "out.wav" becomes a workspace path while "-",
    // "--type" and "24" pass through unchanged.
    for (const auto& arg : encodingCase.output)
        args.push_back (arg.rfind ("out", 0) == 0 ? files[arg] : arg);

    args.push_back ("--bypass");
    const auto run = runTool (args);
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto rendered = encodingCase.output[0] == "-" ? readAudioBytes (run.out, files, "piped.wav") : readAudio (files[encodingCase.output[0]]);
    // Compares the container together with the encoding, unlike the bypass test above.
    EXPECT_EQ (rendered.format, encodingCase.expected);
    EXPECT_EQ (rendered.integers, original.integers);
}

// FLAC has no companded encoding, so mu-law goes out as 16-bit PCM, which is wide enough for its
// decoded values. An explicit --bits wins over keeping the input's encoding.
INSTANTIATE_TEST_SUITE_P (Table, Vo3RenderEncodings, ::testing::Values (
    EncodingCase { "MuLawWav", SF_FORMAT_WAV | SF_FORMAT_ULAW, { "out.wav" }, SF_FORMAT_WAV | SF_FORMAT_ULAW },
    EncodingCase { "ALawWav", SF_FORMAT_WAV | SF_FORMAT_ALAW, { "out.wav" }, SF_FORMAT_WAV | SF_FORMAT_ALAW },
    EncodingCase { "ImaAdpcmWav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, { "out.wav" }, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM },
    EncodingCase { "MuLawToAiff", SF_FORMAT_WAV | SF_FORMAT_ULAW, { "out.aiff" }, SF_FORMAT_AIFF | SF_FORMAT_ULAW },
    EncodingCase { "MuLawToAPipe", SF_FORMAT_WAV | SF_FORMAT_ULAW, { "-", "--type", "wav" }, SF_FORMAT_WAV | SF_FORMAT_ULAW },
    EncodingCase { "MuLawToFlacIsSixteenBits", SF_FORMAT_WAV | SF_FORMAT_ULAW, { "out.flac" }, SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
    EncodingCase { "ALawWithBitsAsAsked", SF_FORMAT_WAV | SF_FORMAT_ALAW, { "out.wav", "--bits", "24" }, SF_FORMAT_WAV | SF_FORMAT_PCM_24 }),
    [] (const auto& info) { return std::string (info.param.name); });
