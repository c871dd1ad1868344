/*
 * Reads audio through libsndfile into separate channels and writes the processed result, passing
 * on the input's exact integers where a sample is unchanged and no bits are dropped. An AudioInput
 * opens a path or standard input and finds its depth, format and tags; repeated read calls then
 * deliver blocks, and checkComplete compares the total with the header. An AudioOutput chooses how
 * to write by whether its target can seek, and each write converts one block. finish must come
 * after the last write, because only it reports what fails while closing. One table of formats
 * serves both sides.
 */
#include "AudioFiles.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

namespace vo3cli
{
    namespace
    {
        // The order counts: lookups return the first match, and writableFormats lists the names as
        // they stand here. The vector is static and constant, so pointers to its entries stay
        // valid for the whole run. A lossy subtype of 0 marks a format that keeps samples at a
        // chosen depth.
        const std::vector<OutputFormat>& allOutputFormats()
        {
            static const std::vector<OutputFormat> formats {
                { "wav",  SF_FORMAT_WAV,  0,                           { 8, 16, 24, 32 }, true,  false, { "wav", "wave" } },
                { "aiff", SF_FORMAT_AIFF, 0,                           { 8, 16, 24, 32 }, true,  false, { "aif", "aiff", "aifc" } },
                { "flac", SF_FORMAT_FLAC, 0,                           { 8, 16, 24 },     false, true,  { "flac" } },
                { "ogg",  SF_FORMAT_OGG,  SF_FORMAT_VORBIS,            {},                false, true,  { "ogg", "oga" } },
                { "opus", SF_FORMAT_OGG,  SF_FORMAT_OPUS,              {},                false, true,  { "opus" } },
                { "mp3",  SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III,    {},                false, true,  { "mp3" } },
            };
            return formats;
        }

        // Finds the entry an input could be written back as. Null means that it can be read but
        // has no counterpart here, as with an AU file.
        const OutputFormat* formatOfInput (const SF_INFO& info)
        {
            const auto major = info.format & SF_FORMAT_TYPEMASK;
            const auto subtype = info.format & SF_FORMAT_SUBMASK;

            for (const auto& format : allOutputFormats())
            {
                // The WAV variants WAVEX, RF64 and W64 all lead to the plain wav entry.
                const auto sameMajor = format.major == major
                                    || (format.major == SF_FORMAT_WAV && (major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 || major == SF_FORMAT_W64));

                // ogg and opus share one major type, so the subtype tells them apart; an Ogg file
                // with another codec matches neither.
                if (sameMajor && (format.lossySubtype == 0 || format.lossySubtype == subtype))
                    return &format;
            }

            return nullptr;
        }

        // The result decides how AudioInput::read fetches samples: as exact integers for the
        // depths named here, as floats for the rest.
        Depth depthOf (int format)
        {
            switch (format & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8:   return { 8 };
                case SF_FORMAT_PCM_16: case SF_FORMAT_ALAC_16:  return { 16 };
                case SF_FORMAT_PCM_24: case SF_FORMAT_ALAC_24:  return { 24 };
                case SF_FORMAT_PCM_32: case SF_FORMAT_ALAC_32:  return { 32 };
                default:                                        return {};   // float, or decoded from a lossy or companded form
            }
        }

