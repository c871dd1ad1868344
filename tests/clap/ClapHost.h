// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/gui.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#ifdef _WIN32
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

/** A CLAP host of the tests' own, on the CLAP headers alone: it loads a .clap
    file as a DAW does (the entry, the factory, a plug-in made for a host),
    hands it blocks with events at chosen samples, streams its state and
    shows its window. It answers the plug-in's questions as a host does:
    which thread is the main one; timers, which run when the host's loop
    does (runTimers); and it notes what the plug-in tells it (events out,
    requests to read the values again or to be flushed). */
namespace clapHost
{
    /** A loaded .clap file and its factory; empty, with `error` saying why, when it would not load. */
    struct Library
    {
        // Each early return leaves `factory` null, so descriptors() gives an empty list and an
        // Instance makes no plug-in. A handle that did open is kept even when the entry fails, for
        // the destructor to close.
        explicit Library (const std::string& path)
        {
           #ifdef _WIN32
            handle = LoadLibraryA (path.c_str());

            if (handle == nullptr)
            {
                error = "LoadLibrary failed with error " + std::to_string (GetLastError());
                return;
            }

            entry = reinterpret_cast<const clap_plugin_entry_t*> (GetProcAddress (static_cast<HMODULE> (handle), "clap_entry"));
           #else
            // RTLD_NOW resolves the functions the file needs at once, so a missing one fails here
            // with a message and not in the middle of a test. RTLD_LOCAL keeps its symbols out of
            // the lookups of libraries loaded later.
            handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
            {
                error = dlerror();
                return;
            }

            entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
           #endif

            // init has to succeed before anything else is asked of the entry. Setting `entry` to
            // null on failure also keeps the destructor from calling deinit on an entry that never
            // started.
            if (entry == nullptr || ! entry->init (path.c_str()))
            {
                error = "no clap_entry, or it would not start";
                entry = nullptr;
                return;
            }

            factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        }

        // deinit is code inside the loaded file, so it has to run before the file is unloaded. An
        // Instance calls into that code too, so it must be destroyed before its Library.
        ~Library()
        {
            if (entry != nullptr)
                entry->deinit();

           #ifdef _WIN32
            if (handle != nullptr)
                FreeLibrary (static_cast<HMODULE> (handle));
           #else
            if (handle != nullptr)
                dlclose (handle);
           #endif
        }

        // A copy would share the handle, and the two destructors would call deinit and unload the
        // file twice.
        Library (const Library&) = delete;
        Library& operator= (const Library&) = delete;

        // The descriptors belong to the plug-in file, so the pointers are good only while this
        // Library lives.
        std::vector<const clap_plugin_descriptor_t*> descriptors() const
        {
            std::vector<const clap_plugin_descriptor_t*> found;

            for (uint32_t i = 0, count = factory != nullptr ? factory->get_plugin_count (factory) : 0; i < count; ++i)
                found.push_back (factory->get_plugin_descriptor (factory, i));

            return found;
        }

        void* handle = nullptr;
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;
        std::string error;
    };

    /** Events for one block, in time order as a host gives them. */
    class Events
    {
    public:
        // A value event sets the parameter itself, a modulation event an offset from it. The two
        // CLAP structs differ in the name of their amount field, so a pointer to member tells the
        // shared add() which one to fill.
        void value (uint32_t time, clap_id id, double value) { add<clap_event_param_value_t, &clap_event_param_value_t::value> (time, CLAP_EVENT_PARAM_VALUE, id, value); }
        void modulation (uint32_t time, clap_id id, double amount) { add<clap_event_param_mod_t, &clap_event_param_mod_t::amount> (time, CLAP_EVENT_PARAM_MOD, id, amount); }

        void clear() { storage.clear(); }

        // Presents `storage` through CLAP's C callbacks. The lambdas capture nothing, so they
        // convert to plain function pointers and find this object through `ctx`. That is set again
        // on each call, so a copied Events points to itself and not to its source. The result lies
        // inside this object and must not outlive it. Nothing is allocated, which process() relies
        // on.
        const clap_input_events_t* list() const
        {
            list_.ctx = const_cast<Events*> (this);
            list_.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const Events*> (l->ctx)->storage.size(); };
            list_.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
            {
                const auto& all = static_cast<const Events*> (l->ctx)->storage;
                // An index past the end answers null, as CLAP expects of an event list.
                return index < all.size() ? reinterpret_cast<const clap_event_header_t*> (all[index].data()) : nullptr;
            };
            return &list_;
        }

