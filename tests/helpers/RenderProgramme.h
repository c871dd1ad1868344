// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

/*  A fixed programme for comparing builds of the plug-ins made for different
    machines or formats: the input, the block lengths and the settings, all
    made with integer arithmetic and exact conversions, so that every machine
    plays the very same floats. Plain C++, for every build.

    The programme: noise and sines that stop and ring down, with infinities,
    NaN, huge and denormal values among them; blocks of changing lengths;
    settings that stand still, jump (off the grid and out of range too) and
    sweep between blocks, the pedal's and the host's bypass switched.
*/
namespace renderProgramme
{
    /** A deterministic stream of numbers, the same on every machine. */
    struct Generator
    {
        uint32_t state;

        uint32_t next()
        {
            state = state * 1664525u + 1013904223u;
            return state;
        }

        /** A float in [-1, 1), exactly (a 24-bit integer scaled by a power of two). */
        float unit() { return (float) ((int32_t) (next() >> 8) - (1 << 23)) * 0x1p-23f; }
    };

    inline const uint32_t blockLengths[] = { 512, 64, 1, 4096, 333, 0, 2048, 127 };
    inline constexpr size_t framesPerCase = 3 * 48000;
    inline constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

    inline std::vector<float> inputFor (int channel, size_t length, uint32_t seed)
    {
        Generator generator { seed * 7919u + (uint32_t) channel };
        std::vector<float> samples (length);
        float sine = 0.0f, cosine = 0.5f;   // a rotating phasor: sines by multiplication alone

        for (size_t i = 0; i < length; ++i)
        {
            const auto section = (i / 8192) % 6;
            sine += 0.05f * cosine;
            cosine -= 0.05f * sine;

            switch (section)
            {
                case 0:  samples[i] = generator.unit() * 0.5f; break;
                case 1:  samples[i] = sine + generator.unit() * 0.01f; break;
                case 2:  samples[i] = 0.0f; break;                                  // ring down
                case 3:  samples[i] = generator.unit() * 0x1p-120f; break;          // near the denormals
                case 4:  samples[i] = generator.unit() * (i % 3 == 0 ? 1.0e30f : 0.25f); break;
                default: samples[i] = generator.unit(); break;
            }

            if (generator.next() % 20011u == 0)
            {
                const float specials[] = { NAN, INFINITY, -INFINITY, 0x1p-140f, -0.0f };
                samples[i] = specials[generator.next() % std::size (specials)];
            }
        }

        return samples;
    }

    /** The settings for one block: the eight gains in dB (NaN: leave it as
        it is), the pedal's bypass and the host's enable switch. */
    struct Settings
    {
        float decibels[8];
        bool pedalBypassed, hostEnabled;
    };

    /** Moves `settings` on for the block numbered `block`: a few moves of each kind. */
    inline void moveOn (Settings& settings, unsigned int block, Generator& generator)
    {
        const auto kind = (block / 40) % 4;

        for (size_t port = 0; port < 8; ++port)
        {
            if (kind == 0 && block % 40 == 0)       // settings that then stand still
                settings.decibels[port] = (float) (int) (generator.next() % 3001u) / 100.0f - 15.0f;

            if (kind == 1)                          // jumps on every block, off the grid and out of range too
                settings.decibels[port] = (float) (int) (generator.next() % 4001u) / 100.0f - 20.0f
                                          + (float) (generator.next() % 7u) / 1024.0f;

            if (kind == 2)                          // a slow sweep of every band
                settings.decibels[port] = -15.0f + (float) ((block * 3u + port * 50u) % 300u) / 10.0f;
        }

        if (kind == 3 && block % 40 == 5)
            settings.decibels[3] = NAN;

        settings.pedalBypassed = (block / 97) % 5 == 4;
        settings.hostEnabled = (block / 61) % 4 != 3;
    }

    /** One case of the programme, a plug-in at a rate, block by block: the
        block's settings moved on, then `play (settings, block, audio, length)`
        on its input in place (a vector of `length` samples per channel), the
        output written to `output` as float32, channel after channel. */
    template <typename Play>
    void playCase (double rate, int channels, std::ostream& output, Play&& play)
    {
        std::vector<std::vector<float>> input;

        for (int c = 0; c < channels; ++c)
            input.push_back (inputFor (c, framesPerCase, (uint32_t) rate));

        Generator generator { (uint32_t) rate + (uint32_t) channels };
        Settings settings {};
        size_t done = 0;

        for (unsigned int block = 0; done < framesPerCase; ++block)
        {
            const auto length = std::min<size_t> (blockLengths[block % std::size (blockLengths)], framesPerCase - done);
            moveOn (settings, block, generator);

            std::vector<std::vector<float>> audio;

            for (const auto& channel : input)
                audio.emplace_back (channel.begin() + (std::ptrdiff_t) done, channel.begin() + (std::ptrdiff_t) (done + length));

            play (settings, block, audio, length);

            for (const auto& channel : audio)
                output.write (reinterpret_cast<const char*> (channel.data()), (std::streamsize) (length * sizeof (float)));

            done += length;
        }
    }

