// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

/** The audio formats vo3 writes, and how samples are stored in a file. */
namespace vo3cli
{
    struct OutputFormat
    {
        const char* name;        // as --type takes it
        int major;               // libsndfile's major format
        int lossySubtype;        // 0 for formats that store samples exactly
        std::vector<int> depths; // integer depths it holds; float is separate
        bool holdsFloat;
        bool streams;            // libsndfile writes it to a pipe
        std::vector<std::string> extensions;
        std::vector<int> sampleRates;   // the only rates its encoder takes; empty for any

        bool isLossy() const { return lossySubtype != 0; }

        /** Whether its encoder takes audio at this rate (vo3 never resamples). */
        bool takesRate (double rate) const;
    };

    /** The output format named (wav, flac, ...) or with that extension (aif, oga, ...), or null. */
    const OutputFormat* outputFormatFor (const std::string& nameOrExtension);

    /** The output format a file of this libsndfile format would be written in, or null. */
    const OutputFormat* outputFormatOf (int sndfileFormat);

    /** "wav, aiff, flac, ogg, opus or mp3" */
    std::string writableFormats();

    /** How samples are stored: integers of some bits, 32-bit floats, or a
        codec such as mu-law, A-law or ADPCM, whose samples decode exactly to
        integers of some bits. Lossy formats decode to float. */
    struct Encoding
    {
        int bits = 0;     // integer bits; 0 for float
        int codec = 0;    // the codec's libsndfile subtype, or 0 for plain integers or float

        bool isFloat() const { return bits == 0; }
        std::string describe() const;
    };

    /** How a file of this libsndfile format stores its samples. */
    Encoding encodingOf (int sndfileFormat);

    /** Text tags, and a WAV file's broadcast and cue chunks, as libsndfile holds them. */
    struct Metadata
    {
        std::vector<std::pair<int, std::string>> strings;
        std::vector<char> broadcastInfo;    // a whole SF_BROADCAST_INFO_VAR, or empty
        std::vector<char> cues;             // a whole SF_CUES_VAR, or empty
    };

    /** The libsndfile subtype that writes `encoding` in `format`. */
    int subtypeFor (const OutputFormat& format, Encoding encoding);

    /** Whether libsndfile writes `encoding` in `format` with these channels and rate. */
    bool canWrite (const OutputFormat& format, Encoding encoding, int channels, int sampleRate);
}
