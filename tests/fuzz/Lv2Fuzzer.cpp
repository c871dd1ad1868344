// SPDX-License-Identifier: GPL-3.0-or-later

/*  The LV2 plug-ins' entry points driven by bytes, as a careless or hostile
    host might: any rate (none, negative, NaN, a billion), run before
    activate, activate and deactivate at any time, ports connected,
    disconnected and reconnected (out of range too), audio in place or in
    buffers of its own, mono and stereo, control values from NaN and the
    infinities to 1e30, blocks of 0 to 65,536 frames. Nothing may crash, and
    for finite input every output sample must be finite.
*/

#include "lv2/Lv2Ports.h"
#include "FuzzBytes.h"
#include "FuzzerEntryPoints.h"

#include <lv2/core/lv2.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

// The fuzzer calls this directly instead of loading a bundle. Index 0 is driven as the stereo
// plug-in and index 1 as the mono one, so the order of the descriptors behind it has to match.
extern "C" const LV2_Descriptor* lv2_descriptor (uint32_t index);

namespace
{
    using Bytes = FuzzBytes;

    // Size of each audio buffer and the longest block lengthFrom() may return; the two must move
    // together, or a run would go past the buffers.
    constexpr size_t maximumBlock = 65536;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // A first byte of 0 to 12 picks from the table; 13 and up takes four more bytes as the bits of
    // a float. The table also holds rates no float can give, such as 5.0e-324.
    double rateFrom (Bytes& bytes)
    {
        const double rates[] = { 0.0, -48000.0, std::nan (""), 1.0e9, 1.0, 8000.0, 44100.0, 48000.0, 96000.0, 384000.0,
                                 HUGE_VAL, 1.0e-3, 5.0e-324 };
        const auto pick = bytes.byte();
        return pick < std::size (rates) ? rates[pick] : (double) bytes.anyFloat();
    }

    float controlValueFrom (Bytes& bytes)
    {
        const float values[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 0.0f, -0.0f, 1.0f, -1.0f, 15.0f, -15.0f, 0.5f, 0.50001f, 7.777f };
        const auto pick = bytes.byte();
        return pick < std::size (values) ? values[pick] : bytes.anyFloat();
    }

    uint32_t lengthFrom (Bytes& bytes)
    {
        // word() stops at 65,535, so a block of the full 65,536 frames comes only from the table's
        // last entry.
        const uint32_t lengths[] = { 0, 1, 2, 7, 64, 256, 480, 481, 4096, 65535, 65536 };
        const auto pick = bytes.byte();
        return pick < std::size (lengths) ? lengths[pick] : (uint32_t) (bytes.word() % (maximumBlock + 1));
    }

    /** The host's side: buffers for every port, made once for all runs. */
    struct Buffers
    {
        // More room than there are control ports: the reconnecting operation points any port index
        // from 0 to 23 at an element here.
        std::array<float, 32> controls {};
        std::array<std::vector<float>, 2> inputs { std::vector<float> (maximumBlock), std::vector<float> (maximumBlock) };
        std::array<std::vector<float>, 2> outputs { std::vector<float> (maximumBlock), std::vector<float> (maximumBlock) };
    };

    Buffers& buffers()
    {
        // The contents outlive a run, so whatever a run depends on has to be set again at its
        // start or before each block.
        static Buffers shared;
        return shared;
    }

    /** Finite samples, from small to 1e30 (the equaliser's gain stays far from overflowing that). */
    void fill (std::vector<float>& samples, uint32_t length, Bytes& bytes)
    {
        auto state = (uint32_t) bytes.word() | 1u;
        // The noise lies in [-0.5, 0.5), so these give peaks of about 0.25, 5e29, 5e-39 (denormal)
        // and zeros of either sign.
        const float scales[] = { 0.5f, 1.0e30f, 1.0e-38f, 0.0f };
        const auto scale = scales[bytes.byte() % std::size (scales)];

        for (uint32_t i = 0; i < length; ++i)
        {
            state = state * 1664525u + 1013904223u;
            samples[i] = ((float) (state >> 8) / (float) (1u << 24) - 0.5f) * scale;
        }
    }

    // Remembers how the audio ports are connected. After a change to inPlace or to a connected
    // flag, connectAudio() must follow before the next run(), which uses them to choose the buffer
    // it checks.
    struct Session
    {
        const LV2_Descriptor* descriptor;
        LV2_Handle handle;
        int numChannels;
        bool inPlace = false;
        std::array<bool, 2> inputConnected { true, true }, outputConnected { true, true };