    private:
        /** A parameter's event for every note, port, channel and key. */
        template <typename Event, double Event::* field>
        void add (uint32_t time, uint16_t type, clap_id id, double amount)
        {
            // Zeroed first, so the cookie is null and the plug-in has to find the parameter by its
            // ID.
            Event event {};
            event.header = { (uint32_t) sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
            event.param_id = id;
            // In CLAP, -1 is the wildcard in each of these four fields.
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.*field = amount;
            add (&event, sizeof (event));
        }

        void add (const void* event, size_t size)
        {
            // Stored as 64-bit words so that the doubles and pointers in the event are aligned
            // when it is read back through a cast. The size is rounded up: 20 bytes take (20 + 7)
            // / 8 = 3 words.
            std::vector<uint64_t> words ((size + 7) / 8);
            std::memcpy (words.data(), event, size);
            const auto time = static_cast<const clap_event_header_t*> (event)->time;
            // Looks for the first event that is strictly later, so events at the same time keep
            // the order they were added in. With 0, 64 and 64 stored, a new 32 goes in after the 0
            // and a new 64 goes to the end.
            const auto at = std::find_if (storage.begin(), storage.end(), [time] (const auto& other)
                                          { return reinterpret_cast<const clap_event_header_t*> (other.data())->time > time; });
            storage.insert (at, std::move (words));
        }

        std::vector<std::vector<uint64_t>> storage;
        // Mutable because list() is const, yet fills this in and hands out its address.
        mutable clap_input_events_t list_ {};
    };

    /** An event the plug-in sent the host. */
    struct Told
    {
        uint16_t type;
        clap_id id;
        // Stays 0 for the start or end of a gesture, which carries no value.
        double value;
    };

    /** One plug-in, made and started as a host does. */
    class Instance
    {
    public:
        // Follows CLAP's order: create, init, then ask for extensions. The host struct is
        // completed first because the plug-in is handed its address and may call back during init.
        // When init fails, `plugin` stays set so that it is still destroyed, while `params` stays
        // null and ready() answers false.
        Instance (const Library& library, const char* id)
        {
            host.host_data = this;
            // The pointers returned here lead to members of this Instance, so they hold for as
            // long as it does. An extension other than these three gets null, CLAP's answer for
            // one the host lacks.
            host.get_extension = [] (const clap_host_t* h, const char* extension) -> const void*
            {
                auto& self = *static_cast<Instance*> (h->host_data);

                if (std::strcmp (extension, CLAP_EXT_THREAD_CHECK) == 0)
                    return &self.threadCheck;

                // Read each time the plug-in asks. If it asks during init, it sees the default,
                // since a test can change the flag only after construction.
                if (std::strcmp (extension, CLAP_EXT_TIMER_SUPPORT) == 0)
                    return self.offersTimers ? &self.hostTimers : nullptr;

                return std::strcmp (extension, CLAP_EXT_PARAMS) == 0 ? &self.hostParams : nullptr;
            };

            if (library.factory != nullptr)
                plugin = library.factory->create_plugin (library.factory, &host, id);

            if (plugin != nullptr && plugin->init (plugin))
            {
                // Each of these is null when the plug-in does not offer the extension.
                params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
                state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
                ports = static_cast<const clap_plugin_audio_ports_t*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
                gui = static_cast<const clap_plugin_gui_t*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
                pluginTimers = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
            }
        }

        // CLAP wants processing stopped before deactivation, and deactivation before destruction.
        // The two flags record how far start() got, so only the steps that succeeded are undone.
        ~Instance()
        {
            if (plugin != nullptr)
            {
                if (processing)
                    plugin->stop_processing (plugin);

                if (active)
                    plugin->deactivate (plugin);

                plugin->destroy (plugin);
            }
        }

        // The plug-in holds the address of `host`, and `host_data` points back here, so an
        // Instance has to stay where it was made.
        Instance (const Instance&) = delete;
        Instance& operator= (const Instance&) = delete;

