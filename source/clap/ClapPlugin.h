// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "clap/ClapParameters.h"
#include "engine/HostBypassedPath.h"

#include <clap/ext/params.h>
#include <clap/id.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include <array>
#include <atomic>

/** The CLAP plug-ins, stereo and mono: the engine behind the host's bypass,
    its parameters as the host sets and modulates them, at the sample each
    change comes at, and the state the other formats save. */
namespace vo3clap
{
    /** One of the two plug-ins the factory makes. */
    struct Variant
    {
        clap_plugin_descriptor_t descriptor;
        int numChannels;
    };

    extern const Variant stereo, mono;

    class Plugin;
    class Window;

    /** clap.gui and clap.timer-support for the pedal's window; nothing in a
        build without it (ClapWindow.cpp, ClapWithoutWindow.cpp). */
    const void* windowExtension (const char* id) noexcept;

    /** Closes a plug-in's window, if it has one, and stops its timer. */
    void closeWindow (Plugin&) noexcept;

    class Plugin
    {
    public:
        Plugin (const clap_host_t& host, const Variant& variant);
        ~Plugin();

        /** The plug-in as the host holds it. */
        const clap_plugin_t* clap() const noexcept { return &plugin; }
        static Plugin& of (const clap_plugin_t* plugin) noexcept { return *static_cast<Plugin*> (plugin->plugin_data); }

        bool activate (double sampleRate) noexcept;
        void deactivate() noexcept { active = false; }
        void reset() noexcept { path.start (rate); }
        clap_process_status process (const clap_process_t&) noexcept;

        // clap.params
        bool info (uint32_t index, clap_param_info_t&) const noexcept;
        bool value (clap_id id, double& value) const noexcept;
        void flush (const clap_input_events_t*, const clap_output_events_t*) noexcept;

        // clap.state
        bool save (const clap_ostream_t&) const;
        bool load (const clap_istream_t&);

        // For the window, on the main thread: what a parameter holds, and a
        // move of the player's, which the host is told of (as a gesture's
        // begin and end around it, when the player holds a control).
        float held (int id) const noexcept { return values[(size_t) id].load (std::memory_order_relaxed); }
        void setFromWindow (int id, float value) noexcept;
        void gestureFromWindow (int id, bool begins) noexcept;

        const Variant& variant;
        const clap_host_t& host;
        Window* window = nullptr;        // while the host shows it
        clap_id windowTimer = CLAP_INVALID_ID;

    private:
        /** What the window did, for the host: filled on the main thread, emptied
            where the host takes events (process, flush), one at a time each. */
        struct Told
        {
            uint16_t type;
            clap_id id;
            double value;
        };

        void tell (const Told&) noexcept;
        void passOnTold (const clap_output_events_t*) noexcept;
        void take (const clap_event_header_t&) noexcept;
        void play (float* const* audio, int numChannels, uint32_t from, uint32_t to) noexcept;
        bool onMainThread() const noexcept;

        clap_plugin_t plugin;

        // Set on the main thread (a state loaded) and the audio thread (the
        // host's events): the parameters as set, without modulation.
        std::array<std::atomic<float>, numParameters> values;

        // The audio thread's own: each gain's and the level's modulation, and
        // the nine values the engine plays.
        std::array<float, vo3::numParameters> modulation {};
        std::array<float, vo3::numParameters> playing {};

        static constexpr size_t toldCapacity = 256;
        std::array<Told, toldCapacity> told {};
        std::atomic<size_t> toldWritten { 0 }, toldRead { 0 };

        vo3::HostBypassedPath path;
        double rate = 44100.0;
        bool active = false;
    };
}