        // The top byte is cast before its shift, because as a signed int a value of 0x80 or more
        // would be moved into the sign bit. The bytes 10 00 00 00 (hex) give 16 here and
        // 0x10000000 in the big-endian reading.
        uint32_t littleEndian32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
        uint32_t bigEndian32 (const unsigned char* p) { return ((uint32_t) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

        /** For WAV and AIFF files, whose headers declare how much audio
            follows: true when the file holds less. libsndfile quietly reads
            what is there. */
        bool shorterThanItsHeaderSays (const std::string& path)
        {
            const int fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);

            // False means "nothing found wrong", so a file that cannot be examined is left to the
            // other checks.
            if (fd < 0)
                return false;

            struct stat info;
            fstat (fd, &info);
            const auto size = (uint64_t) info.st_size;
            unsigned char header[12];
            bool shorter = false;

            if (pread (fd, header, 12, 0) == 12)
            {
                // Both kinds share a layout: four letters, a size, four letters for the form.
                // Other headers, RF64 among them, skip the walk below and are not judged.
                const auto riff = std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0;
                const auto aiff = std::memcmp (header, "FORM", 4) == 0
                               && (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);
                uint64_t position = 12;

                // Walks from chunk to chunk until the audio turns up. The + 8 requires a whole
                // chunk header inside the file, and the limit of 1000 bounds the work on a file
                // full of tiny chunks.
                for (int chunks = 0; (riff || aiff) && chunks < 1000 && position + 8 <= size; ++chunks)
                {
                    unsigned char chunk[8];

                    if (pread (fd, chunk, 8, (off_t) position) != 8)
                        break;

                    // RIFF stores sizes with the low byte first, AIFF with the high byte first.
                    // Kept in 64 bits, so that adding a length near 4 GB to the position does not
                    // wrap.
                    const uint64_t length = riff ? littleEndian32 (chunk + 4) : bigEndian32 (chunk + 4);
                    const auto isAudio = std::memcmp (chunk, riff ? "data" : "SSND", 4) == 0;

                    // A data chunk at position 36 with a length of 1000 needs 36 + 8 + 1000 = 1044
                    // bytes: a file of 1043 is short, one of 1044 is not.
                    if (isAudio)
                    {
                        // 0 and 0xffffffff mark a stream whose length was not known.
                        shorter = length != 0 && length != 0xffffffffu && position + 8 + length > size;
                        break;
                    }

                    // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
                    // Without the last term the walk would land one byte early after an odd chunk.
                    position += 8 + length + (length & 1);
                }
            }

            close (fd);
            return shorter;
        }

        /** An Ogg stream cut short lacks the end-of-stream mark on its last page. */
        bool oggStreamIsCut (const std::string& path)
        {
            const int fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);

            if (fd < 0)
                return false;

            struct stat info;
            fstat (fd, &info);
            const auto size = (off_t) info.st_size;
            // An Ogg page is at most 65307 bytes long, so the last 64 KB are enough to hold the
            // whole last page. A smaller file is read from its start.
            const auto start = std::max<off_t> (0, size - 65536);
            std::vector<unsigned char> tail ((size_t) (size - start));
            const auto got = pread (fd, tail.data(), tail.size(), start);
            close (fd);

            // A read that fails or comes up short gives no basis for a verdict.
            if (got != (ssize_t) tail.size())
                return false;

            // Searches backwards from the last place where a 27-byte page header fits, so the
            // first hit is the last page. Byte 4 is the version, 0, which also weeds out some
            // chance matches in the audio. Bit 0x04 of byte 5 is the end-of-stream mark. The index
            // is signed: with fewer than 27 bytes it starts below 0 and the loop does not run.
            for (auto i = (ssize_t) tail.size() - 27; i >= 0; --i)
                if (std::memcmp (tail.data() + i, "OggS", 4) == 0 && tail[(size_t) i + 4] == 0)
                    return (tail[(size_t) i + 5] & 0x04) == 0;

            // Not one page header in the tail: the end of the stream is missing.
            return true;
        }

        //==============================================================================
        // Reading standard input from memory.
        struct MemoryReader
        {
            // libsndfile hands back the pointer given to sf_open_virtual, here the input's
            // standardInput, which therefore has to outlive the open file.
            static AudioInput::InMemory& self (void* user) { return *static_cast<AudioInput::InMemory*> (user); }

            static sf_count_t length (void* user) { return (sf_count_t) self (user).bytes.size(); }
            static sf_count_t tell (void* user) { return self (user).position; }

