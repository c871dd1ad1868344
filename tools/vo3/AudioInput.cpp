// SPDX-License-Identifier: GPL-3.0-or-later

#include "AudioInput.h"
#include "command-line/CommandLine.h"
#include "InputChecks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <thread>

namespace vo3cli
{
    //==============================================================================
    /** Standard input read whole, for libsndfile to seek in. */
    struct AudioInput::WholeInput
    {
        std::vector<char> bytes;
        // Stays between 0 and the size of bytes: seek() clamps it, and read() advances it by no
        // more than what is left.
        sf_count_t position = 0;
        // The order is the one SF_VIRTUAL_IO declares its callbacks in. They are static because
        // libsndfile calls plain functions and hands back the user pointer given at opening, which
        // self() turns into this object.
        SF_VIRTUAL_IO io { length, seek, read, write, tell };

        static WholeInput& self (void* user) { return *static_cast<WholeInput*> (user); }

        static sf_count_t length (void* user) { return (sf_count_t) self (user).bytes.size(); }
        static sf_count_t tell (void* user) { return self (user).position; }

        static sf_count_t seek (sf_count_t offset, int whence, void* user)
        {
            auto& input = self (user);
            // A whence that is neither SEEK_SET nor SEEK_CUR counts from the end. With 1000 bytes,
            // offset -128 from the end gives position 872, and offset 50 from the end is clamped
            // to 1000.
            const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? input.position : length (user);
            input.position = std::clamp<sf_count_t> (base + offset, 0, length (user));
            return input.position;
        }

        static sf_count_t read (void* destination, sf_count_t count, void* user)
        {
            auto& input = self (user);
            // A request beyond the end is shortened: with 1000 bytes and position 990, asking for
            // 64 copies 10, and the next call returns 0.
            const auto available = std::max<sf_count_t> (0, std::min (count, length (user) - input.position));
            std::memcpy (destination, input.bytes.data() + input.position, (size_t) available);
            input.position += available;
            return available;
        }

        // Fills the callback's slot in SF_VIRTUAL_IO; the input is opened for reading, so nothing
        // is stored.
        static sf_count_t write (const void*, sf_count_t, void*) { return 0; }

        // Returns true at the end of the input and false on a read error, with errno left as
        // read() set it for the caller's message. Empty input also returns true and leaves bytes
        // empty.
        bool readAll (int fd)
        {
            char buffer[65536];

            for (;;)
            {
                const auto got = ::read (fd, buffer, sizeof (buffer));

                if (got == 0)
                    return true;

                if (got < 0)
                {
                    // A signal interrupted the call before it delivered data, so reading goes on.
                    if (errno == EINTR)
                        continue;

                    return false;
                }

                bytes.insert (bytes.end(), buffer, buffer + got);
            }
        }
    };

