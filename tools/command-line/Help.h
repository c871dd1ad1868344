// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "CommandLine.h"
#include "FactoryPresets.h"

/** What vo3 says about itself: every command with its options and text. The
    help of each command and the man page are both made from this one table. */
namespace vo3cli
{
    const std::vector<CommandSpec>& commands();
    const CommandSpec* findCommand (const std::string& name);

    std::string versionText();

    /** vo3 --help: what vo3 is, its commands, where to read more. */
    std::string overviewHelp();

    /** vo3 help COMMAND, and COMMAND --help. */
    std::string commandHelp (const CommandSpec&);

    /** The factory presets' names, in the table's order: "Flat, Solo Boost, ...". */
    std::string factoryPresetNames();

    /** `vo3 preset list`: each factory preset's name, values and purpose. */
    std::string factoryPresetList();

    /** What each exit status means, in one sentence: for the help, the
        manual page and the documents alike. */
    std::string exitStatusText();

    /** The vo3(1) manual page, in roff. */
    std::string manPage();
}