            static sf_count_t seek (sf_count_t offset, int whence, void* user)
            {
                auto& memory = self (user);
                const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memory.position : length (user);
                // Clamped to the data, which read relies on for its pointer: with 100 bytes, going
                // 200 back from the end stops at 0, and 50 beyond it at 100.
                memory.position = std::clamp<sf_count_t> (base + offset, 0, length (user));
                return memory.position;
            }

            static sf_count_t read (void* destination, sf_count_t count, void* user)
            {
                auto& memory = self (user);
                // At the end this comes to 0, which libsndfile takes as the end of the file.
                const auto available = std::max<sf_count_t> (0, std::min (count, length (user) - memory.position));
                std::memcpy (destination, memory.bytes.data() + memory.position, (size_t) available);
                memory.position += available;
                return available;
            }

            // Fills the place SF_VIRTUAL_IO has for it; the file is opened only for reading.
            static sf_count_t write (const void*, sf_count_t, void*) { return 0; }
        };

        // Appends to `into` until the input ends. On false, errno still holds the reason, and the
        // caller builds its message from it.
        bool readAll (int fd, std::vector<char>& into)
        {
            char buffer[65536];

            for (;;)
            {
                const auto got = ::read (fd, buffer, sizeof (buffer));

                if (got == 0)
                    return true;

                if (got < 0)
                {
                    // A signal arrived before any data did: nothing is lost, and the read is
                    // simply repeated.
                    if (errno == EINTR)
                        continue;

                    return false;
                }

                into.insert (into.end(), buffer, buffer + got);
            }
        }

        // Collects what AudioOutput's constructor later hands to the new file. A kind of tag the
        // input lacks leaves its part empty, and the output then skips it.
        Metadata readMetadata (SNDFILE* file)
        {
            Metadata metadata;

            for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
                if (const auto* text = sf_get_string (file, type); text != nullptr && *text != 0)
                    metadata.strings.push_back ({ type, text });

            // The struct in its variable form, with room for 16384 bytes of coding history where
            // the plain one has 256. Only the fixed fields and the history in use are kept.
            SF_BROADCAST_INFO_VAR (16384) broadcast {};

            // Kept at the size it needs: libsndfile refuses to write one of 16 KB or more.
            if (sf_command (file, SFC_GET_BROADCAST_INFO, &broadcast, sizeof (broadcast)) == SF_TRUE)
                metadata.broadcastInfo.assign (reinterpret_cast<const char*> (&broadcast),
                                               reinterpret_cast<const char*> (&broadcast) + offsetof (SF_BROADCAST_INFO, coding_history)
                                                   + std::min<size_t> (broadcast.coding_history_size, 16000));

            uint32_t cueCount = 0;

            if (sf_command (file, SFC_GET_CUE_COUNT, &cueCount, sizeof (cueCount)) == SF_TRUE && cueCount > 0)
            {
                // libsndfile fills in a count followed by that many cue points, so three cues need
                // 4 bytes plus three times the size of one.
                metadata.cues.resize (sizeof (uint32_t) + cueCount * sizeof (SF_CUE_POINT));

                // Otherwise a buffer of zeros would pass for cues in the output.
                if (sf_command (file, SFC_GET_CUE, metadata.cues.data(), (int) metadata.cues.size()) != SF_TRUE)
                    metadata.cues.clear();
            }

            return metadata;
        }
    }

    //==============================================================================
    const OutputFormat* outputFormatFor (const std::string& nameOrExtension)
    {
        // Compared in lower case, as the table is: "WAV" and "wave" both find wav. An extension is
        // expected without its dot.
        auto wanted = nameOrExtension;
        // Taken as unsigned char, because tolower is undefined for the negative values a plain
        // char can have.
        std::transform (wanted.begin(), wanted.end(), wanted.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

        for (const auto& format : allOutputFormats())
            if (wanted == format.name || std::find (format.extensions.begin(), format.extensions.end(), wanted) != format.extensions.end())
                return &format;

        return nullptr;
    }

    // With the table as it stands this gives "wav, aiff, flac, ogg, opus or mp3".
    std::string writableFormats()
    {
        std::string names;
        const auto& formats = allOutputFormats();

        for (size_t i = 0; i < formats.size(); ++i)
            names += std::string (i == 0 ? "" : i + 1 == formats.size() ? " or " : ", ") + formats[i].name;

        return names;
    }

    // The result is in lower case and without the dot, ready for outputFormatFor: "take.1.WAV"
    // gives "wav".
    std::string extensionOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        const auto dot = path.find_last_of ('.');

        // No extension in "song", in "a.b/song" where the dot belongs to the folder, in "song."
        // where nothing follows it, or in ".wav" and "a/.wav" where it starts the name.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()
            || dot == (slash == std::string::npos ? 0 : slash + 1))
            return {};