    namespace
    {
        /** The first bytes waiting in a pipe, left in it for whoever reads
            next (tee copies without consuming). Fewer when the pipe ends
            sooner; empty when `fd` is no pipe. */
        std::string peekPipe (int fd, size_t wanted)
        {
            int probe[2];

            // An empty result makes readsFromAPipe() answer false, so the input is then read
            // whole.
            if (pipe (probe) != 0)
                return {};

            ssize_t copied = 0;

            for (;;)
            {
                // Blocks while the pipe is empty; else copies what it holds.
                copied = tee (fd, probe[1], wanted, 0);

                if (copied < 0 && errno == EINTR)
                    continue;

                // Zero means the pipe has ended, and a negative count that tee failed, as it does
                // when `fd` is no pipe.
                if (copied <= 0 || (size_t) copied >= wanted)
                    break;

                // Only part of the header has arrived: wait for the rest,
                // unless nothing more can come.
                pollfd state { fd, POLLIN, 0 };

                // The zero timeout makes poll look without waiting. POLLHUP means that no writer
                // has the pipe open any more.
                if (poll (&state, 1, 0) == 1 && (state.revents & POLLHUP) != 0)
                    break;

                // tee returns at once while the pipe holds something, so without this pause the
                // loop would spin until more arrives.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            std::string bytes (copied > 0 ? (size_t) copied : 0, '\0');

            if (copied > 0 && ::read (probe[0], bytes.data(), bytes.size()) != copied)
                bytes.clear();

            close (probe[0]);
            close (probe[1]);
            return bytes;
        }

        /** Formats that libsndfile reads front to back, as they arrive, told
            by their first bytes. FLAC, RF64 and CAF it can only decode from
            something it can seek in. */
        bool readsFromAPipe (const std::string& start)
        {
            auto at = [&start] (size_t offset, const char* text) { return start.compare (offset, std::strlen (text), text) == 0; };
            // An MPEG frame starts with eleven set bits: 0xff, then a byte whose top three bits
            // are set. For 0xff 0xfb, 0xfb & 0xe0 is 0xe0, so it matches. The casts matter where
            // char is signed, as 0xff would compare as -1.
            const auto mpegSync = start.size() >= 2 && (unsigned char) start[0] == 0xff && ((unsigned char) start[1] & 0xe0) == 0xe0;

            return (at (0, "RIFF") && at (8, "WAVE"))
                || (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC")))
                || at (0, ".snd") || at (0, "riff") || at (0, "OggS") || at (0, "ID3") || mpegSync;
        }

        // Gives 0 for encodings without a fixed whole number of bytes per sample, which turns off
        // the size test in declaredFrames() for them.
        int bytesPerSample (int format)
        {
            switch (format & SF_FORMAT_SUBMASK)
            {
                case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
                case SF_FORMAT_PCM_16: return 2;
                case SF_FORMAT_PCM_24: return 3;
                case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
                case SF_FORMAT_DOUBLE: return 8;
                default: return 0;
            }
        }

        Metadata readMetadata (SNDFILE* file)
        {
            Metadata metadata;

            // Tags that are absent or empty are skipped; the type is kept with the text so that
            // the tag can be set again under the same type.
            for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
                if (const auto* text = sf_get_string (file, type); text != nullptr && *text != 0)
                    metadata.strings.push_back ({ type, text });

            // Room for a long coding history. What is kept is the fixed part up to coding_history
            // plus the history in use: with 100 bytes of history, offsetof + 100 bytes.
            SF_BROADCAST_INFO_VAR (16384) broadcast {};

            // Kept at the size it needs: libsndfile refuses to write one of 16 KB or more.
            if (sf_command (file, SFC_GET_BROADCAST_INFO, &broadcast, sizeof (broadcast)) == SF_TRUE)
                metadata.broadcastInfo.assign (reinterpret_cast<const char*> (&broadcast),
                                               reinterpret_cast<const char*> (&broadcast) + offsetof (SF_BROADCAST_INFO, coding_history)
                                                   + std::min<size_t> (broadcast.coding_history_size, 16000));

            uint32_t cueCount = 0;

            if (sf_command (file, SFC_GET_CUE_COUNT, &cueCount, sizeof (cueCount)) == SF_TRUE && cueCount > 0)
            {
                // SF_CUES_VAR is a 32-bit count followed by the cue points, so three cues take 4 +
                // 3 * sizeof (SF_CUE_POINT) bytes.
                metadata.cues.resize (sizeof (uint32_t) + cueCount * sizeof (SF_CUE_POINT));

                // Cleared on failure, because an empty vector is how Metadata says there are no
                // cues.
                if (sf_command (file, SFC_GET_CUE, metadata.cues.data(), (int) metadata.cues.size()) != SF_TRUE)
                    metadata.cues.clear();
            }

            return metadata;
        }
    }

    //==============================================================================
    AudioInput::AudioInput (const std::string& pathToRead)
        : shownName (pathToRead == "-" ? "standard input" : pathToRead), path (pathToRead)
    {
        // The destructor does not run for an object whose constructor throws, so the catch block
        // has to close the file when a later step fails, such as checkNotCutShort().
        try
        {
            if (path == "-")
                openStandardInput();
            else
                openFile();

            // The open methods throw for system errors themselves and leave `file` null when
            // libsndfile refuses the data. With no file to ask, sf_strerror (nullptr) gives the
            // reason for the failed opening.
            if (file == nullptr)
                throw Failure { shownName + " is not an audio file vo3 reads (" + sf_strerror (nullptr) + ")" };

            // Needs the format that opening put into `info`. read() chooses between integers and
            // floats by this encoding.
            sampleEncoding = encodingOf (info.format);
            tags = readMetadata (file);
        }
        catch (...)
        {
            if (file != nullptr)
                sf_close (file);

            throw;
        }
    }

    AudioInput::~AudioInput()
    {
        // The members, wholeInput among them, are destroyed after this body, so the callbacks
        // still have their bytes while libsndfile closes.
        if (file != nullptr)
            sf_close (file);
    }

    void AudioInput::openFile()
    {
        struct stat status;

        if (stat (path.c_str(), &status) != 0)
            throw Failure { path + ": " + std::strerror (errno) };

        // Opening a folder read-only succeeds, so without this test the error would come later and
        // say less.
        if (S_ISDIR (status.st_mode))
            throw Failure { path + ": is a folder" };

        // O_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
        const auto fd = open (path.c_str(), O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            throw Failure { "cannot read " + path + ": " + std::strerror (errno) };

        // SF_TRUE hands the descriptor to libsndfile, so sf_close closes it too. `file` is set
        // before checkNotCutShort() runs, so the constructor can close it if that throws.
        file = sf_open_fd (fd, SFM_READ, &info, SF_TRUE);

        if (file == nullptr)
            close (fd);
        else
            checkNotCutShort (fd);
    }

    // Takes one of three routes: a redirected file is opened in place and checked like a named
    // one, a pipe whose first bytes readsFromAPipe() knows is decoded as it arrives, and other
    // input is read into memory first.
    void AudioInput::openStandardInput()
    {
        // Without this the program would sit waiting for someone to type audio.
        if (isatty (STDIN_FILENO))
            throw Failure { "standard input is a terminal: send audio to it from a file or a program" };

        struct stat status;

        if (fstat (STDIN_FILENO, &status) == 0 && S_ISREG (status.st_mode))
        {
            // SF_FALSE leaves standard input open when the file is closed, as the descriptor does
            // not belong to this object.
            file = sf_open_fd (STDIN_FILENO, SFM_READ, &info, SF_FALSE);

            if (file != nullptr)
                checkNotCutShort (STDIN_FILENO);

            return;
        }

        // Twelve bytes reach to the end of the form type: "RIFF", a four-byte size, then "WAVE" at
        // offset 8.
        if (S_ISFIFO (status.st_mode) && readsFromAPipe (peekPipe (STDIN_FILENO, 12)))
        {
            file = sf_open_fd (STDIN_FILENO, SFM_READ, &info, SF_FALSE);
            // Makes declaredFrames() distrust huge lengths. A pipe gets no check at opening, so a
            // cut shows in read() or checkComplete().
            streamed = true;

            // What arrives cannot be looked through first: an MP3's length is what decodes.
            lengthEstimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
            return;
        }

        // Held by the object, not by this method, because libsndfile calls back into it on later
        // reads and when closing.
        wholeInput = std::make_unique<WholeInput>();

        if (! wholeInput->readAll (STDIN_FILENO))
            throw Failure { "cannot read standard input: " + std::string (std::strerror (errno)) };

        file = sf_open_virtual (&wholeInput->io, SFM_READ, &info, wholeInput.get());
    }

    // Needs `info` filled by a successful opening, and `fd` open on the same file. Finding a cut
    // here fails the input at opening, before any audio is read; checkComplete() can tell only
    // after the last read.
    void AudioInput::checkNotCutShort (int fd)
    {
        if (shorterThanItsHeaderSays (fd))
            throw Failure { shownName + " is cut short: it holds less audio than its header declares" };

        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG && oggStreamIsCut (fd))
            throw Failure { shownName + " is cut short: its Ogg stream ends before its last page" };

        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        {
            const auto length = mpegLengthOf (fd);

            if (length.cutShort)
                throw Failure { shownName + " is cut short: it ends inside its last MPEG frame" };

            // Without a count of its own, its length is whatever decodes to the end.
            lengthEstimated = ! length.counted;
        }
    }

    // For a streamed stereo 16-bit WAV whose data size is 0xffffffff, libsndfile could give
    // 1073741823 frames; times 2 channels and 2 bytes that is 4294967292, above 0x7fff0000
    // (2147418112), so no length is returned. The product is taken in double because it could
    // overflow 64-bit integers.
    std::optional<int64_t> AudioInput::declaredFrames() const
    {
        // libsndfile reports an unknown length as SF_COUNT_MAX, which the upper bound catches.
        if (lengthEstimated || info.frames <= 0 || info.frames >= SF_COUNT_MAX / 2)
            return {};

        // A stream written without knowing its length declares a huge one
        // (0xffffffff, 0x7fffffff, ...): that is no length.
        if (streamed && (double) info.frames * info.channels * bytesPerSample (info.format) >= (double) 0x7fff0000)
            return {};

        return (int64_t) info.frames;
    }

    // Each channel's buffer must have room for `frames` values. libsndfile delivers the channels
    // interleaved, so both branches read into a member buffer and then spread it by channel. For
    // float audio `integers` is not touched.
    int AudioInput::read (float* const* samples, int32_t* const* integers, int frames)
    {
        const auto channels = (size_t) info.channels;
        sf_count_t got = 0;

        if (! sampleEncoding.isFloat())
        {
            interleavedIntegers.resize ((size_t) frames * channels);
            // libsndfile scales integers to the full 32 bits, so a 16-bit sample of 16384 arrives
            // as 1073741824.
            got = sf_readf_int (file, interleavedIntegers.data(), frames);

            for (sf_count_t i = 0; i < got; ++i)
                for (size_t c = 0; c < channels; ++c)
                {
                    const auto value = interleavedIntegers[(size_t) i * channels + c];
                    integers[c][i] = value;
                    // Dividing by 2^31 equals sample / 2^(bits-1) once left-justified: 1073741824
                    // becomes 0.5, as 16384 / 32768 does. Up to 24 bits the float is exact; a
                    // 32-bit sample may be rounded, which the integer kept beside it makes up for.
                    samples[c][i] = (float) value * (1.0f / 2147483648.0f);
                }
        }
        else
        {
            // Lossy formats come this way too, since encodingOf() gives them 0 bits.
            interleavedFloats.resize ((size_t) frames * channels);
            got = sf_readf_float (file, interleavedFloats.data(), frames);

            for (sf_count_t i = 0; i < got; ++i)
                for (size_t c = 0; c < channels; ++c)
                    samples[c][i] = interleavedFloats[(size_t) i * channels + c];
        }

        // Counted before the error test, so that the message includes the frames this call did
        // deliver.
        framesRead += got;

        // A stream written without knowing its length (a FLAC from a pipe)
        // ends in a decoding error: without a declared length that is its end.
        // With one, it is damage or a cut.
        if (sf_error (file) != SF_ERR_NO_ERROR && declaredFrames().has_value())
            throw Failure { shownName + " is damaged or cut short after " + std::to_string (framesRead) + " frames ("
                            + sf_strerror (file) + ")" };

        // Fits an int, as libsndfile returns no more frames than were asked for.
        return (int) got;
    }

    void AudioInput::checkComplete() const
    {
        // Call this once read() has returned 0; earlier, an intact file would look cut. With 48000
        // frames declared and 47000 read it fails. Input without a declared length passes, as does
        // input that held more than it declared.
        if (const auto declared = declaredFrames(); declared.has_value() && framesRead < *declared)
            throw Failure { shownName + " is cut short: it ends after " + std::to_string (framesRead) + " of the "
                            + std::to_string (*declared) + " frames its header declares" };
    }
}
