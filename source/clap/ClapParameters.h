// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Parameters.h"

#include <optional>
#include <string>

/** The CLAP's parameters: the nine of the table, whose CLAP IDs are their
    indices in host order (hosts store them in their projects: they never
    change), then the host's own bypass, which CLAP hosts show as the device's
    on/off. Values are plain: dB, or 0 and 1 for a switch. */
namespace vo3clap
{
    inline constexpr int hostBypassId = vo3::numParameters;
    inline constexpr int numParameters = vo3::numParameters + 1;

    inline constexpr const char* hostBypassName = "Host bypass";

    /** What a host shows for a value: "-4.50 dB", "On", "Off". */
    std::string textOf (int id, double value);

    /** A value typed for a parameter, as textOf writes it or plainer ("-4.5",
        "+3 dB", "on", "1"); nothing when it says no value of it. */
    std::optional<double> valueOf (int id, const std::string& text);

    /** Whether a parameter is one of the switches (the pedal's bypass, the host's). */
    inline bool isSwitch (int id) { return id == hostBypassId || vo3::parameters[(size_t) id].isSwitch; }
}
