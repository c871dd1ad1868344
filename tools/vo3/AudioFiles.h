#pragma once

#include "CommandLine.h"
#include "OutputTarget.h"

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

/** Audio files, read and written through libsndfile with vo3's own exact
    integer conversion: an integer sample becomes the float sample / 2^(bits-1)
    and back, so audio that passes unchanged comes out bit for bit. */
namespace vo3cli
{
    struct OutputFormat
    {
        const char* name;        // as --type takes it
        int major;               // libsndfile's major format
        int lossySubtype;        // 0 for PCM formats
        std::vector<int> depths; // integer depths it holds; float is separate
        bool holdsFloat;
        bool streams;            // libsndfile writes it to a pipe
        std::vector<std::string> extensions;
    };

    /** The output format named (wav, flac, ...) or with that extension (.aif, .oga, ...), or null. */
    const OutputFormat* outputFormatFor (const std::string& nameOrExtension);

    /** "wav, aiff, flac, ogg, opus or mp3" */
    std::string writableFormats();

    /** The extension of a path, lower case, without the dot; empty when none. */
    std::string extensionOf (const std::string& path);

    /** Bits of an integer sample, or 0 for floating point (and lossy) audio. */
    struct Depth
    {
        int bits = 0;

        bool isFloat() const { return bits == 0; }
        std::string describe() const { return isFloat() ? "32-bit float" : std::to_string (bits) + "-bit"; }
    };

    /** Text tags, and a WAV file's broadcast and cue chunks, as libsndfile holds them. */
    struct Metadata
    {
        std::vector<std::pair<int, std::string>> strings;
        std::vector<char> broadcastInfo;    // a whole SF_BROADCAST_INFO_VAR, or empty
        std::vector<char> cues;             // a whole SF_CUES_VAR, or empty
    };

    //==============================================================================
    class AudioInput
    {
    public:
        /** Opens `path` ("-" for standard input); fails with the reason. */
        explicit AudioInput (const std::string& path);
        ~AudioInput();

        int channels() const { return info.channels; }
        double sampleRate() const { return (double) info.samplerate; }
        Depth depth() const { return sampleDepth; }
        const std::string& name() const { return shownName; }
        const OutputFormat* format() const { return outputFormat; }
        std::optional<int64_t> declaredFrames() const;
        const Metadata& metadata() const { return tags; }

        /** Reads up to `frames` frames into one float buffer per channel and,
            for integer audio, the integers they came from (left-justified to
            32 bits). Returns the frames read; 0 at the end. */
        int read (float* const* samples, int32_t* const* integers, int frames);

        /** After the last read: fails when the file holds less audio than
            its header declares, or ends before its last page. */
        void checkComplete() const;

    private:
        std::string shownName, path;
        SF_INFO info {};
        SNDFILE* file = nullptr;
        Depth sampleDepth;
        const OutputFormat* outputFormat = nullptr;
        Metadata tags;
        int64_t framesRead = 0;
        std::vector<int32_t> interleavedIntegers;
        std::vector<float> interleavedFloats;
    public:
        /** Standard input, read whole: libsndfile cannot read every format from a pipe. */
        struct InMemory
        {
            std::vector<char> bytes;
            sf_count_t position = 0;
        };

    private:
        InMemory standardInput;
        SF_VIRTUAL_IO memoryIo {};
    };

    //==============================================================================
    struct OutputSettings
    {
        const OutputFormat* format = nullptr;
        Depth depth;
        bool dither = true;                  // when reducing the depth
        std::optional<double> quality;       // 0 to 10
        std::optional<int> compression;      // 0 to 8
    };

    class AudioOutput
    {
    public:
        /** Starts writing to `target`. `inputDepth` decides what reducing the
            depth means; `knownFrames`, when given, goes into a streamed WAV
            header. */
        AudioOutput (OutputTarget& target, const OutputSettings&, double sampleRate, int channels, Depth inputDepth,
                     const Metadata&, std::optional<int64_t> knownFrames);
        ~AudioOutput();

        /** Writes `frames` processed frames. Where a sample came through
            unchanged and the input's integer fits, that integer is written. */
        void write (const float* const* processed, const float* const* input, const int32_t* const* inputIntegers, int frames);

        /** Completes the file; any error on the way, the encoder's included, fails. */
        void finish();

        int64_t clippedSamples() const { return clipped; }

    private:
        int32_t quantise (float sample);
        void failOnError();

        OutputTarget& target;
        OutputSettings settings;
        int numChannels;
        Depth inputDepth;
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
