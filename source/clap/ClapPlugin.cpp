// SPDX-License-Identifier: GPL-3.0-or-later

/*  The CLAP plug-ins over the same engine every format runs. A host's value
    reaches a parameter exactly as a VST3 host's does (on the grid, within the
    range), so the formats sound the same to the bit; a host's modulation
    offsets a gain or the level and glides like any change. Events are taken
    at their sample: the block is cut there, and each stretch plays with the
    values that stand at its start.

    On the audio thread nothing is allocated, locked or logged. The state is
    the block the VST3 saves, read by the one strict reader.
*/

#include "clap/ClapPlugin.h"
#include "Identity.h"
#include "engine/ParameterValues.h"
#include "state/ParameterState.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/thread-check.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace vo3clap
{
    namespace
    {
        /** CLAP's own events; any other space's are not for us. */
        bool isCoreEvent (const clap_event_header_t& header)
        {
            return header.space_id == CLAP_CORE_EVENT_SPACE_ID;
        }

        /** A state from outside is read whole but never beyond what a state of ours could be. */
        constexpr size_t largestState = 1 << 20;
    }

    //==============================================================================
    Plugin::Plugin (const clap_host_t& hostToServe, const Variant& variantToBe) : variant (variantToBe), host (hostToServe)
    {
        // The host's bypass has no entry in vo3::parameters, as its ID is one past the table's
        // end, so it gets its default, off, here.
        for (int id = 0; id < numParameters; ++id)
            values[(size_t) id] = id == hostBypassId ? 0.0f : vo3::parameters[(size_t) id].defaultValue;

        playing = vo3::defaultParameters();

        plugin.desc = &variant.descriptor;
        // of() finds the object again through this pointer, and every callback that works on an
        // instance goes through of().
        plugin.plugin_data = this;
        plugin.init = [] (const clap_plugin_t*) { return true; };
        // Ends the object's life: it frees the memory that holds the clap_plugin_t itself, so the
        // host's pointer is dead afterwards.
        plugin.destroy = [] (const clap_plugin_t* p) { delete &of (p); };
        plugin.activate = [] (const clap_plugin_t* p, double sampleRate, uint32_t, uint32_t) { return of (p).activate (sampleRate); };
        plugin.deactivate = [] (const clap_plugin_t* p) { of (p).deactivate(); };
        plugin.start_processing = [] (const clap_plugin_t*) { return true; };
        plugin.stop_processing = [] (const clap_plugin_t*) {};
        plugin.reset = [] (const clap_plugin_t* p) { of (p).reset(); };
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) { return of (p).process (*process); };
        plugin.on_main_thread = [] (const clap_plugin_t*) {};
        // The tables below are static, so both variants and all instances share them and a pointer
        // handed to the host stays good. An instance is told apart only by the clap_plugin_t
        // passed to each call.
        plugin.get_extension = [] (const clap_plugin_t*, const char* extension) -> const void*
        {
            static const clap_plugin_params_t params {
                [] (const clap_plugin_t*) { return (uint32_t) numParameters; },
                [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return info != nullptr && of (p).info (index, *info); },
                [] (const clap_plugin_t* p, clap_id id, double* value) { return value != nullptr && of (p).value (id, *value); },
                [] (const clap_plugin_t*, clap_id id, double value, char* display, uint32_t size)
                {
                    // clap_id is unsigned, so this one comparison also turns away CLAP_INVALID_ID
                    // before it could index a table.
                    if (id >= (clap_id) numParameters || display == nullptr || size == 0)
                        return false;

                    const auto text = textOf ((int) id, value);
                    // Cuts the text to leave room for the terminator. With size 5, "-4.50 dB"
                    // copies 4 characters and the host reads "-4.5".
                    const auto length = std::min ((size_t) size - 1, text.size());
                    std::memcpy (display, text.data(), length);
                    display[length] = '\0';
                    return true;
                },
                [] (const clap_plugin_t*, clap_id id, const char* display, double* value)
                {
                    if (id >= (clap_id) numParameters || display == nullptr || value == nullptr)
                        return false;

                    // When the text says no value, the host's number is written back unchanged and
                    // the call answers false.
                    const auto parsed = valueOf ((int) id, display);
                    *value = parsed.value_or (*value);
                    return parsed.has_value();
                },
                [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { of (p).flush (in, out); },
            };
            static const clap_plugin_state_t state {
                [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return stream != nullptr && of (p).save (*stream); },
                [] (const clap_plugin_t* p, const clap_istream_t* stream) { return stream != nullptr && of (p).load (*stream); },
            };
            static const clap_plugin_audio_ports_t audioPorts {
                [] (const clap_plugin_t*, bool) { return (uint32_t) 1; },
                [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
                {
                    // There is one port in each direction, so 0 is the only index that exists.
                    if (index != 0 || info == nullptr)
                        return false;

                    const auto channels = of (p).variant.numChannels;
                    *info = {};
                    // Input is port 0 and output port 1, and in_place_pair below names the
                    // opposite one. That lets a host pass the same buffer for both, a case
                    // process() meets by leaving out the copy.
                    info->id = isInput ? 0 : 1;
                    std::snprintf (info->name, sizeof (info->name), "%s", isInput ? "Input" : "Output");
                    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
                    info->channel_count = (uint32_t) channels;
                    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
                    info->in_place_pair = isInput ? 1 : 0;
                    return true;
                },
            };
            static const clap_plugin_latency_t latency { [] (const clap_plugin_t*) { return (uint32_t) 0; } };

            // A string_view must not be built from a null pointer, so this comes first.
            if (extension == nullptr)
                return nullptr;

            // Names are compared by their characters, since the host's string is not the same
            // pointer as ours. Any name not listed here is left to the window's extensions.
            const std::string_view wanted (extension);
            return wanted == CLAP_EXT_PARAMS ? (const void*) &params
                 : wanted == CLAP_EXT_STATE ? (const void*) &state
                 : wanted == CLAP_EXT_AUDIO_PORTS ? (const void*) &audioPorts
                 : wanted == CLAP_EXT_LATENCY ? (const void*) &latency
                 : windowExtension (extension);
        };
    }

    Plugin::~Plugin()
    {
        closeWindow (*this);   // a host should have closed it first
    }

    //==============================================================================
    bool Plugin::activate (double sampleRate) noexcept
    {
        // Written as a negated range so that NaN, which fails every comparison, is refused along
        // with zero, negative and too high rates.
        if (! (sampleRate > 0.0 && sampleRate <= vo3::maximumSampleRate))
            return false;   // no rate at all, or one the equaliser is not sound at

        // Kept because reset() starts the path again at this rate without being given one.
        rate = sampleRate;
        path.start (rate);
        active = true;
        return true;
    }

    // Copies the input into the output buffers first, then works in place on the output alone.
    // Events and audio take turns in the loop, and what the window did goes to the host last.
    clap_process_status Plugin::process (const clap_process_t& block) noexcept
    {
        const auto frames = block.frames_count;
        const auto* input = block.audio_inputs_count > 0 ? &block.audio_inputs[0] : nullptr;
        const auto* output = block.audio_outputs_count > 0 ? &block.audio_outputs[0] : nullptr;
        // Stays 0 when there is no usable output. The event loop below still runs then, so
        // parameter changes are not lost; only play() has nothing to do.
        int numChannels = 0;
        float* audio[2] {};

        if (output != nullptr && output->data32 != nullptr)
        {
            // Never more channels than the variant has, which also keeps within the two entries of
            // audio.
            numChannels = (int) std::min ((uint32_t) variant.numChannels, output->channel_count);

            for (int c = 0; c < numChannels; ++c)
            {
                audio[c] = output->data32[c];
                // An input channel the host does not give is null here and plays as silence. One
                // that is already the output buffer needs no copy, and memmove allows for buffers
                // that partly overlap.
                const float* source = input != nullptr && input->data32 != nullptr && (uint32_t) c < input->channel_count
                                        ? input->data32[c] : nullptr;

                // Lowering the count ends the loop and keeps only the channels before the missing
                // one: a null second channel leaves 1, a null first leaves 0.
                if (audio[c] == nullptr)
                    numChannels = c;
                else if (source == nullptr)
                    std::fill (audio[c], audio[c] + frames, 0.0f);
                else if (source != audio[c])
                    std::memmove (audio[c], source, sizeof (float) * frames);
            }
        }

        // The block cut at each event's sample; events come in time order.
        const auto* events = block.in_events;
        const auto numEvents = events != nullptr ? events->size (events) : 0;
        // done is the first sample not yet played and next the first event not yet taken; both
        // only move forward.
        uint32_t done = 0, next = 0;

        // With 64 frames and events at 0, 20 and 20, the first turn takes one event and plays 0 to
        // 20, the second takes the other two and plays 20 to 64.
        while (done < frames)
        {
            for (; next < numEvents; ++next)
            {
                const auto* header = events->get (events, next);

                // Stops at the first event still to come. One timed at or before done is taken
                // now, even if it arrives out of order, and a null header is passed over.
                if (header != nullptr && header->time > done)
                    break;

                if (header != nullptr)
                    take (*header);
            }

            auto until = frames;

            // The event that stopped the loop above lies later than done, so until is past done
            // and each turn makes progress. An event timed beyond the block is held to frames and
            // taken after the loop.
            if (next < numEvents)
                if (const auto* header = events->get (events, next); header != nullptr)
                    until = std::min (frames, header->time);

            play (audio, numChannels, done, until);
            done = until;
        }

        // Takes what is timed at or after the last frame, and everything when the block has no
        // frames, so the next block starts from these values.
        for (; next < numEvents; ++next)
            if (const auto* header = events->get (events, next))
                take (*header);

        passOnTold (block.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    void Plugin::play (float* const* audio, int numChannels, uint32_t from, uint32_t to) noexcept
    {
        // The channel check also guards audio[0] below, which is null when there is no output.
        // Before activate() the path has no rate to run at, so the buffers keep the copied input.
        if (to <= from || numChannels == 0 || ! active)
            return;

        // A modulation offsets the value the parameter holds, and the sum is
        // taken as a host's value is: on the grid, within the range.
        for (int index = 0; index < vo3::numParameters; ++index)
        {
            // The set value is only read here and the sum goes to playing, so value() and save()
            // never see modulation. A gain set to 4 with an offset of -1.5 plays 2.5, and returns
            // to 4 once the offset is 0.
            const auto set = values[(size_t) index].load (std::memory_order_relaxed);
            auto& value = playing[(size_t) index];
            value = vo3::parameters[(size_t) index].isSwitch ? set : vo3::GainRange::fromPlainValue (set + modulation[(size_t) index], value);
        }

        // The switch is inverted: host bypass on means not enabled. The path is run in both cases
        // and told which one applies.
        const auto enabled = ! vo3::Switch::isOn (values[hostBypassId].load (std::memory_order_relaxed));
        // Pointers moved to the stretch's first sample; the second stays null for one channel.
        float* stretch[2] = { audio[0] + from, numChannels > 1 ? audio[1] + from : nullptr };
        path.run (stretch, numChannels, (int) (to - from), playing.data(), enabled);
    }

    void Plugin::take (const clap_event_header_t& header) noexcept
    {
        // Type numbers have a meaning only within their space, so this must be settled before the
        // type is looked at.
        if (! isCoreEvent (header))
            return;

        // The size is checked before the cast, as a shorter event would be read past its end.
        // Events of other types are ignored.
        if (header.type == CLAP_EVENT_PARAM_VALUE && header.size >= sizeof (clap_event_param_value_t))
        {
            const auto& event = reinterpret_cast<const clap_event_param_value_t&> (header);

            // Held as the parameter holds it, on the grid and within the range.
            if (event.param_id < (clap_id) numParameters)
            {
                auto& held = values[event.param_id];
                // Limits the double before it is narrowed, because converting one beyond float's
                // range is undefined: 1e300 becomes 1e30, which the parameter's own range then
                // deals with.
                const auto value = (float) std::clamp (event.value, -1.0e30, 1.0e30);   // NaN stays NaN
                const auto current = held.load (std::memory_order_relaxed);
                held.store (isSwitch ((int) event.param_id) ? vo3::Switch::fromValue (value, current)
                                                            : vo3::GainRange::fromPlainValue (value, current),
                            std::memory_order_relaxed);
            }
        }
        else if (header.type == CLAP_EVENT_PARAM_MOD && header.size >= sizeof (clap_event_param_mod_t))
        {
            const auto& event = reinterpret_cast<const clap_event_param_mod_t&> (header);

            // The bound is the table's count, not the one with the host's bypass, because
            // modulation has no slot for that. An amount replaces the one before it and does not
            // add up: 2 followed by 0.5 leaves 0.5.
            if (event.param_id < (clap_id) vo3::numParameters && ! vo3::parameters[event.param_id].isSwitch && std::isfinite (event.amount))
                modulation[event.param_id] = (float) std::clamp (event.amount, -1.0e6, 1.0e6);
        }
    }

    void Plugin::flush (const clap_input_events_t* events, const clap_output_events_t* out) noexcept
    {
        // There is no audio here to cut, so event times are ignored and the changes apply in list
        // order.
        if (events != nullptr)
            for (uint32_t i = 0, count = events->size (events); i < count; ++i)
                if (const auto* header = events->get (events, i))
                    take (*header);

        passOnTold (out);
    }

    //==============================================================================
    void Plugin::setFromWindow (int id, float value) noexcept
    {
        // id is signed here, unlike a clap_id, so both ends need a check.
        if (id < 0 || id >= numParameters)
            return;

        auto& held = values[(size_t) id];
        const auto current = held.load (std::memory_order_relaxed);
        held.store (isSwitch (id) ? vo3::Switch::fromValue (value, current) : vo3::GainRange::fromPlainValue (value, current),
                    std::memory_order_relaxed);
        // Reads the value back after the store, so the host is told what the parameter really
        // holds and not the raw position of the control.
        tell ({ CLAP_EVENT_PARAM_VALUE, (clap_id) id, (double) held.load (std::memory_order_relaxed) });
    }

    void Plugin::gestureFromWindow (int id, bool begins) noexcept
    {
        // A gesture carries no value; the 0.0 only fills the field, and passOnTold() does not send
        // it.
        if (id >= 0 && id < numParameters)
            tell ({ (uint16_t) (begins ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END), (clap_id) id, 0.0 });
    }

    void Plugin::tell (const Told& what) noexcept
    {
        // The writing end of a ring with one writer and one reader. Only this method moves
        // toldWritten, so its own index can be read relaxed, while the reader's needs acquire to
        // know that a slot has been given up.
        const auto written = toldWritten.load (std::memory_order_relaxed);

        // The indices count up without being wrapped, and their difference is the number of unread
        // entries. With 300 written and 44 read, all 256 slots are taken and the new entry is
        // dropped; the parameter itself has already been set by then.
        if (written - toldRead.load (std::memory_order_acquire) < toldCapacity)
        {
            told[written % toldCapacity] = what;
            // Release makes the entry visible before the new count; stored the other way round,
            // the reader could pick up a half-written slot.
            toldWritten.store (written + 1, std::memory_order_release);
        }

        // The host calls flush, or takes them with the next block.
        if (host.get_extension != nullptr)
            if (const auto* params = static_cast<const clap_host_params_t*> (host.get_extension (&host, CLAP_EXT_PARAMS)))
                if (params->request_flush != nullptr)
                    params->request_flush (&host);
    }

    void Plugin::passOnTold (const clap_output_events_t* out) noexcept
    {
        // Read once, so entries added during the loop wait for the next call and the loop has a
        // fixed end.
        const auto written = toldWritten.load (std::memory_order_acquire);

        for (auto read = toldRead.load (std::memory_order_relaxed); read != written; ++read)
        {
            const auto& what = told[read % toldCapacity];

            // Without a list to push to, the entries are still counted as read and so discarded.
            if (out != nullptr && out->try_push != nullptr)
            {
                if (what.type == CLAP_EVENT_PARAM_VALUE)
                {
                    clap_event_param_value_t event {};
                    // The second field is the time: everything from the window is placed at the
                    // first sample of the block.
                    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, what.type, 0 };
                    event.param_id = what.id;
                    // In CLAP -1 is the wildcard, so the value is for the parameter as a whole and
                    // not for one note, port, channel or key.
                    event.note_id = event.port_index = event.channel = event.key = -1;
                    event.value = what.value;
                    out->try_push (out, &event.header);
                }
                else
                {
                    clap_event_param_gesture_t event {};
                    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, what.type, 0 };
                    event.param_id = what.id;
                    out->try_push (out, &event.header);
                }
            }

            // Must come after the push, since what refers to the slot itself and tell() may
            // overwrite it as soon as this store is seen.
            toldRead.store (read + 1, std::memory_order_release);
        }
    }

    //==============================================================================
    bool Plugin::info (uint32_t index, clap_param_info_t& info) const noexcept
    {
        if (index >= (uint32_t) numParameters)
            return false;

        info = {};
        // Index and ID are the same number, which lets the other calls use an ID directly as an
        // index.
        info.id = index;
        info.cookie = nullptr;

        // Described by hand because the table has no row for it. The bypass flag is what makes a
        // host treat it as its own on/off.
        if (index == (uint32_t) hostBypassId)
        {
            info.flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS;
            std::snprintf (info.name, sizeof (info.name), "%s", hostBypassName);
            info.min_value = 0.0;
            info.max_value = 1.0;
            info.default_value = 0.0;
            return true;
        }

        const auto& parameter = vo3::parameters[index];
        // Only gains and the level are offered for modulation, in line with take(), which ignores
        // offsets for a switch.
        info.flags = CLAP_PARAM_IS_AUTOMATABLE | (parameter.isSwitch ? CLAP_PARAM_IS_STEPPED : CLAP_PARAM_IS_MODULATABLE);
        std::snprintf (info.name, sizeof (info.name), "%s", parameter.name);
        info.min_value = parameter.minimum;
        info.max_value = parameter.maximum;
        info.default_value = parameter.defaultValue;
        return true;
    }

    bool Plugin::value (clap_id id, double& value) const noexcept
    {
        if (id >= (clap_id) numParameters)
            return false;

        value = values[id].load (std::memory_order_relaxed);   // a switch is held as 0 or 1
        return true;
    }

    //==============================================================================
    bool Plugin::onMainThread() const noexcept
    {
        const auto* check = host.get_extension != nullptr
                              ? static_cast<const clap_host_thread_check_t*> (host.get_extension (&host, CLAP_EXT_THREAD_CHECK))
                              : nullptr;
        // The thread check is an optional extension; a host without it is taken at its word and
        // the answer is yes.
        return check == nullptr || check->is_main_thread == nullptr || check->is_main_thread (&host);
    }

    bool Plugin::save (const clap_ostream_t& stream) const
    {
        if (! onMainThread() || stream.write == nullptr)
            return false;

        vo3::ParameterSet set {};

        // The loop ends at the table's count, so the host's bypass is not part of the saved block.
        for (int index = 0; index < vo3::numParameters; ++index)
            set[(size_t) index] = values[(size_t) index].load();

        const auto block = vo3::writeStateBlock (set);

        for (size_t written = 0; written < block.size();)
        {
            // A stream may take fewer bytes than offered, so the rest is offered again: of 1000
            // bytes with 600 taken, the next call starts at byte 600 with 400 left.
            const auto count = stream.write (&stream, block.data() + written, block.size() - written);

            // Zero counts as a failure too, as a stream that takes nothing would keep this loop
            // going forever.
            if (count <= 0)
                return false;

            written += (size_t) count;
        }

        return true;
    }

    bool Plugin::load (const clap_istream_t& stream)
    {
        if (! onMainThread() || stream.read == nullptr)
            return false;

        std::vector<char> block;
        char chunk[4096];

        for (;;)
        {
            const auto count = stream.read (&stream, chunk, sizeof (chunk));

            // A negative count is an error and 0 the end of the stream. Both failures in this loop
            // return before any parameter is touched, so the old settings stay.
            if (count < 0)
                return false;

            if (count == 0)
                break;

            // The count comes from the host, so it is held to the chunk's size to keep the copy
            // inside the array.
            block.insert (block.end(), chunk, chunk + std::min ((size_t) count, sizeof (chunk)));

            // Checked after each chunk, so an endless stream is given up once it passes 1,048,576
            // bytes, by one chunk at most.
            if (block.size() > largestState)
                return false;
        }

        vo3::ParameterSet current {};

        for (int index = 0; index < vo3::numParameters; ++index)
            current[(size_t) index] = values[(size_t) index].load();

        const auto restored = vo3::restoredParameters (block.data(), block.size(), current);

        // Stores the table's parameters only; the host's bypass keeps its present value through a
        // load.
        for (int index = 0; index < vo3::numParameters; ++index)
            values[(size_t) index].store (restored[(size_t) index]);

        // The host reads the values again: they are not the ones it showed.
        if (host.get_extension != nullptr)
            if (const auto* params = static_cast<const clap_host_params_t*> (host.get_extension (&host, CLAP_EXT_PARAMS)))
                if (params->rescan != nullptr)
                    params->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

        return true;
    }
}
