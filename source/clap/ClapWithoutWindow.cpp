// SPDX-License-Identifier: GPL-3.0-or-later

/*  The CLAP plug-ins built without their window, and so without JUCE: what the
    fuzzers run. Hosts then offer their own generic controls. */

#include "clap/ClapPlugin.h"

namespace vo3clap
{
    const void* windowExtension (const char*) noexcept { return nullptr; }
    void closeWindow (Plugin&) noexcept {}
}
