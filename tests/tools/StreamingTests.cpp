// SPDX-License-Identifier: GPL-3.0-or-later

/*  Standard input and output: a pipe is rendered as it arrives, in the same
    memory however long it runs; what cannot be read from a pipe is read whole;
    a file redirected to standard input is read like any file. */

#include "helpers/ToolTestSupport.h"

using namespace toolTests;

namespace
{
    /** A 16-bit stereo WAV of `seconds` of noise at 48 kHz, written block by
        block (ten minutes would not fit the test comfortably in one piece). */
    void writeLongWav (const std::string& path, int seconds)
    {
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        auto* file = sf_open (path.c_str(), SFM_WRITE, &info);
        ASSERT_NE (file, nullptr);
        const auto block = integerNoise (2 * 48000, 16, 0.3);

        for (int second = 0; second < seconds; ++second)
            sf_writef_int (file, block.data(), 48000);

        sf_close (file);
    }

    /** Writes a file into a pipe in pieces, as a program would stream it. */
    std::function<void (int)> streamFile (const std::string& path)
    {
        return [path] (int fd)
        {
            const auto file = open (path.c_str(), O_RDONLY);
            std::string piece (1 << 16, '\0');

            for (ssize_t got; (got = read (file, piece.data(), piece.size())) > 0;)
                if (! writeAll (fd, piece.substr (0, (size_t) got)))
                    break;

            close (file);
        };
    }

    /** A WAV header that says "length unknown", as a recorder writes into a pipe. */
    std::string openEndedWavHeader (int rate, int channels)
    {
        auto put = [] (std::string& out, uint32_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
                out += (char) ((value >> (8 * i)) & 0xff);
        };

        std::string header = "RIFF";
        put (header, 0xffffffffu, 4);
        header += "WAVEfmt ";
        put (header, 16, 4);
        put (header, 1, 2);
        put (header, (uint32_t) channels, 2);
        put (header, (uint32_t) rate, 4);
        put (header, (uint32_t) (rate * channels * 2), 4);
        put (header, (uint32_t) (channels * 2), 2);
        put (header, 16, 2);
        header += "data";
        put (header, 0xffffffffu, 4);
        return header;
    }

    std::string pcm16 (const std::vector<int32_t>& samples)
    {
        std::string bytes;

        for (auto sample : samples)
        {
            bytes += (char) ((sample >> 16) & 0xff);
            bytes += (char) ((sample >> 24) & 0xff);
        }

        return bytes;
    }
}

//==============================================================================
TEST (Vo3StandardInput, APipeIsRenderedInTheSameMemoryHoweverLongItRuns)
{
    Workspace files;
    writeLongWav (files["short.wav"], 30);
    writeLongWav (files["long.wav"], 600);

    long memoryKb[2] {};
    const char* names[] { "short.wav", "long.wav" };

    for (int i = 0; i < 2; ++i)
    {
        RunOptions options;
        options.feed = streamFile (files[names[i]]);
        options.outputFile = "/dev/null";
        const auto run = runTool ({ "render", "-", "-", "--type", "wav", "--band800", "3" }, options);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        memoryKb[i] = run.maxResidentKb;
    }

    // Ten minutes of 16-bit stereo are 115 MB: read whole, they would show.
    EXPECT_LT (memoryKb[1] - memoryKb[0], 8 * 1024) << memoryKb[0] << " KB for 30 s, " << memoryKb[1] << " KB for 10 min";
    ::testing::Test::RecordProperty ("maxResidentKbTenMinutes", (int) memoryKb[1]);
}

TEST (Vo3StandardInput, WhatComesInThroughAPipeGoesOutBeforeTheInputEnds)
{
    // A recorder that never says how long it will run: the audio must come
    // out while it is still recording.
    Workspace files;
    juce::File (juce::String (files["out.wav"])).create();
    const auto firstSecond = integerNoise (2 * 48000, 16, 0.3, 1), secondSecond = integerNoise (2 * 48000, 16, 0.3, 2);
    bool cameOutEarly = false;

    RunOptions options;
    options.outputFile = files["out.wav"];
    options.feed = [&] (int fd)
    {
        writeAll (fd, openEndedWavHeader (48000, 2) + pcm16 (firstSecond));

        // Half a second of it rendered, while the input is still open.
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2); std::chrono::steady_clock::now() < deadline;)
        {
            if (juce::File (juce::String (files["out.wav"])).getSize() > 44 + 48000 * 2)
            {
                cameOutEarly = true;
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        writeAll (fd, pcm16 (secondSecond));
    };

    const auto run = runTool ({ "render", "-", "-", "--type", "wav", "--bypass" }, options);
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (cameOutEarly);

    auto expected = firstSecond;
    expected.insert (expected.end(), secondSecond.begin(), secondSecond.end());
    EXPECT_EQ (readAudio (files["out.wav"]).integers, expected) << "an open-ended input is not cut short when it ends";
}

//==============================================================================
struct InputCase
{
    const char* name;
    int format;
    int bits;

    friend void PrintTo (const InputCase& c, std::ostream* os) { *os << c.name; }
};

class Vo3StandardInputFormats : public ::testing::TestWithParam<InputCase> {};

TEST_P (Vo3StandardInputFormats, ComeThroughAPipeAndARedirectBitForBit)
{
    Workspace files;
    writeAudio (files["in"], GetParam().format, 44100, 2, integerNoise (2 * 30000, GetParam().bits));
    const auto original = readAudio (files["in"]);

    RunOptions throughAPipe;
    throughAPipe.input = files.read ("in");
    RunOptions redirected;
    redirected.inputFile = files["in"];

    for (const auto* options : { &throughAPipe, &redirected })
    {
        const auto run = runTool ({ "render", "-", "-", "--type", "wav", "--bypass" }, *options);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_EQ (readAudioBytes (run.out, files, "out.wav").integers, original.integers)
            << (options == &throughAPipe ? "through a pipe" : "redirected");
    }
}

INSTANTIATE_TEST_SUITE_P (Table, Vo3StandardInputFormats, ::testing::Values (
    InputCase { "Wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16 },
    InputCase { "Aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24 },
    InputCase { "Au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 16 },
    InputCase { "W64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 16 },
    InputCase { "FlacReadWhole", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16 },
    InputCase { "Rf64ReadWhole", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 16 }),
    [] (const auto& info) { return std::string (info.param.name); });
