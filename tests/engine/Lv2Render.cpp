/*  A small LV2 host for comparing builds of the audio library made for
    different machines (amd64 here, arm64 under qemu, ...):

        vo3-lv2-render BUNDLE_FOLDER OUTPUT.raw   plays a fixed programme through
                                                  the bundle's plug-ins, writing
                                                  every output sample as float32
        vo3-lv2-render --compare A.raw B.raw      holds two such files to each other

    The programme: the stereo and the mono plug-in, each at three rates, with
    settings that stand still, jump and sweep between blocks of changing
    lengths, the pedal's and the host's bypass switched on and off, on noise
    and sines that stop and ring down, with infinities, NaN, huge and denormal
    values among them. Every input sample is made with integer arithmetic and
    exact conversions, so both machines play the very same floats.

    The comparison: every finite sample of magnitude 2^-125 or more must have
    the same bits, and a NaN must meet a NaN (its sign may differ: x86 and ARM
    give the NaN of inf - inf opposite signs). Smaller samples are left out,
    for flush-to-zero decides differently at the edge of the smallest normal
    float: x86 flushes after rounding, ARM before.
*/

#include "helpers/Lv2Library.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace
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

    std::vector<float> inputFor (int channel, size_t length, uint32_t seed)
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

    /** Sets the ports for the block starting at `block`: a few moves of each kind. */
    void movePorts (lv2Library::Instance& instance, unsigned int block, Generator& generator)
    {
        auto& controls = instance.controls;
        const auto kind = (block / 40) % 4;

        if (kind == 0 && block % 40 == 0)       // settings that then stand still
            for (size_t port = 0; port < 8; ++port)
                controls[port] = (float) (int) (generator.next() % 3001u) / 100.0f - 15.0f;

        if (kind == 1)                          // jumps on every block, off the grid and out of range too
            for (size_t port = 0; port < 8; ++port)
                controls[port] = (float) (int) (generator.next() % 4001u) / 100.0f - 20.0f + (float) (generator.next() % 7u) / 1024.0f;

        if (kind == 2)                          // a slow sweep of every band
            for (size_t port = 0; port < 8; ++port)
                controls[port] = -15.0f + (float) ((block * 3u + port * 50u) % 300u) / 10.0f;

        if (kind == 3 && block % 40 == 5)
            controls[3] = NAN;

        controls[vo3lv2::numParameterPorts - 1] = (block / 97) % 5 == 4 ? 1.0f : 0.0f;   // the pedal's bypass
        controls[vo3lv2::enabledPort] = (block / 61) % 4 == 3 ? 0.0f : 1.0f;             // the host's
    }

    bool render (const std::string& bundle, const std::string& outputPath)
    {
        lv2Library::Library library (bundle + "/vo3-eq.so");
        std::ofstream output (outputPath, std::ios::binary | std::ios::trunc);
        const uint32_t lengths[] = { 512, 64, 1, 4096, 333, 0, 2048, 127 };
        const size_t frames = 3 * 48000;

        for (const auto* variant : { &vo3lv2::stereo, &vo3lv2::mono })
        {
            for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            {
                lv2Library::Instance instance (library.descriptor (variant->uri), *variant, rate);

                if (! instance.ready())
                {
                    std::cerr << "vo3-lv2-render: cannot run " << variant->uri << " from " << bundle << ": " << library.error << "\n";
                    return false;
                }

                std::vector<std::vector<float>> input;

                for (int c = 0; c < variant->numChannels; ++c)
                    input.push_back (inputFor (c, frames, (uint32_t) rate));

                Generator generator { (uint32_t) rate + (uint32_t) variant->numChannels };
                size_t done = 0;

                for (unsigned int block = 0; done < frames; ++block)
                {
                    const auto length = std::min<size_t> (lengths[block % std::size (lengths)], frames - done);
                    movePorts (instance, block, generator);

                    for (size_t c = 0; c < input.size(); ++c)
                        std::copy (input[c].begin() + (std::ptrdiff_t) done, input[c].begin() + (std::ptrdiff_t) (done + length),
                                   instance.inputs[c].begin());

                    instance.run ((uint32_t) length);

                    for (size_t c = 0; c < input.size(); ++c)
                        output.write (reinterpret_cast<const char*> (instance.outputs[c].data()), (std::streamsize) (length * sizeof (float)));

                    done += length;
                }
            }
        }

        return static_cast<bool> (output.flush());
    }

    std::vector<float> readSamples (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
        std::vector<float> samples (bytes.size() / sizeof (float));
        std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
        return samples;
    }

    uint32_t bitsOf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    int compare (const std::string& firstPath, const std::string& secondPath)
    {
        const auto first = readSamples (firstPath), second = readSamples (secondPath);

        if (first.empty() || first.size() != second.size())
        {
            std::cerr << "different lengths: " << first.size() << " and " << second.size() << " samples\n";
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
}

int main (int argc, char* argv[])
{
    if (argc == 4 && std::string (argv[1]) == "--compare")
        return compare (argv[2], argv[3]);

    if (argc == 3)
        return render (argv[1], argv[2]) ? 0 : 1;

    std::cerr << "usage: vo3-lv2-render BUNDLE_FOLDER OUTPUT.raw\n"
                 "       vo3-lv2-render --compare A.raw B.raw\n";
    return 2;
}
