// SPDX-License-Identifier: GPL-3.0-or-later

#include "InputChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vo3cli
{
    namespace
    {
        // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more
        // moved up 24 places does not fit a signed int. The bytes 10 27 00 00 give 0x2710, which
        // is 10000.
        uint32_t littleEndian32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
        uint32_t bigEndian32 (const unsigned char* p) { return ((uint32_t) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

        // A failed fstat counts as an empty file, so the loops that compare a position with the
        // size never start.
        uint64_t sizeOf (int fd)
        {
            struct stat info;
            return fstat (fd, &info) == 0 ? (uint64_t) info.st_size : 0;
        }

        /** An MPEG audio frame's header, as ISO 11172-3 and 13818-3 lay it out. */
        struct MpegFrame
        {
            int version = 0;   // 1 for MPEG-1, 2 for MPEG-2 and 2.5
            int layer = 0;
            bool mono = false;
            uint32_t bytes = 0;   // the whole frame, header included; 0 for free format

            // Needs four readable bytes at h. The header ff fb 90 00 is MPEG-1 Layer III at 128
            // kbit/s and 44100 Hz without padding: 144 * 128000 / 44100 gives 417 bytes.
            static std::optional<MpegFrame> at (const unsigned char* h)
            {
                if (h[0] != 0xff || (h[1] & 0xe0) != 0xe0)
                    return {};

                const int versionBits = (h[1] >> 3) & 3, layerBits = (h[1] >> 1) & 3;
                const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;

                // These are the values the standard reserves or forbids. Turning them away also
                // keeps the table lookups below in bounds: layer bits of 0 would make layer 4, and
                // a rate index of 3 or a bitrate index of 15 lies one past its table.
                if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3)
                    return {};

                static constexpr int rates[3] = { 44100, 48000, 32000 };
                static constexpr int kbps[2][3][15] = {
                    { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
                      { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
                      { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
                    { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
                      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
                      { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } } };

                MpegFrame frame;
                frame.version = versionBits == 3 ? 1 : 2;
                frame.layer = 4 - layerBits;
                frame.mono = (h[3] >> 6) == 3;

                // MPEG-2 runs at half the MPEG-1 rates and MPEG-2.5 at a quarter, so index 0 means
                // 44100, 22050 or 11025 Hz.
                const int sampleRate = rates[rateIndex] >> (versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2);
                const int bitrate = kbps[frame.version - 1][frame.layer - 1][bitrateIndex] * 1000;

                if (frame.layer == 1)
                    frame.bytes = (uint32_t) ((12 * bitrate / sampleRate + padding) * 4);
                else
                    frame.bytes = (uint32_t) ((frame.layer == 3 && frame.version == 2 ? 72 : 144) * bitrate / sampleRate + padding);

                return frame;
            }

            /** Where a Layer III frame's side information ends and a Xing or Info header would begin. */
            uint32_t sideInfoEnd() const
            {
                // The four header bytes come first: MPEG-1 stereo ends at 36, MPEG-2 mono at 13.
                return 4 + (version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
            }
        };

        /** Where the audio starts: after an ID3v2 tag, if the file begins with one. */
        uint64_t mpegAudioStart (int fd)
        {
            unsigned char tag[10];

            if (pread (fd, tag, 10, 0) != 10 || std::memcmp (tag, "ID3", 3) != 0)
                return 0;

            // Each size byte carries seven bits, and the size leaves out the ten-byte header and
            // the optional ten-byte footer. Size bytes 00 00 02 01 mean 257, so the audio starts
            // at 267, or at 277 with a footer.
            const uint64_t size = ((uint64_t) (tag[6] & 0x7f) << 21) | ((tag[7] & 0x7f) << 14) | ((tag[8] & 0x7f) << 7) | (tag[9] & 0x7f);
            return 10 + size + ((tag[5] & 0x10) != 0 ? 10 : 0);
        }
    }

    // Walks the chunks until the one that holds the audio. A file that is neither WAV nor AIFF,
    // cannot be read or has no such chunk gives false, so true is said only on evidence.
    bool shorterThanItsHeaderSays (int fd)
    {
        const auto size = sizeOf (fd);
        unsigned char header[12];

        if (pread (fd, header, 12, 0) != 12)
            return false;

        const auto riff = std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0;
        const auto aiff = std::memcmp (header, "FORM", 4) == 0
                       && (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);
        uint64_t position = 12;

        // The position grows by at least eight each time, and the count bounds the work on a file
        // made of countless tiny chunks.
        for (int chunks = 0; (riff || aiff) && chunks < 1000 && position + 8 <= size; ++chunks)
        {
            unsigned char chunk[8];

            if (pread (fd, chunk, 8, (off_t) position) != 8)
                return false;

            const uint64_t length = riff ? littleEndian32 (chunk + 4) : bigEndian32 (chunk + 4);

            if (std::memcmp (chunk, riff ? "data" : "SSND", 4) == 0)
            {
                // 0 and 0xffffffff mark a stream whose length was not known.
                return length != 0 && length != 0xffffffffu && position + 8 + length > size;
            }

            // Chunks start at even offsets, so an odd length is followed by a pad byte: a length
            // of 5 moves on by 14. The sum is 64-bit and cannot wrap on a large declared length.
            position += 8 + length + (length & 1);
        }

        return false;
    }

    bool oggStreamIsCut (int fd)
    {
        const auto size = (off_t) sizeOf (fd);
        // An Ogg page is at most 65307 bytes, so this much of the end includes the start of the
        // last page when nothing follows it.
        const auto start = std::max<off_t> (0, size - 65536);
        std::vector<unsigned char> tail ((size_t) (size - start));

        if (pread (fd, tail.data(), tail.size(), start) != (ssize_t) tail.size())
            return false;

        // Searches backwards so that the last page is met first. A page header takes at least 27
        // bytes, so starting there keeps the reads at i + 4 and i + 5 inside the buffer; a shorter
        // file skips the loop and counts as cut.
        for (auto i = (ssize_t) tail.size() - 27; i >= 0; --i)
            if (std::memcmp (tail.data() + i, "OggS", 4) == 0 && tail[(size_t) i + 4] == 0)
                return (tail[(size_t) i + 5] & 0x04) == 0;

        return true;
    }

    MpegLength mpegLengthOf (int fd)
    {
        MpegLength length;
        const auto size = sizeOf (fd);
        auto position = mpegAudioStart (fd);
        bool first = true;

        // Frame by frame to the last: each header gives its frame's length.
        // Whatever is not a frame (a tag at the end, junk) ends the walk.
        while (position + 4 <= size)
        {
            unsigned char header[4];

            if (pread (fd, header, 4, (off_t) position) != 4)
                break;

            const auto frame = MpegFrame::at (header);

            if (! frame.has_value() || frame->bytes == 0)
                break;

            // Tested before the count is looked for, so a file that ends inside its first frame
            // has cutShort set and counted false. A 417-byte frame at 10000 in a file of 10300
            // bytes is cut.
            if (position + frame->bytes > size)
            {
                length.cutShort = true;
                break;
            }

            if (first)
            {
                // A Xing or Info header counts the frames when its flags say
                // so; a VBRI header always does.
                unsigned char body[48];
                const auto xing = frame->layer == 3 ? frame->sideInfoEnd() : 0;

                // The 48 bytes cover the furthest field read: a Xing mark at 36 and its flags up
                // to 44. The lowest flag bit says that the frame count is present.
                if (frame->bytes >= sizeof (body) && pread (fd, body, sizeof (body), (off_t) position) == (ssize_t) sizeof (body))
                    length.counted = (xing != 0 && (std::memcmp (body + xing, "Xing", 4) == 0 || std::memcmp (body + xing, "Info", 4) == 0)
                                      && (bigEndian32 (body + xing + 4) & 1) != 0)
                                     || std::memcmp (body + 36, "VBRI", 4) == 0;

                first = false;
            }

            position += frame->bytes;
        }

        return length;
    }
}
