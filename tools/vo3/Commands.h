#pragma once

#include "CommandLine.h"

/** The commands of vo3. Each throws Failure for what it cannot do. */
namespace vo3cli
{
    int render (const Arguments&);
    int response (const Arguments&);
    int preset (const Arguments&);

    /** Hands over to vo3-snapshot, beside the real vo3 executable. */
    int snapshot (int argc, char* argv[]);
}
