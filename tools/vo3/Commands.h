// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "command-line/CommandLine.h"

/** The commands of vo3. Each throws Failure for what it cannot do. */
namespace vo3cli
{
    int render (const Arguments&);
    int response (const Arguments&);
    int preset (const Arguments&);

    /** vo3 help [COMMAND]. */
    int help (const std::vector<std::string>& about);

    /** Hands over to vo3-snapshot, beside the real vo3 executable, the
        command line (checked against `command`) as it came. */
    int snapshot (const CommandSpec& command, int argc, char* argv[]);
}