        // To be checked before start(), flush() or value(), which use these pointers without a
        // test. It says nothing of `state`, `gui` or the other extensions.
        bool ready() const { return plugin != nullptr && params != nullptr; }

        // Blocks may be from 1 to `maximumBlock` frames long. If activation works but
        // start_processing fails, this returns false with `active` still true, so the destructor
        // deactivates the plug-in.
        bool start (double rate, uint32_t maximumBlock = 4096)
        {
            active = plugin->activate (plugin, rate, 1, maximumBlock);
            processing = active && plugin->start_processing (plugin);
            return processing;
        }

        /** One block in place over `audio` (one buffer per channel), with these events. */
        clap_process_status process (std::vector<std::vector<float>>& audio, uint32_t frames, const Events& events)
        {
            // Nothing allocated here: the realtime tests watch this thread.
            std::array<float*, 8> channels {};
            // Channels beyond the eighth are not passed on, because the pointer array has a fixed
            // size.
            const auto count = std::min (audio.size(), channels.size());

            // Each channel must hold at least `frames` samples; the plug-in sees only the bare
            // pointers.
            for (size_t c = 0; c < count; ++c)
                channels[c] = audio[c].data();

            // The null is the place for 64-bit samples: this host offers 32-bit ones only. The
            // zeros state no latency and mark no channel as constant.
            clap_audio_buffer_t input { channels.data(), nullptr, (uint32_t) count, 0, 0 };
            // The copy shares the channel pointers, so the plug-in writes over its own input. It
            // is still a separate struct, so flags set on the output leave the input's alone.
            clap_audio_buffer_t output = input;
            const auto out = outEvents();

            // What is not set below stays zero, including the transport, whose null tells the
            // plug-in that there is no timeline.
            clap_process_t block {};
            // -1 is CLAP's way of saying that no steady sample clock is available.
            block.steady_time = -1;
            block.frames_count = frames;
            block.audio_inputs = &input;
            block.audio_outputs = &output;
            block.audio_inputs_count = block.audio_outputs_count = 1;
            block.in_events = events.list();
            block.out_events = &out;
            return plugin->process (plugin, &block);
        }

        /** The parameters flushed, with these events, as a host does while no audio runs. */
        void flush (const Events& events = {})
        {
            // Kept in a local because the plug-in gets its address and calls through it during the
            // flush. What it sends ends up in `told`, as with process().
            const auto out = outEvents();
            params->flush (plugin, events.list(), &out);
        }

        /** The host's loop going round once: every timer the plug-in holds. */
        void runTimers()
        {
            // Each timer fires once per call, whatever period it asked for, so a test decides when
            // time passes.
            for (const auto id : timers)
                if (pluginTimers != nullptr)
                    pluginTimers->on_timer (plugin, id);
        }

        double value (clap_id id) const
        {
            // Returned unchanged if the plug-in does not write a value, so an unknown ID shows up
            // as -1000 and not as a believable 0.
            double value = -1000.0;
            params->get_value (plugin, id, &value);
            return value;
        }

        /** The state as the plug-in saves it; `saved` says whether it said it did. */
        std::string save (bool* saved = nullptr) const
        {
            // The stream's callback appends to this string through `ctx` and always reports the
            // full size as written, so the plug-in never meets a short write here. The bytes are
            // returned even when the save reports failure. `state` must not be null.
            std::string bytes;
            clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                    {
                                        static_cast<std::string*> (s->ctx)->append (static_cast<const char*> (data), (size_t) size);
                                        return (int64_t) size;
                                    } };
            const auto done = state->save (plugin, &stream);

            if (saved != nullptr)
                *saved = done;

            return bytes;
        }

