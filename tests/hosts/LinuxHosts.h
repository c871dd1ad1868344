// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "hosts/Lv2Bundle.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>

/** Debian's own LV2 hosts and tools, run as a user runs them: by the shell,
    finding plug-ins only in the bundle's folder (and LV2's core bundle). */
namespace linuxHosts
{
    struct CommandResult
    {
        int status = -1;
        std::string output;   // standard output and error together
    };

    /** A folder holding LV2's core bundle (where the plug-in classes are defined) and nothing else:
        in this run's own home folder, as other test processes make theirs at the same time. */
    inline std::string lv2Core()
    {
        static const auto folder = []
        {
            const auto dir = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("lv2-core");
            dir.createDirectory();
            juce::File ("/usr/lib/lv2/core.lv2").createSymbolicLink (dir.getChildFile ("core.lv2"), true);
            return dir.getFullPathName().toStdString();
        }();

        return folder;
    }

    /** A command line run by the shell (in `folder`, if given), finding plug-ins only in the bundle's folder. */
    inline CommandResult runCommand (const std::string& command, const std::string& folder = {})
    {
        const auto line = "export LV2_PATH='" + lv2Bundle::bundle().getParentDirectory().getFullPathName().toStdString() + ":"
                          + lv2Core() + "'; " + (folder.empty() ? std::string() : "cd '" + folder + "' && ") + "{ " + command
                          + "; } 2>&1";
        CommandResult result;

        if (auto* pipe = popen (line.c_str(), "r"))
        {
            char buffer[4096];

            for (size_t got; (got = fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
                result.output.append (buffer, got);

            const auto status = pclose (pipe);
            result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        return result;
    }

    inline std::string shellQuoted (const std::string& path) { return "'" + path + "'"; }
}