    //==============================================================================
    inline std::vector<float> readSamples (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
        std::vector<float> samples (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
        return samples;
    }

    inline uint32_t bitsOf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    /** Two renders on different machines, held to the same bits: every finite
        sample of magnitude 2^-125 or more must have the same bits, and a NaN
        must meet a NaN (x86 and ARM give the NaN of inf - inf opposite signs).
        Smaller samples are left out: flush-to-zero decides differently at the
        edge of the smallest normal float (x86 flushes after rounding, ARM
        before). Returns the exit status; says what it found. */
    inline int compareBits (const std::string& firstPath, const std::string& secondPath)
    {
        const auto first = readSamples (firstPath), second = readSamples (secondPath);

        if (first.empty() || first.size() != second.size())
        {
            std::printf ("different lengths: %zu and %zu samples\n", first.size(), second.size());
            return 1;
        }

        size_t compared = 0, nans = 0, tiny = 0, differing = 0;

        for (size_t i = 0; i < first.size(); ++i)
        {
            const auto a = first[i], b = second[i];

            if (std::isnan (a) || std::isnan (b))
            {
                nans += std::isnan (a) && std::isnan (b) ? 1 : 0;
                differing += std::isnan (a) && std::isnan (b) ? 0 : 1;
            }
            else if (std::abs (a) < 0x1p-125f && std::abs (b) < 0x1p-125f)
            {
                ++tiny;
            }
            else
            {
                ++compared;

                if (bitsOf (a) != bitsOf (b) && differing++ == 0)
                    std::printf ("first difference at sample %zu: %.9g (0x%08x) and %.9g (0x%08x)\n", i, (double) a, bitsOf (a),
                                 (double) b, bitsOf (b));
            }
        }

        std::printf ("%zu samples: %zu compared bit for bit, %zu NaN on both sides, %zu below 2^-125 on both; %zu differ\n",
                     first.size(), compared, nans, tiny, differing);

        // The programme is mostly audible audio: a comparison of next to nothing proves nothing.
        return differing == 0 && compared > first.size() / 2 ? 0 : 1;
    }

    /** Two renders held to each other within a tolerance, relative to the
        signal's level around each sample (the largest magnitude within 512
        samples of it, and at least 1): a filter fed huge values may cancel
        them down to a small result, whose rounding error is the size of the
        input's. NaN must meet NaN and an infinity the same infinity. Reports
        the largest difference. */
    inline int compareWithin (const std::string& firstPath, const std::string& secondPath, double tolerance)
    {
        const auto first = readSamples (firstPath), second = readSamples (secondPath);

        if (first.empty() || first.size() != second.size())
        {
            std::printf ("different lengths: %zu and %zu samples\n", first.size(), second.size());
            return 1;
        }

        // The level: the largest finite magnitude of each stretch of 512 samples, and of its neighbours.
        constexpr size_t stretch = 512;
        std::vector<double> stretchLevel ((first.size() + stretch - 1) / stretch, 1.0);

        for (size_t i = 0; i < second.size(); ++i)
            if (std::isfinite (second[i]))
                stretchLevel[i / stretch] = std::fmax (stretchLevel[i / stretch], std::fabs ((double) second[i]));

        auto levelAround = [&] (size_t i)
        {
            const auto at = i / stretch;
            auto level = stretchLevel[at];

            if (at > 0)
                level = std::fmax (level, stretchLevel[at - 1]);

            if (at + 1 < stretchLevel.size())
                level = std::fmax (level, stretchLevel[at + 1]);

            return level;
        };

        size_t differing = 0, beyond = 0, largestAt = 0;
        double largest = 0.0, largestInAudio = 0.0;   // the latter where the level is full scale or below

        for (size_t i = 0; i < first.size(); ++i)
        {
            const auto a = first[i], b = second[i];

            if (bitsOf (a) == bitsOf (b))
                continue;

            ++differing;

            if (std::isnan (a) || std::isnan (b) || std::isinf (a) || std::isinf (b))
            {
                beyond += (std::isnan (a) && std::isnan (b)) || a == b ? 0 : 1;
                continue;
            }

            const auto level = levelAround (i);
            const auto difference = std::fabs ((double) a - (double) b) / level;

            if (level <= 1.0)
                largestInAudio = std::fmax (largestInAudio, difference);

            if (difference > largest)
            {
                largest = difference;
                largestAt = i;
            }

            beyond += difference > tolerance ? 1 : 0;
        }

        std::printf ("%zu samples: %zu differ; the largest difference, relative to the level, %.3g (sample %zu: %.9g and %.9g); "
                     "in audio at full scale or below, at most %.3g; %zu beyond %.3g\n",
                     first.size(), differing, largest, largestAt, (double) first[largestAt], (double) second[largestAt], largestInAudio,
                     beyond, tolerance);
        return beyond == 0 ? 0 : 1;
    }
}