        /** Hands the plug-in these bytes as a stream, `pieces` bytes at a time at most. */
        bool load (const std::string& bytes, size_t pieces = 7)
        {
            struct Reader { const std::string& bytes; size_t at; size_t pieces; } reader { bytes, 0, pieces };
            clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* data, uint64_t size) -> int64_t
                                    {
                                        auto& r = *static_cast<Reader*> (s->ctx);
                                        // Gives the least of what was asked for, the piece size
                                        // and what is left. With 16 bytes and pieces of 7, large
                                        // requests get 7, 7, 2 and then 0, which marks the end of
                                        // the stream. A plug-in that reads only once would
                                        // therefore miss most of its state.
                                        const auto count = std::min ({ (size_t) size, r.pieces, r.bytes.size() - r.at });
                                        std::memcpy (data, r.bytes.data() + r.at, count);
                                        r.at += count;
                                        return (int64_t) count;
                                    } };
            return state->load (plugin, &stream);
        }

        // get_extension is null until the constructor sets it. The last three callbacks, for a
        // restart, for processing and for a call on the main thread, do nothing, so such requests
        // leave no trace.
        clap_host_t host { CLAP_VERSION_INIT, nullptr, "vo3 tests", "Dezovod Vovuda", "", "1", nullptr,
                           [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {} };
        // Owned by this object and released with destroy, not delete. The extension pointers below
        // belong to the plug-in and are not freed here.
        const clap_plugin_t* plugin = nullptr;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
        const clap_plugin_audio_ports_t* ports = nullptr;
        const clap_plugin_gui_t* gui = nullptr;
        const clap_plugin_timer_support_t* pluginTimers = nullptr;

        bool onMainThread = true;   // what the host answers when asked
        bool offersTimers = true;
        int rescans = 0;            // the plug-in's requests to read the values again
        int flushRequests = 0;
        std::vector<clap_id> timers;   // those the plug-in holds now
        // Never goes down, so it counts the registrations so far and also supplies fresh IDs.
        int timersRegistered = 0;
        // Collects across process() and flush() until a test clears it.
        std::vector<Told> told;

    private:
        // Two opposite answers from one flag, whatever thread is really running. A test that plays
        // the audio thread has to set `onMainThread` to false first.
        clap_host_thread_check_t threadCheck {
            [] (const clap_host_t* h) { return static_cast<Instance*> (h->host_data)->onMainThread; },
            [] (const clap_host_t* h) { return ! static_cast<Instance*> (h->host_data)->onMainThread; },
        };
        // A rescan counts whatever its flags are, and a request to clear is ignored. A flush
        // request is only counted; the test has to call flush() itself.
        clap_host_params_t hostParams {
            [] (const clap_host_t* h, clap_param_rescan_flags) { ++static_cast<Instance*> (h->host_data)->rescans; },
            [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
            [] (const clap_host_t* h) { ++static_cast<Instance*> (h->host_data)->flushRequests; },
        };
        clap_host_timer_support_t hostTimers {
            [] (const clap_host_t* h, uint32_t, clap_id* id)
            {
                // The period is dropped, since runTimers() sets the pace. IDs start at 1 and are
                // not reused after a timer is removed, so a stale ID cannot match a newer timer.
                auto& self = *static_cast<Instance*> (h->host_data);
                *id = (clap_id) ++self.timersRegistered;
                self.timers.push_back (*id);
                return true;
            },
            [] (const clap_host_t* h, clap_id id)
            {
                auto& all = static_cast<Instance*> (h->host_data)->timers;
                const auto found = std::find (all.begin(), all.end(), id);

                // An ID that is not held, such as one already removed, is refused and leaves the
                // list as it was.
                if (found == all.end())
                    return false;

                all.erase (found);
                return true;
            },
        };

        // Builds the sink for one call, with `ctx` leading back to this Instance. It is returned
        // by value, so the caller must keep it alive until the plug-in returns.
        clap_output_events_t outEvents()
        {
            return { this, [] (const clap_output_events_t* list, const clap_event_header_t* event)
                     {
                         auto& self = *static_cast<Instance*> (list->ctx);

                         // The header's type is checked before the cast, because it alone tells
                         // which struct follows. The fields are copied out, as the event is the
                         // plug-in's own and need not outlast this call.
                         if (event->type == CLAP_EVENT_PARAM_VALUE)
                         {
                             const auto* value = reinterpret_cast<const clap_event_param_value_t*> (event);
                             self.told.push_back ({ event->type, value->param_id, value->value });
                         }
                         else if (event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
                             self.told.push_back ({ event->type, reinterpret_cast<const clap_event_param_gesture_t*> (event)->param_id, 0.0 });

                         // Event types not noted above are accepted as well, so the plug-in never
                         // sees a full queue.
                         return true;
                     } };
        }
        // Set by start() and read by the destructor.
        bool active = false, processing = false;
    };
}