        void connectAudio()
        {
            auto& host = buffers();

            for (int c = 0; c < numChannels; ++c)
            {
                auto* input = host.inputs[(size_t) c].data();
                auto* output = inPlace ? input : host.outputs[(size_t) c].data();
                // Inputs come first, then outputs: in stereo, offsets 0 and 1 from the first audio
                // port are inputs and 2 and 3 outputs; in mono, 0 is the input and 1 the output.
                descriptor->connect_port (handle, (uint32_t) (vo3lv2::firstAudioPort + c), inputConnected[(size_t) c] ? input : nullptr);
                descriptor->connect_port (handle, (uint32_t) (vo3lv2::firstAudioPort + numChannels + c),
                                          outputConnected[(size_t) c] ? output : nullptr);
            }
        }

        void run (Bytes& bytes)
        {
            auto& host = buffers();
            const auto length = lengthFrom (bytes);

            // Refilled before every run, because an in-place run leaves its output in these same
            // buffers.
            for (int c = 0; c < numChannels; ++c)
                fill (host.inputs[(size_t) c], length, bytes);

            descriptor->run (handle, length);

            for (int c = 0; c < numChannels; ++c)
            {
                // With its output disconnected, a channel's buffer would only show samples from
                // earlier, so just the fully connected channels are checked.
                if (! inputConnected[(size_t) c] || ! outputConnected[(size_t) c])
                    continue;

                const auto& output = inPlace ? host.inputs[(size_t) c] : host.outputs[(size_t) c];

                for (uint32_t i = 0; i < length; ++i)
                    if (! std::isfinite (output[i]))
                    {
                        std::fprintf (stderr, "lv2 fuzzer: sample %u of channel %d is %g for finite input\n", i, c, (double) output[i]);
                        std::abort();
                    }
            }
        }
    };
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    buffers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Bytes bytes { data, size };
    // Bit 0 chooses mono, bit 1 in-place audio, bit 2 leaves control ports 1, 4, 7 and so on
    // unconnected, and bit 3 skips the first activate. A setup of 5 is thus mono, with buffers of
    // its own, gaps in the controls, and activated.
    const auto setup = bytes.byte();
    const auto* descriptor = lv2_descriptor (setup & 1u);
    const LV2_Feature* noFeatures[] { nullptr };
    auto handle = descriptor->instantiate (descriptor, rateFrom (bytes), "", noFeatures);

    // Refusing a rate is an accepted outcome, and leaves no instance to clean up.
    if (handle == nullptr)
        return 0;

    auto& host = buffers();
    Session session { descriptor, handle, (setup & 1u) != 0 ? 1 : 2 };
    session.inPlace = (setup & 2u) != 0;

    for (uint32_t port = 0; port < (uint32_t) vo3lv2::numControlPorts; ++port)
    {
        // Put back to the defaults because the array is shared: otherwise an input's result could
        // depend on the inputs run before it.
        host.controls[port] = vo3lv2::controlPorts[port].defaultValue;
        descriptor->connect_port (handle, port, (setup & 4u) != 0 && port % 3 == 1 ? nullptr : &host.controls[port]);
    }

    session.connectAudio();

    if ((setup & 8u) == 0)
        descriptor->activate (handle);

    // The cap bounds the time one input can take, at most 32 operations of up to 65,536 frames
    // each.
    for (int operations = 0; bytes.more() && operations < 32; ++operations)
    {
        switch (bytes.byte() % 8)
        {
            case 0:
                descriptor->activate (handle);
                break;

            case 1:
                descriptor->deactivate (handle);
                break;

            case 2:
            case 3:
                session.run (bytes);
                break;

            case 4:
                // The right side of an assignment is evaluated first, so the value's bytes precede
                // the port's byte in the input. The plug-in holds a pointer to the element, so no
                // reconnecting is needed.
                host.controls[bytes.byte() % (unsigned) vo3lv2::numControlPorts] = controlValueFrom (bytes);
                break;

            case 5:
            {
                // Any port index a host might pass, connected or not.
                const auto port = bytes.byte() % 24u;
                descriptor->connect_port (handle, port, (bytes.byte() & 1u) != 0 ? &host.controls[port] : nullptr);

                // An audio port was just given a single control value's address or null; a run
                // would need a whole block there.
                if (port >= (uint32_t) vo3lv2::firstAudioPort)
                    session.connectAudio();   // audio ports keep buffers of their own size

                break;
            }

            case 6:
            {
                // Bit 0 picks inputs or outputs and bit 1 the channel: 3 toggles the second
                // channel's input. In mono that second flag is kept but has no effect.
                const auto which = bytes.byte();
                auto& connected = (which & 1u) != 0 ? session.inputConnected : session.outputConnected;
                connected[(which >> 1) & 1u] = ! connected[(which >> 1) & 1u];
                session.connectAudio();
                break;
            }

            case 7:
                session.inPlace = ! session.inPlace;
                session.connectAudio();
                break;
        }
    }

    descriptor->cleanup (handle);
    return 0;
}
