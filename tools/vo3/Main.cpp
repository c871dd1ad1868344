// SPDX-License-Identifier: GPL-3.0-or-later

/*  vo3: the VO-3 EQ pedal outside a DAW. It loads the built bundle through
    JUCE's VST3 hosting, the same path a DAW takes, and renders audio files
    through it, measures and plots its response, snapshots its window and
    handles its presets.
*/

#include "Commands.h"
#include "command-line/Help.h"
#include "files/OutputTarget.h"
#include "files/Paths.h"
#include "files/TemporaryFiles.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

namespace vo3cli
{
    int help (const std::vector<std::string>& about)
    {
        if (about.empty())
        {
            std::cout << overviewHelp();
            return 0;
        }

        const auto* command = findCommand (about[0]);

        if (command == nullptr || about.size() > 1)
            throw usageError ({}, "no command \"" + about[0] + "\"");

        std::cout << commandHelp (*command);
        return 0;
    }

    int snapshot (const CommandSpec& command, int argc, char* argv[])
    {
        // Checked here, so that mistakes read the same as every command's.
        parse (command, std::vector<std::string> (argv + 2, argv + argc));

        // Beside the real executable, or where an installation keeps helpers;
        // never looked up through the current folder.
        const auto exe = executablePath();

        if (exe.empty())
            throw Failure { "cannot find where vo3 itself is" };

        const auto folder = parentOf (exe);

        for (const auto& helper : { folder + "/vo3-snapshot", folder + "/../lib/vo3/vo3-snapshot" })
        {
            if (access (helper.c_str(), X_OK) != 0)
                continue;

            std::vector<char*> arguments { const_cast<char*> (helper.c_str()) };

            for (int i = 2; i < argc; ++i)
                arguments.push_back (argv[i]);

            arguments.push_back (nullptr);
            execv (helper.c_str(), arguments.data());
            throw Failure { "cannot run " + helper };
        }

        throw Failure { "vo3-snapshot is missing beside " + exe };
    }
}

int main (int argc, char* argv[])
{
    using namespace vo3cli;

    // An interrupted command leaves no temporary file behind; a reader that
    // goes away is a write error to report, not a silent death.
    takeOverInterruptions();
    std::signal (SIGPIPE, SIG_IGN);

    // Everything vo3 draws, it draws offscreen. Told of no display, JUCE
    // would reach for :0, whatever that is now and whenever it goes away:
    // it is told of one that cannot exist, and so uses none.
    setenv ("DISPLAY", ":none", 1);

    const std::vector<std::string> args (argv + 1, argv + argc);

    try
    {
        if (args.empty())
        {
            std::cerr << overviewHelp();
            return 2;
        }

        if (args[0] == "--help" || args[0] == "-h")
        {
            std::cout << overviewHelp();
            return 0;
        }

        if (args[0] == "--version")
        {
            std::cout << versionText();
            return 0;
        }

        const auto* command = findCommand (args[0]);

        if (command == nullptr)
            throw usageError ({}, "unknown command \"" + args[0] + "\"");

        const std::vector<std::string> rest (args.begin() + 1, args.end());

        for (const auto& arg : rest)
        {
            if (arg == "--")
                break;

            if (arg == "--help" || arg == "-h")
            {
                std::cout << commandHelp (*command);
                return 0;
            }
        }

        switch (command->action)
        {
            case Action::help:     return help (rest);
            case Action::snapshot: return snapshot (*command, argc, argv);
            case Action::render:   return render (parse (*command, rest));
            case Action::response: return response (parse (*command, rest));
            case Action::preset:   return preset (parse (*command, rest));
        }

        return 1;
    }
    catch (...)
    {
        // Whatever it was, it is said in one line, and the files under way
        // are removed as the stack unwinds.
        return reportCurrentException();
    }
}
