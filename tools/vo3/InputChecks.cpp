// SPDX-License-Identifier: GPL-3.0-or-later

#include "InputChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vo3cli
{
    namespace
    {
        // The top byte is widened before the shift, since a value of 0x80 or more shifted by 24
        // would not fit an int. RIFF files store lengths in this order, AIFF files in the other.
        uint32_t littleEndian32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
        uint32_t bigEndian32 (const unsigned char* p) { return ((uint32_t) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

        uint64_t sizeOf (int fd)
        {
            struct stat info;
            return fstat (fd, &info) == 0 ? (uint64_t) info.st_size : 0;
        }
    }

    // Walks the chunks to the audio data and compares its stated end with the file's size. pread
    // leaves the descriptor's position alone. Whatever cannot be judged, such as another format,
    // gives false.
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

            // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
            position += 8 + length + (length & 1);
        }

        return false;
    }

    bool oggStreamIsCut (int fd)
    {
        const auto size = (off_t) sizeOf (fd);
        // An Ogg page is at most 65307 bytes, so this tail can hold the whole last page.
        const auto start = std::max<off_t> (0, size - 65536);
        std::vector<unsigned char> tail ((size_t) (size - start));

        if (pread (fd, tail.data(), tail.size(), start) != (ssize_t) tail.size())
            return false;

        // Searches backwards for the last page header, 27 bytes at least, and tests its
        // end-of-stream flag. The signed index skips the loop for shorter files, which count as
        // cut.
        for (auto i = (ssize_t) tail.size() - 27; i >= 0; --i)
            if (std::memcmp (tail.data() + i, "OggS", 4) == 0 && tail[(size_t) i + 4] == 0)
                return (tail[(size_t) i + 5] & 0x04) == 0;

        return true;
    }
}