        auto extension = path.substr (dot + 1);
        std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return extension;
    }

    //==============================================================================
    AudioInput::AudioInput (const std::string& pathToRead) : shownName (pathToRead == "-" ? "standard input" : pathToRead), path (pathToRead)
    {
        if (path == "-")
        {
            // Otherwise the program would sit waiting for someone to type audio.
            if (isatty (STDIN_FILENO))
                throw Failure { "standard input is a terminal: send audio to it from a file or a program" };

            // Read whole, then from memory: libsndfile reads FLAC, among
            // others, only from something it can seek in.
            if (! readAll (STDIN_FILENO, standardInput.bytes))
                throw Failure { "cannot read standard input: " + std::string (std::strerror (errno)) };

            // The order is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
            memoryIo = { MemoryReader::length, MemoryReader::seek, MemoryReader::read, MemoryReader::write, MemoryReader::tell };
            file = sf_open_virtual (&memoryIo, SFM_READ, &info, &standardInput);
        }
        else
        {
            // These checks come before libsndfile opens the file so that a missing path, a folder
            // or a lack of permission is named as such.
            struct stat status;

            if (stat (path.c_str(), &status) != 0)
                throw Failure { path + ": " + std::strerror (errno) };

            if (S_ISDIR (status.st_mode))
                throw Failure { path + ": is a folder" };

            if (access (path.c_str(), R_OK) != 0)
                throw Failure { "cannot read " + path + ": " + std::strerror (errno) };

            file = sf_open (path.c_str(), SFM_READ, &info);
        }

        // Both ways of opening meet here. Without a handle, sf_strerror (nullptr) tells why the
        // last open failed.
        if (file == nullptr)
            throw Failure { shownName + " is not an audio file vo3 reads (" + sf_strerror (nullptr) + ")" };

        sampleDepth = depthOf (info.format);
        outputFormat = formatOfInput (info);
        tags = readMetadata (file);

        // Both checks for a cut open the path anew, so standard input is left out and has only the
        // frame counts of read and checkComplete.
        if (path != "-" && shorterThanItsHeaderSays (path))
            throw Failure { shownName + " is cut short: it holds less audio than its header declares" };

        if (path != "-" && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && oggStreamIsCut (path))
            throw Failure { shownName + " is cut short: its Ogg stream ends before its last page" };
    }

    AudioInput::~AudioInput()
    {
        if (file != nullptr)
            sf_close (file);
    }

    // Empty when the header gives no usable length, which shows as 0 or as a count near the type's
    // maximum; half the maximum is still far beyond any real file. A file with no frames at all
    // also counts as undeclared.
    std::optional<int64_t> AudioInput::declaredFrames() const
    {
        if (info.frames <= 0 || info.frames >= SF_COUNT_MAX / 2)
            return {};

        return (int64_t) info.frames;
    }

    // Returns the frames delivered, 0 at the end. `integers` is filled only when the input has an
    // integer depth; for a float input it is left as it was.
    int AudioInput::read (float* const* samples, int32_t* const* integers, int frames)
    {
        const auto channels = (size_t) info.channels;
        sf_count_t got = 0;

        if (! sampleDepth.isFloat())
        {
            interleavedIntegers.resize ((size_t) frames * channels);
            got = sf_readf_int (file, interleavedIntegers.data(), frames);

            for (sf_count_t i = 0; i < got; ++i)
                for (size_t c = 0; c < channels; ++c)
                {
                    // libsndfile scales every depth up to 32 bits: a 16-bit sample of 1 arrives as
                    // 65536, and divided by 2^31 it is 1/32768. The integer is passed on too,
                    // because a float holds only 24 significant bits.
                    const auto value = interleavedIntegers[(size_t) i * channels + c];
                    integers[c][i] = value;
                    samples[c][i] = (float) value * (1.0f / 2147483648.0f);
                }
        }
        else
        {
            interleavedFloats.resize ((size_t) frames * channels);
            got = sf_readf_float (file, interleavedFloats.data(), frames);

            for (sf_count_t i = 0; i < got; ++i)
                for (size_t c = 0; c < channels; ++c)
                    samples[c][i] = interleavedFloats[(size_t) i * channels + c];
        }

        // The running total serves the message below and checkComplete.
        framesRead += got;

        // A stream written without knowing its length (a FLAC from a pipe)
        // ends in a decoding error: without a declared length that is its end.
        // With one, it is damage or a cut.
        if (sf_error (file) != SF_ERR_NO_ERROR && declaredFrames().has_value())
            throw Failure { shownName + " is damaged or cut short after " + std::to_string (framesRead) + " frames ("
                            + sf_strerror (file) + ")" };

        return (int) got;
    }

    // Meant for after read has returned 0: any earlier, frames not yet read would count as
    // missing. An input without a declared length passes.
    void AudioInput::checkComplete() const
    {
        if (const auto declared = declaredFrames(); declared.has_value() && framesRead < *declared)
            throw Failure { shownName + " is cut short: it ends after " + std::to_string (framesRead) + " of the "
                            + std::to_string (*declared) + " frames its header declares" };
    }

    //==============================================================================
    /** libsndfile's file access for an output, noting the first failed write. */
    struct OutputIo
    {
        static AudioOutput& self (void* user) { return *static_cast<AudioOutput*> (user); }
        static int fd (void* user) { return self (user).target.fd(); }

        static sf_count_t length (void* user)
        {
            // Asks the descriptor each time, since the size grows as libsndfile writes.
            struct stat info;
            return fstat (fd (user), &info) == 0 ? (sf_count_t) info.st_size : 0;
        }

        static sf_count_t seek (sf_count_t offset, int whence, void* user) { return (sf_count_t) lseek (fd (user), (off_t) offset, whence); }
        static sf_count_t tell (void* user) { return (sf_count_t) lseek (fd (user), 0, SEEK_CUR); }

        static sf_count_t read (void* destination, sf_count_t count, void* user)
        {
            const auto got = ::read (fd (user), destination, (size_t) count);
            // A failed read is passed on as no bytes, since libsndfile expects a count.
            return got < 0 ? 0 : (sf_count_t) got;
        }

        static sf_count_t write (const void* source, sf_count_t count, void* user)
        {
            sf_count_t done = 0;

            // The system may take only part of a block, say 4096 of 10000 bytes; the next round
            // then offers the remaining 5904.
            while (done < count)
            {
                const auto written = ::write (fd (user), static_cast<const char*> (source) + done, (size_t) (count - done));

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                {
                    // Only the first failure is kept, as later ones may just follow from it.
                    // libsndfile does not pass errno on, so failOnError and finish look here. A
                    // write of 0 bytes sets no errno and is treated as a full disk.
                    if (self (user).writeError == 0)
                        self (user).writeError = written < 0 ? errno : ENOSPC;

                    break;
                }

                done += written;
            }

            // After a failure this is less than `count`, which tells libsndfile that the write
            // fell short.
            return done;
        }
    };

    namespace
    {
        // A lossy format has one fixed subtype and ignores the depth; otherwise a depth that is
        // none of the four integer sizes is written as 32-bit float.
        int subtypeFor (const OutputFormat& format, Depth depth)
        {
            if (format.lossySubtype != 0)
                return format.lossySubtype;

            switch (depth.bits)
            {
                // 8-bit samples are unsigned in WAV, and signed in the other formats.
                case 8:  return format.major == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
                case 16: return SF_FORMAT_PCM_16;
                case 24: return SF_FORMAT_PCM_24;
                case 32: return SF_FORMAT_PCM_32;
                default: return SF_FORMAT_FLOAT;
            }
        }

        // Low byte first whatever the machine's own order: put32 of 0x12345678 appends 78 56 34
        // 12.
        void put16 (std::string& out, uint32_t v) { out += (char) (v & 0xff); out += (char) ((v >> 8) & 0xff); }
        void put32 (std::string& out, uint32_t v) { put16 (out, v & 0xffff); put16 (out, v >> 16); }

        /** A WAV header for a pipe, where nothing can be rewritten later: the
            sizes when the length is known, else the usual "unknown" mark. */
        std::string streamedWavHeader (double rate, int channels, Depth depth, std::optional<int64_t> frames)
        {
            const auto bytesPerSample = depth.isFloat() ? 4u : (uint32_t) depth.bits / 8;
            const auto blockAlign = bytesPerSample * (uint32_t) channels;
            // An unknown length starts out as 0xffffffff, which the next test rejects, so both
            // size fields get the mark.
            const auto dataBytes = frames.has_value() ? (uint64_t) *frames * blockAlign : 0xffffffffull;
            // 36 is what follows the first size field before the audio, 44 header bytes less 8.
            // One second of 16-bit stereo at 48 kHz is 48000 * 4 = 192000 bytes of audio and
            // 192036 in the first field. Lengths too large for 32 bits are marked as unknown too.
            const auto fits = dataBytes + 36 < 0xffffffffull;

            std::string header = "RIFF";
            put32 (header, fits ? (uint32_t) (dataBytes + 36) : 0xffffffffu);
            header += "WAVEfmt ";
            put32 (header, 16);
            // The WAVE format tag: 3 is floating point, 1 is integer PCM.
            put16 (header, depth.isFloat() ? 3 : 1);
            put16 (header, (uint32_t) channels);
            put32 (header, (uint32_t) rate);
            put32 (header, (uint32_t) rate * blockAlign);
            put16 (header, blockAlign);
            put16 (header, bytesPerSample * 8);
            header += "data";
            put32 (header, fits ? (uint32_t) dataBytes : 0xffffffffu);
            return header;
        }
    }

    AudioOutput::AudioOutput (OutputTarget& destination, const OutputSettings& outputSettings, double sampleRate, int channels,
                              Depth depthOfInput, const Metadata& metadata, std::optional<int64_t> knownFrames)
        : target (destination), settings (outputSettings), numChannels (channels), inputDepth (depthOfInput)
    {
        const auto& format = *settings.format;
        const auto integerOutput = format.lossySubtype == 0 && ! settings.depth.isFloat();
        // True when integer output has to drop bits, as from float to 24 or from 24 to 16, but not
        // from 16 to 24. quantise adds dither only then, and write passes input integers through
        // only otherwise.
        reducing = integerOutput && (inputDepth.isFloat() || settings.depth.bits < inputDepth.bits);

        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = channels;
        info.format = format.major | subtypeFor (format, settings.depth);

        // Asked before anything is written, so a combination the format does not allow leaves no
        // partial header behind.
        if (! sf_format_check (&info))
            throw Failure { "cannot write " + std::string (format.name) + " at " + std::to_string (info.samplerate) + " Hz with "
                            + std::to_string (channels) + " channel" + (channels == 1 ? "" : "s")
                            + (format.lossySubtype == 0 ? ", " + settings.depth.describe() : std::string()) };

        struct stat status;
        // Standard output redirected to a regular file is handled like a named file; a pipe or a
        // device is not.
        const auto seekable = ! target.isStandardOutput() || (fstat (target.fd(), &status) == 0 && S_ISREG (status.st_mode));

        if (seekable)
        {
            // With a target that can seek, libsndfile can go back and fill in the header's sizes
            // at the end. Going through OutputIo also records the system's reason for a failed
            // write.
            io = { OutputIo::length, OutputIo::seek, OutputIo::read, OutputIo::write, OutputIo::tell };
            file = sf_open_virtual (&io, SFM_WRITE, &info, this);
        }
        else if (format.streams)
        {
            // SF_FALSE leaves the descriptor open when libsndfile closes, as it belongs to the
            // target.
            file = sf_open_fd (target.fd(), SFM_WRITE, &info, SF_FALSE);
        }
        else if (format.major == SF_FORMAT_WAV)
        {
            const auto header = streamedWavHeader (sampleRate, channels, settings.depth, knownFrames);

            if (::write (target.fd(), header.data(), header.size()) != (ssize_t) header.size())
                throw target.writeFailure (errno);

            // From here on libsndfile must add only bare samples behind the header just written,
            // so the file is opened as raw, with WAV's little-endian order.
            info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | subtypeFor (format, settings.depth);
            file = sf_open_fd (target.fd(), SFM_WRITE, &info, SF_FALSE);
        }
        else
        {
            throw Failure { std::string (format.name) + " cannot be written to a pipe: choose wav, flac, ogg, opus or mp3 with --type" };
        }

        if (file == nullptr)
            throw Failure { "cannot write " + target.name() + ": " + sf_strerror (nullptr) };

        // Set before the first frame, while the encoder can still take it. libsndfile wants 0 to
        // 1, so a level of 8 becomes 1.0 and 5 becomes 0.625.
        if (settings.compression.has_value())
        {
            double level = *settings.compression / 8.0;
            sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
        }

        if (settings.quality.has_value())
        {
            // Again 0 to 1 for libsndfile: a quality of 5 becomes 0.5.
            double quality = *settings.quality / 10.0;
            sf_command (file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof (quality));
        }

        // What the output's format cannot hold is left out.
        for (const auto& [type, text] : metadata.strings)
            sf_set_string (file, type, text.c_str());

        // Tags and cues go in before any audio, while their place in the header is still open.
        if (! metadata.broadcastInfo.empty() && format.major == SF_FORMAT_WAV)
            sf_command (file, SFC_SET_BROADCAST_INFO, const_cast<char*> (metadata.broadcastInfo.data()), (int) metadata.broadcastInfo.size());

        if (! metadata.cues.empty() && (format.major == SF_FORMAT_WAV || format.major == SF_FORMAT_AIFF))
            sf_command (file, SFC_SET_CUE, const_cast<char*> (metadata.cues.data()), (int) metadata.cues.size());
    }

    AudioOutput::~AudioOutput()
    {
        // Still open only when finish was not reached, as after an exception. It closes without
        // reporting, since a destructor must not throw.
        if (file != nullptr)
            sf_close (file);
    }

    // Turns a sample into an integer of the output's depth, placed in the top bits of 32 as
    // libsndfile's integer calls expect. Clipped samples are counted.
    int32_t AudioOutput::quantise (float sample)
    {
        const auto bits = settings.depth.bits;
        // For 16 bits this is 2^15 = 32768, so a sample of 0.5 becomes 16384.
        const auto scale = std::ldexp (1.0, bits - 1);
        auto value = (double) sample * scale;

        if (reducing && settings.dither)
        {
            // TPDF dither: the sum of two uniform values, one step wide each.
            auto uniform = [this]
            {
                // An xorshift generator: each step depends on the last, and a state of zero would
                // stay zero for good.
                ditherState ^= ditherState << 13;
                ditherState ^= ditherState >> 7;
                ditherState ^= ditherState << 17;
                // The top 53 bits, as many as a double holds exactly, scaled to a value from 0 up
                // to but not including 1.
                return (double) (ditherState >> 11) * 0x1.0p-53;
            };

            // Subtracting keeps the noise centred on 0, between -1 and 1 step; adding would shift
            // each sample by one step on average.
            value += uniform() - uniform();
        }

        // NaN becomes silence: it would pass both comparisons below, and converting it to an
        // integer is undefined.
        auto rounded = std::isnan (value) ? 0.0 : std::nearbyint (value);

        // The range is lopsided: 16 bits hold -32768 to 32767, so a sample of 1.0 comes to 32768
        // and is clipped by one step, while -1.0 fits.
        if (rounded > scale - 1.0)
        {
            rounded = scale - 1.0;
            ++clipped;
        }
        else if (rounded < -scale)
        {
            rounded = -scale;
            ++clipped;
        }

        // Shifted as unsigned so that negative values are well defined: -1 at 16 bits becomes
        // 0xffff0000. At 32 bits the shift is 0.
        return (int32_t) ((uint32_t) (int32_t) rounded << (32 - bits));
    }

    void AudioOutput::write (const float* const* processed, const float* const* input, const int32_t* const* inputIntegers, int frames)
    {
        const auto channels = (size_t) numChannels;
        const auto& format = *settings.format;
        sf_count_t written = 0;

        // Lossy and float outputs take the processed samples as they are, without dither or
        // rounding here.
        if (format.lossySubtype != 0 || settings.depth.isFloat())
        {
            interleavedFloats.resize ((size_t) frames * channels);

            for (int i = 0; i < frames; ++i)
                for (size_t c = 0; c < channels; ++c)
                {
                    const auto sample = processed[c][i];
                    interleavedFloats[(size_t) i * channels + c] = sample;

                    // Samples beyond full scale are counted but not changed. Float output is left
                    // out of the count, as it can hold them.
                    if (format.lossySubtype != 0 && std::abs (sample) > 1.0f)
                        ++clipped;
                }

            written = sf_writef_float (file, interleavedFloats.data(), frames);
        }
        else
        {
            interleavedIntegers.resize ((size_t) frames * channels);
            // `inputIntegers` may be null, and then every sample goes through quantise.
            const auto keepsInputIntegers = inputIntegers != nullptr && ! reducing;

            for (int i = 0; i < frames; ++i)
                for (size_t c = 0; c < channels; ++c)
                {
                    const auto sample = processed[c][i];
                    // Compares bits, not values, so 0.0 and -0.0 differ and a NaN equals itself.
                    // An untouched sample takes the input's own integer, since the way through
                    // float can lose low bits: 1000000001 would come back as 1000000000.
                    const auto unchanged = keepsInputIntegers && std::memcmp (&sample, &input[c][i], sizeof (float)) == 0;
                    interleavedIntegers[(size_t) i * channels + c] = unchanged ? inputIntegers[c][i] : quantise (sample);
                }

            written = sf_writef_int (file, interleavedIntegers.data(), frames);
        }

        // Fewer frames than given means that a write failed.
        if (written != frames)
            failOnError();
    }

    void AudioOutput::failOnError()
    {
        // The system's reason comes first, as it says more than libsndfile's. It is set only by
        // OutputIo, so for a pipe the message below is the one used.
        if (writeError != 0)
            throw target.writeFailure (writeError);

        throw Failure { "cannot write " + target.name() + ": " + (file != nullptr ? sf_strerror (file) : sf_strerror (nullptr)) };
    }

    void AudioOutput::finish()
    {
        // Read before the close, because the handle is gone afterwards. It is then set to null at
        // once, so that the destructor does not close it again if one of the checks below throws.
        const auto error = sf_error (file);
        const auto closed = sf_close (file);
        file = nullptr;

        // The encoder's last frames and its header go out in the close.
        if (writeError != 0)
            throw target.writeFailure (writeError);

        // An error from before the close is named in preference to the close's own, as the
        // likelier cause.
        if (error != SF_ERR_NO_ERROR || closed != 0)
            throw Failure { "cannot write " + target.name() + ": " + sf_error_number (error != SF_ERR_NO_ERROR ? error : closed) };
    }
}
