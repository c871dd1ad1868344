// SPDX-License-Identifier: GPL-3.0-or-later

/*  The CLAP plug-ins from their entry, driven by bytes as a careless or
    hostile host might. The first byte chooses what the rest is:

    - a state (even): handed to clap.state's load in pieces of any size; what
      it leaves must be the nine values within their ranges, and saving and
      loading that again must give the same bytes.
    - a session (odd): any rate, activate, blocks of 0 to 8,192 frames with
      events of every kind, at any sample and in any order, truncated, of
      other spaces, for any parameter ID, values from NaN to 1e300; the
      parameters flushed between blocks, the plug-in reset and reactivated.
      Nothing may crash, every value read back lies in its range, and for
      finite input every output sample is finite (once a block of any float
      at all has been played, the filters may hold values near the largest
      float until the stream starts again, as in the definition).
*/

#include "FuzzBytes.h"
#include "FuzzerEntryPoints.h"
#include "Identity.h"
#include "Parameters.h"

#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace
{
    constexpr uint32_t maximumBlock = 8192;

    const clap_host_t host { CLAP_VERSION_INIT, nullptr, "fuzzer", "", "", "1",
                             [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                             [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {} };

    [[noreturn]] void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }

    struct Plugin
    {
        explicit Plugin (bool mono)
        {
            static const bool started = clap_entry.init ("fuzzer");
            const auto* factory = started ? static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID)) : nullptr;
            plugin = factory != nullptr ? factory->create_plugin (factory, &host, mono ? VO3_CLAP_ID ".mono" : VO3_CLAP_ID) : nullptr;

            if (plugin == nullptr || ! plugin->init (plugin))
                fail ("the plug-in would not start");

            params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
            state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        }

        ~Plugin() { plugin->destroy (plugin); }

        void checkValues() const
        {
            for (uint32_t index = 0, count = params->count (plugin); index < count; ++index)
            {
                clap_param_info_t info {};
                double value = NAN;

                if (! params->get_info (plugin, index, &info) || ! params->get_value (plugin, info.id, &value))
                    fail ("a parameter without its information or value");

                if (! (value >= info.min_value && value <= info.max_value))
                    fail ("a parameter's value outside its range");
            }
        }

        std::string save() const
        {
            std::string bytes;
            clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                    {
                                        static_cast<std::string*> (s->ctx)->append (static_cast<const char*> (data), (size_t) size);
                                        return (int64_t) size;
                                    } };

            if (! state->save (plugin, &stream))
                fail ("no state saved");

            return bytes;
        }

        /** Hands over `bytes` in pieces of the sizes `pieces` gives. */
        void load (const uint8_t* data, size_t size, FuzzBytes& pieces)
        {
            struct Reader { const uint8_t* data; size_t size, at; FuzzBytes& pieces; } reader { data, size, 0, pieces };
            clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
                                    {
                                        auto& r = *static_cast<Reader*> (s->ctx);
                                        const auto piece = (size_t) (r.pieces.byte() % 64) * 97 + 1;
                                        const auto count = std::min ({ (size_t) wanted, piece, r.size - r.at });
                                        std::memcpy (buffer, r.data + r.at, count);
                                        r.at += count;
                                        return (int64_t) count;
                                    } };
            state->load (plugin, &stream);
        }

        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
    };

    void fuzzState (FuzzBytes& bytes)
    {
        Plugin plugin (bytes.byte() & 1);
        const auto* rest = bytes.data + bytes.position;
        const auto size = bytes.size - bytes.position;
        FuzzBytes pieces { rest, size };
        plugin.load (rest, size, pieces);
        plugin.checkValues();

        const auto saved = plugin.save();
        FuzzBytes again { rest, size };
        plugin.load (reinterpret_cast<const uint8_t*> (saved.data()), saved.size(), again);

        if (plugin.save() != saved)
            fail ("a state restored is not saved again byte for byte");
    }

    double valueFrom (FuzzBytes& bytes)
    {
        const double values[] = { NAN, HUGE_VAL, -HUGE_VAL, 1.0e300, -1.0e300, 0.0, -0.0, 1.0, 0.5, 15.0, -15.0, 7.777, 1.0e-310 };
        const auto pick = bytes.byte();
        return pick < std::size (values) ? values[pick] : (double) bytes.anyFloat();
    }

    /** Events in a buffer as a host lays them out; some cut short, some of other spaces. */
    struct Events
    {
        std::vector<std::vector<uint8_t>> events;
        clap_input_events_t list { this,
                                   [] (const clap_input_events_t* l) { return (uint32_t) static_cast<Events*> (l->ctx)->events.size(); },
                                   [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
                                   {
                                       auto& all = static_cast<Events*> (l->ctx)->events;
                                       return index < all.size() ? reinterpret_cast<const clap_event_header_t*> (all[index].data()) : nullptr;
                                   } };

        Events (FuzzBytes& bytes, uint32_t frames)
        {
            for (auto count = bytes.byte() % 24; count > 0 && bytes.more(); --count)
            {
                clap_event_param_value_t event {};   // as large as a modulation
                const auto kind = bytes.byte();
                event.header.type = (uint16_t) (kind % 6);
                event.header.space_id = kind % 17 == 0 ? (uint16_t) 7 : CLAP_CORE_EVENT_SPACE_ID;
                event.header.time = kind % 5 == 0 ? bytes.word() : (frames > 0 ? bytes.word() % frames : 0);
                event.header.size = kind % 19 == 0 ? (uint32_t) sizeof (clap_event_header_t) : (uint32_t) sizeof (event);
                event.param_id = bytes.byte() % 13 == 12 ? bytes.word() | (bytes.word() << 16) : bytes.byte() % (vo3::numParameters + 2);
                event.note_id = -1;
                event.value = valueFrom (bytes);

                std::vector<uint8_t> stored (std::max (sizeof (event), (size_t) 64));
                std::memcpy (stored.data(), &event, sizeof (event));
                events.push_back (std::move (stored));
            }
        }
    };

    void fuzzSession (FuzzBytes& bytes)
    {
        const auto mono = (bytes.byte() & 1) != 0;
        Plugin plugin (mono);
        const auto channels = mono ? 1u : 2u;
        std::vector<std::vector<float>> audio (channels, std::vector<float> (maximumBlock));
        const double rates[] = { 48000.0, 44100.0, 0.0, -1.0, NAN, 1.0e9, 8000.0, 384000.0, 1.0 };
        bool active = false;
        bool sane = true;   // no block of any float at all since the stream started

        for (int step = 0; step < 64 && bytes.more(); ++step)
        {
            const auto what = bytes.byte() % 8;

            if (what == 0 || ! active)
            {
                if (active)
                    plugin.plugin->deactivate (plugin.plugin);

                active = plugin.plugin->activate (plugin.plugin, rates[bytes.byte() % std::size (rates)], 1, maximumBlock);
                sane = true;
                continue;
            }

            if (what == 1)
            {
                plugin.plugin->reset (plugin.plugin);
                sane = true;
                continue;
            }

            const auto frames = bytes.word() % (maximumBlock + 1);
            Events events (bytes, frames);

            if (what == 2)
            {
                plugin.params->flush (plugin.plugin, &events.list, nullptr);
                continue;
            }

            const auto finite = bytes.byte() % 4 != 0;

            for (auto& channel : audio)
                for (uint32_t i = 0; i < frames; ++i)
                    channel[i] = finite ? (float) (bytes.byte() % 256) / 128.0f - 1.0f : bytes.anyFloat();

            float* pointers[2] = { audio[0].data(), channels > 1 ? audio[1].data() : nullptr };
            clap_audio_buffer_t buffer { pointers, nullptr, channels, 0, 0 };
            clap_process_t block {};
            block.steady_time = -1;
            block.frames_count = frames;
            block.audio_inputs = &buffer;
            block.audio_outputs = &buffer;
            block.audio_inputs_count = block.audio_outputs_count = what == 3 ? 0u : 1u;
            block.in_events = what == 4 ? nullptr : &events.list;

            plugin.plugin->start_processing (plugin.plugin);
            plugin.plugin->process (plugin.plugin, &block);
            plugin.plugin->stop_processing (plugin.plugin);

            sane = sane && (finite || what == 3);

            if (sane && what != 3)
                for (const auto& channel : audio)
                    for (uint32_t i = 0; i < frames; ++i)
                        if (! std::isfinite (channel[i]))
                            fail ("finite input made an output sample that is not finite");
        }

        plugin.checkValues();

        if (active)
            plugin.plugin->deactivate (plugin.plugin);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzBytes bytes { data, size };

    if ((bytes.byte() & 1) == 0)
        fuzzState (bytes);
    else
        fuzzSession (bytes);

    return 0;
}
