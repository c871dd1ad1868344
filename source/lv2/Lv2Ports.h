// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Parameters.h"
#include "Identity.h"

#include <array>
#include <cstddef>

/** The LV2 plug-ins' ports: one table, read by the plug-ins, their window and
    the program that writes their description (.ttl), so that nothing is
    written twice.

    Two plug-ins, stereo and mono, share the control ports at the same indices
    (one window serves both): the nine parameters, whose symbols are the
    parameter IDs, then the host's own bypass. The audio ports follow. Hosts
    store these symbols and indices in their sessions: they never change. */
namespace vo3lv2
{
    struct ControlPort
    {
        const char* symbol;
        const char* name;
        float minimum, maximum, defaultValue, step;
        bool toggled;              // an on/off switch
        const char* unit;          // as the parameter table writes it; empty for none
        const char* designation;   // what the port is to the host, if anything: an LV2 URI
    };

    inline constexpr int numParameterPorts = vo3::numParameters;    // the bands, the level, the pedal's bypass
    inline constexpr int enabledPort = numParameterPorts;           // the host's bypass
    inline constexpr int numControlPorts = numParameterPorts + 1;
    inline constexpr int firstAudioPort = numControlPorts;

    inline constexpr const char* lv2Enabled = "http://lv2plug.in/ns/lv2core#enabled";

    inline constexpr std::array<ControlPort, numControlPorts> controlPorts = []
    {
        std::array<ControlPort, numControlPorts> ports {};

        for (std::size_t index = 0; index < vo3::parameters.size(); ++index)
        {
            const auto& parameter = vo3::parameters[index];
            ports[index] = { parameter.id, parameter.name, parameter.minimum, parameter.maximum, parameter.defaultValue,
                             parameter.step, parameter.isSwitch, parameter.unit, nullptr };
        }

        ports[enabledPort] = { "enabled", "Enabled", 0.0f, 1.0f, 1.0f, 1.0f, true, "", lv2Enabled };
        return ports;
    }();

    struct AudioPort
    {
        const char* symbol;
        const char* name;
        const char* designation;   // the channel in its group, from the port groups extension
    };

    /** A plug-in of the bundle: its URI, and its audio ports after the controls. */
    struct Variant
    {
        const char* uri;
        const char* name;
        int numChannels;
        const char* inputGroup;    // the URIs of its main input and output groups
        const char* outputGroup;

        int input (int channel) const { return firstAudioPort + channel; }
        int output (int channel) const { return firstAudioPort + numChannels + channel; }
        int numPorts() const { return firstAudioPort + 2 * numChannels; }

        AudioPort audioPort (int index) const
        {
            static constexpr AudioPort stereo[] { { "in_l", "Left in", "left" }, { "in_r", "Right in", "right" },
                                                  { "out_l", "Left out", "left" }, { "out_r", "Right out", "right" } };
            static constexpr AudioPort mono[] { { "in", "In", "center" }, { "out", "Out", "center" } };
            return numChannels == 1 ? mono[index - firstAudioPort] : stereo[index - firstAudioPort];
        }
    };

    inline constexpr Variant stereo { VO3_LV2_URI, VO3_PRODUCT_NAME, 2, VO3_LV2_URI "#stereo_in", VO3_LV2_URI "#stereo_out" };
    inline constexpr Variant mono { VO3_LV2_URI "#mono", VO3_PRODUCT_NAME " Mono", 1, VO3_LV2_URI "#mono_in", VO3_LV2_URI "#mono_out" };
    inline constexpr Variant variants[] { stereo, mono };

    inline constexpr const char* uiUri = VO3_LV2_URI "#ui";
}
