// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AudioFormats.h"
#include "files/OutputTarget.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vo3cli
{
    struct OutputSettings
    {
        const OutputFormat* format = nullptr;
        Encoding encoding;
        bool dither = true;                  // when reducing the bit depth
        std::optional<double> quality;       // 0 to 10
        std::optional<int> compression;      // 0 to 8
    };

    /** An audio file written through libsndfile into an OutputTarget, with
        vo3's own integer conversion: float samples are rounded (half to even)
        at the output's depth, dithered when that is less than the input's,
        and a sample the plug-in returned unchanged is written as the input's
        own integer. */
    class AudioOutput
    {
    public:
        /** Starts writing to `target`. `inputEncoding` decides what reducing
            the depth means; `knownFrames`, when given, goes into a WAV header
            streamed to a pipe. */
        AudioOutput (OutputTarget& target, const OutputSettings&, double sampleRate, int channels, Encoding inputEncoding,
                     const Metadata&, std::optional<int64_t> knownFrames);
        ~AudioOutput();

        AudioOutput (const AudioOutput&) = delete;
        AudioOutput& operator= (const AudioOutput&) = delete;

        /** Writes `frames` processed frames; `inputIntegers` may be null. */
        void write (const float* const* processed, const float* const* input, const int32_t* const* inputIntegers, int frames);

        /** Completes the file; any error on the way, the encoder's included, fails. */
        void finish();

        int64_t clippedSamples() const { return clipped; }

    private:
        void openStreamedWav (SF_INFO&, std::optional<int64_t> knownFrames);
        void applySettingsAndMetadata (const Metadata&);
        int32_t quantise (float sample);
        [[noreturn]] void failOnError();

        OutputTarget& target;
        OutputSettings settings;
        int numChannels;
        SNDFILE* file = nullptr;
        SF_VIRTUAL_IO io {};
        int writeError = 0;   // errno of the first failed write
        bool reducing = false;
        std::vector<int32_t> interleavedIntegers;
        std::vector<float> interleavedFloats;
        int64_t clipped = 0;
        uint64_t ditherState = 0x9e3779b97f4a7c15ull;

        friend struct OutputIo;
    };
}
