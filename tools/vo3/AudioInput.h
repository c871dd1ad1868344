// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AudioFormats.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vo3cli
{
    /** An audio file read through libsndfile, with vo3's own exact integer
        conversion: an integer sample becomes the float sample / 2^(bits-1),
        and the integer itself is kept beside it, so that audio that passes
        unchanged can be written back bit for bit.

        "-" is standard input. A file redirected to it is read like any other;
        from a pipe, WAV, AIFF, AU, W64, Ogg and MP3 are read as they arrive,
        and other formats (FLAC among them), which libsndfile can only decode
        from something it can seek in, are read whole first. */
    class AudioInput
    {
    public:
        /** Opens `path`; fails with the reason. */
        explicit AudioInput (const std::string& path);
        ~AudioInput();

        AudioInput (const AudioInput&) = delete;
        AudioInput& operator= (const AudioInput&) = delete;

        int channels() const { return info.channels; }
        double sampleRate() const { return (double) info.samplerate; }
        Encoding encoding() const { return sampleEncoding; }
        const std::string& name() const { return shownName; }
        const Metadata& metadata() const { return tags; }

        /** The format vo3 would write a file like this one in, or null. */
        const OutputFormat* format() const { return outputFormatOf (info.format); }

        /** The frames the input says it holds, when it says. */
        std::optional<int64_t> declaredFrames() const;

        /** Reads up to `frames` frames into one float buffer per channel and,
            for integer audio, the integers they came from (left-justified to
            32 bits). Returns the frames read; 0 at the end. */
        int read (float* const* samples, int32_t* const* integers, int frames);

        /** After the last read: fails when the input holds less audio than
            its header declares. */
        void checkComplete() const;

    private:
        void openFile();
        void openStandardInput();
        void checkNotCutShort (int fd);

        std::string shownName, path;
        SF_INFO info {};
        SNDFILE* file = nullptr;
        Encoding sampleEncoding;
        Metadata tags;
        bool streamed = false;   // read as it arrives from a pipe
        bool lengthEstimated = false;   // the frames libsndfile gives are a guess: an MP3 that does not count its own
        int64_t framesRead = 0;
        std::vector<int32_t> interleavedIntegers;
        std::vector<float> interleavedFloats;

        struct WholeInput;
        std::unique_ptr<WholeInput> wholeInput;
    };
}
