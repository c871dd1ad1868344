// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vo3cli
{
    /** libsndfile's file access for an output, noting the first failed write. */
    struct OutputIo
    {
        // `user` is the AudioOutput given to sf_open_virtual. The friend declaration lets these
        // callbacks reach its target and writeError.
        static AudioOutput& self (void* user) { return *static_cast<AudioOutput*> (user); }
        static int fd (void* user) { return self (user).target.fd(); }

        static sf_count_t length (void* user)
        {
            struct stat info;
            return fstat (fd (user), &info) == 0 ? (sf_count_t) info.st_size : 0;
        }

        static sf_count_t seek (sf_count_t offset, int whence, void* user) { return (sf_count_t) lseek (fd (user), (off_t) offset, whence); }
        static sf_count_t tell (void* user) { return (sf_count_t) lseek (fd (user), 0, SEEK_CUR); }

        // A failed read is reported as 0 bytes, since libsndfile expects a count here. It is not
        // noted in writeError, which is kept for writes.
        static sf_count_t read (void* destination, sf_count_t count, void* user)
        {
            const auto got = ::read (fd (user), destination, (size_t) count);
            return got < 0 ? 0 : (sf_count_t) got;
        }

        // Repeats until the whole block is out, because the system may accept just part of it. A
        // count below the one asked for tells libsndfile that the write failed.
        static sf_count_t write (const void* source, sf_count_t count, void* user)
        {
            sf_count_t done = 0;

            while (done < count)
            {
                const auto written = ::write (fd (user), static_cast<const char*> (source) + done, (size_t) (count - done));

                if (written < 0 && errno == EINTR)
                    continue;

                if (written <= 0)
                {
                    // The first error names the cause; later ones may merely follow from it. A
                    // write that accepts nothing sets no errno, so it is noted as a full device.
                    if (self (user).writeError == 0)
                        self (user).writeError = written < 0 ? errno : ENOSPC;

                    break;
                }

                done += written;
            }

            return done;
        }
    };

    namespace
    {
        // Low byte first, as WAV wants it whatever the machine's own order: 0x1234 becomes 34 12.
        // put32 builds on this with the low half first, so 0x00012345 becomes 45 23 01 00.
        void put16 (std::string& out, uint32_t v) { out += (char) (v & 0xff); out += (char) ((v >> 8) & 0xff); }
        void put32 (std::string& out, uint32_t v) { put16 (out, v & 0xffff); put16 (out, v >> 16); }

        /** A WAV header for a pipe, where nothing can be rewritten later: the
            sizes when the length is known, else the usual "unknown" mark. */
        std::string streamedWavHeader (double rate, int channels, Encoding encoding, std::optional<int64_t> frames)
        {
            const auto companded = encoding.codec == SF_FORMAT_ULAW || encoding.codec == SF_FORMAT_ALAW;
            const auto bytesPerSample = companded ? 1u : encoding.isFloat() ? 4u : (uint32_t) encoding.bits / 8;
            // The format codes of the WAV standard: 7 for mu-law, 6 for A-law, 3 for float and 1
            // for integer PCM.
            const auto formatTag = encoding.codec == SF_FORMAT_ULAW ? 7 : encoding.codec == SF_FORMAT_ALAW ? 6 : encoding.isFloat() ? 3 : 1;
            const auto blockAlign = bytesPerSample * (uint32_t) channels;
            // 64-bit arithmetic, so that a long recording does not wrap around. 48000 frames of
            // 16-bit stereo have a blockAlign of 4 and give 192000 bytes.
            const auto dataBytes = frames.has_value() ? (uint64_t) *frames * blockAlign : 0xffffffffull;
            // 36 is what lies between the RIFF size field and the samples: 4 for "WAVE", 24 for
            // the fmt chunk and 8 for the data chunk's header. 192000 bytes of audio thus give a
            // RIFF size of 192036. An unknown length starts at 0xffffffff, fails this test, and
            // gets the mark in both size fields, like a length too large for 32 bits.
            const auto fits = dataBytes + 36 < 0xffffffffull;

            std::string header = "RIFF";
            put32 (header, fits ? (uint32_t) (dataBytes + 36) : 0xffffffffu);
            header += "WAVEfmt ";
            put32 (header, 16);
            put16 (header, (uint32_t) formatTag);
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

    //==============================================================================
    AudioOutput::AudioOutput (OutputTarget& destination, const OutputSettings& outputSettings, double sampleRate, int channels,
                              Encoding inputEncoding, const Metadata& metadata, std::optional<int64_t> knownFrames)
        : target (destination), settings (outputSettings), numChannels (channels)
    {
        const auto& format = *settings.format;
        const auto integerOutput = ! format.isLossy() && ! settings.encoding.isFloat();
        // True when integer output cannot hold the input exactly: float to 24 bits or 24 to 16 is
        // reducing, 16 to 16 or 16 to 24 is not. It rules out copying input integers in write and
        // is a condition for dither in quantise.
        reducing = integerOutput && (inputEncoding.isFloat() || settings.encoding.bits < inputEncoding.bits);

        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = channels;
        info.format = format.major | subtypeFor (format, settings.encoding);

        // Checked before the target is written to, so an impossible combination leaves no partial
        // output behind.
        if (! sf_format_check (&info))
            throw Failure { "cannot write " + std::string (format.name) + " at " + std::to_string (info.samplerate) + " Hz with "
                            + std::to_string (channels) + " channel" + (channels == 1 ? "" : "s")
                            + (format.isLossy() ? std::string() : ", " + settings.encoding.describe()) };

        struct stat status;
        // Standard output can be seeked in when it is redirected to a regular file; then the
        // header can be completed at the end as for a named file.
        const auto seekable = ! target.isStandardOutput() || (fstat (target.fd(), &status) == 0 && S_ISREG (status.st_mode));

        if (seekable)
        {
            io = { OutputIo::length, OutputIo::seek, OutputIo::read, OutputIo::write, OutputIo::tell };
            // `this` comes back as `user` in the callbacks, so the object must stay at its address
            // while the file is open. Copying is deleted for the class.
            file = sf_open_virtual (&io, SFM_WRITE, &info, this);
        }
        else if (format.streams)
        {
            // This route bypasses OutputIo, so writeError stays 0 and errors are reported from
            // libsndfile's own state. SF_FALSE leaves the descriptor to the target.
            file = sf_open_fd (target.fd(), SFM_WRITE, &info, SF_FALSE);
        }
        else if (format.major == SF_FORMAT_WAV)
        {
            openStreamedWav (info, knownFrames);
        }
        else
        {
            throw Failure { std::string (format.name) + " cannot be written to a pipe: choose wav, flac, ogg, opus or mp3 with --type" };
        }

        if (file == nullptr)
            throw Failure { "cannot write " + target.name() + ": " + sf_strerror (nullptr) };

        applySettingsAndMetadata (metadata);
    }

    AudioOutput::~AudioOutput()
    {
        // Still open here means finish was not reached, for example because of an exception. The
        // close frees the handle and its result is dropped, as a destructor has no way to report
        // it.
        if (file != nullptr)
            sf_close (file);
    }

    void AudioOutput::openStreamedWav (SF_INFO& info, std::optional<int64_t> knownFrames)
    {
        const auto codec = settings.encoding.codec;

        // The hand-made header describes plain integers, floats and the two companded codings.
        // Other codecs are refused before a byte goes out.
        if (codec != 0 && codec != SF_FORMAT_ULAW && codec != SF_FORMAT_ALAW)
            throw Failure { settings.encoding.describe() + " WAV cannot be written to a pipe: choose a depth with --bits" };

        const auto header = streamedWavHeader (info.samplerate, info.channels, settings.encoding, knownFrames);

        // The header must be in the pipe before libsndfile gets the descriptor, so that the
        // samples follow it.
        if (::write (target.fd(), header.data(), header.size()) != (ssize_t) header.size())
            throw target.writeFailure (errno);

        // RAW makes libsndfile encode samples without adding a header of its own, and WAV samples
        // are little-endian. `info` is changed in place, but settings.format still says WAV.
        info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | subtypeFor (*settings.format, settings.encoding);
        file = sf_open_fd (target.fd(), SFM_WRITE, &info, SF_FALSE);
    }

    // Has to run before the first frame is written: encoder settings and leading header chunks
    // cannot be changed once audio has gone out.
    void AudioOutput::applySettingsAndMetadata (const Metadata& metadata)
    {
        const auto major = settings.format->major;

        if (settings.compression.has_value())
        {
            // libsndfile takes 0 to 1, so 5 of 8 becomes 0.625. Dividing by 8.0 keeps the fraction
            // that integer division would drop.
            double level = *settings.compression / 8.0;
            sf_command (file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof (level));
        }

        if (settings.quality.has_value())
        {
            // Likewise scaled to 0 to 1: a quality of 7 becomes 0.7.
            double quality = *settings.quality / 10.0;
            sf_command (file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof (quality));
        }

        // What the output's format cannot hold is left out.
        for (const auto& [type, text] : metadata.strings)
            sf_set_string (file, type, text.c_str());

        // sf_command takes a non-const pointer for reading and writing alike, hence the cast.
        if (! metadata.broadcastInfo.empty() && major == SF_FORMAT_WAV)
            sf_command (file, SFC_SET_BROADCAST_INFO, const_cast<char*> (metadata.broadcastInfo.data()), (int) metadata.broadcastInfo.size());

        if (! metadata.cues.empty() && (major == SF_FORMAT_WAV || major == SF_FORMAT_AIFF))
            sf_command (file, SFC_SET_CUE, const_cast<char*> (metadata.cues.data()), (int) metadata.cues.size());
    }

    // Turns a sample into an integer of the output's depth, shifted up to fill 32 bits as
    // sf_writef_int expects. At 16 bits, 0.5 becomes 16384 and is returned as 1073741824.
    int32_t AudioOutput::quantise (float sample)
    {
        const auto bits = settings.encoding.bits;
        const auto scale = std::ldexp (1.0, bits - 1);
        // Computed as double, because at 32 bits a float has too few digits to carry the dither
        // and the limits exactly.
        auto value = (double) sample * scale;

        if (reducing && settings.dither)
        {
            // TPDF dither: the sum of two uniform values, one step wide each.
            auto uniform = [this]
            {
                // A xorshift generator: a state other than zero never becomes zero, and the fixed
                // seed makes a repeated run give the same output. Dropping 11 bits leaves 53,
                // which a double holds exactly, so the result lies from 0 up to but not including
                // 1.
                ditherState ^= ditherState << 13;
                ditherState ^= ditherState >> 7;
                ditherState ^= ditherState << 17;
                return (double) (ditherState >> 11) * 0x1.0p-53;
            };

            // Taking the difference centres the noise on zero, within one step either way, so it
            // adds no constant offset.
            value += uniform() - uniform();
        }

        // NaN becomes silence, since converting it to an integer is undefined. In the default
        // rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        auto rounded = std::isnan (value) ? 0.0 : std::nearbyint (value);

        // The positive side has one step less. At 16 bits 1.0 scales to 32768 and is clipped to
        // 32767, while -1.0 gives -32768 and fits. The test follows the dither, so a peak pushed
        // over the limit by noise counts as clipped too.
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

        // Shifted as unsigned, because left shifts of negative values were undefined before C++20.
        // At 24 bits -1 becomes 0xffffff00, which is -256.
        return (int32_t) ((uint32_t) (int32_t) rounded << (32 - bits));
    }

    void AudioOutput::write (const float* const* processed, const float* const* input, const int32_t* const* inputIntegers, int frames)
    {
        const auto channels = (size_t) numChannels;
        const auto lossy = settings.format->isLossy();
        sf_count_t written = 0;

        if (lossy || settings.encoding.isFloat())
        {
            interleavedFloats.resize ((size_t) frames * channels);

            for (int i = 0; i < frames; ++i)
                for (size_t c = 0; c < channels; ++c)
                {
                    const auto sample = processed[c][i];
                    interleavedFloats[(size_t) i * channels + c] = sample;

                    // The sample is passed on as it is; this just counts those beyond full scale.
                    // Float output is not counted, since it can hold such values.
                    if (lossy && std::abs (sample) > 1.0f)
                        ++clipped;
                }

            written = sf_writef_float (file, interleavedFloats.data(), frames);
        }
        else
        {
            interleavedIntegers.resize ((size_t) frames * channels);
            // `input` and `inputIntegers` are read only when this holds, so both may be null for
            // float audio.
            const auto keepsInputIntegers = inputIntegers != nullptr && ! reducing;

            for (int i = 0; i < frames; ++i)
                for (size_t c = 0; c < channels; ++c)
                {
                    const auto sample = processed[c][i];
                    // Compares bits, not values: a NaN equals itself, and 0.0 differs from -0.0.
                    // An unchanged sample takes the input's integer, which also restores the low
                    // bits that a 32-bit sample loses as a float.
                    const auto unchanged = keepsInputIntegers && std::memcmp (&sample, &input[c][i], sizeof (float)) == 0;
                    interleavedIntegers[(size_t) i * channels + c] = unchanged ? inputIntegers[c][i] : quantise (sample);
                }

            written = sf_writef_int (file, interleavedIntegers.data(), frames);
        }

        if (written != frames)
            failOnError();
    }

    // writeError comes first because it holds the system's reason, such as a full disk, where
    // libsndfile knows merely that a write came up short.
    void AudioOutput::failOnError()
    {
        if (writeError != 0)
            throw target.writeFailure (writeError);

        throw Failure { "cannot write " + target.name() + ": " + (file != nullptr ? sf_strerror (file) : sf_strerror (nullptr)) };
    }

    void AudioOutput::finish()
    {
        // Read before the close, which frees the handle.
        const auto error = sf_error (file);
        const auto closed = sf_close (file);
        // Cleared before the throws below, so that the destructor does not close the file a second
        // time. No write may follow.
        file = nullptr;

        // The encoder's last frames and its header go out in the close.
        if (writeError != 0)
            throw target.writeFailure (writeError);

        // The handle is gone, so the text is looked up by number. An error from before the close
        // takes precedence over the close's own.
        if (error != SF_ERR_NO_ERROR || closed != 0)
            throw Failure { "cannot write " + target.name() + ": " + sf_error_number (error != SF_ERR_NO_ERROR ? error : closed) };
    }
}
