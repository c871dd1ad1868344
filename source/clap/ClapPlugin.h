// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "clap/ClapParameters.h"
#include "engine/HostBypassedPath.h"

#include <clap/ext/params.h>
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

    class Plugin
    {
    public:
        Plugin (const clap_host_t& host, const Variant& variant);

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
        void flush (const clap_input_events_t*) noexcept;

        // clap.state
        bool save (const clap_ostream_t&) const;
        bool load (const clap_istream_t&);

        const Variant& variant;

    private:
        void take (const clap_event_header_t&) noexcept;
        void play (float* const* audio, int numChannels, uint32_t from, uint32_t to) noexcept;
        bool onMainThread() const noexcept;

        const clap_host_t& host;
        clap_plugin_t plugin;

        // Set on the main thread (a state loaded) and the audio thread (the
        // host's events): the parameters as set, without modulation.
        std::array<std::atomic<float>, numParameters> values;

        // The audio thread's own: each gain's and the level's modulation, and
        // the nine values the engine plays.
        std::array<float, vo3::numParameters> modulation {};
        std::array<float, vo3::numParameters> playing {};

        vo3::HostBypassedPath path;
        double rate = 44100.0;
        bool active = false;
    };
}
