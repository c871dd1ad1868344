// SPDX-License-Identifier: GPL-3.0-or-later

/*  Qtractor, Debian's own build with CLAP hosting: its engine needs an ALSA
    sequencer these machines lack, but its plug-in scanner is a program of its
    own, the one that finds plug-ins for its menus. It lists the CLAP file as
    Qtractor will offer it, with a Debian zam-plugins CLAP for comparison.
*/

#include "hosts/LinuxHosts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <glob.h>

using namespace linuxHosts;

namespace
{
    std::string qtractorScanner()
    {
        glob_t found {};
        std::string scanner;

        if (glob ("/usr/lib/*/qtractor/qtractor_plugin_scan", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
            scanner = found.gl_pathv[0];

        globfree (&found);
        return scanner;
    }

    /** What the scanner says of a CLAP file: one line for each plug-in in it. */
    std::vector<std::string> scanned (const std::string& scanner, const std::string& file)
    {
        const auto result = runCommand ("printf 'CLAP:%s\\n' " + shellQuoted (file) + " | timeout 60 " + shellQuoted (scanner) + " 2>&1");
        std::vector<std::string> lines;
        std::istringstream text (result.output);

        for (std::string line; std::getline (text, line);)
            if (line.rfind ("CLAP|", 0) == 0)
                lines.push_back (line);

        return lines;
    }
}

TEST (Qtractor, ItsScannerListsTheStereoAndTheMonoClapPlugIn)
{
    const auto scanner = qtractorScanner();

    if (scanner.empty())
        GTEST_SKIP() << "qtractor is not installed: its scanner was not tried";

    const std::string zam = "/usr/lib/clap/ZamEQ2.clap";

    if (std::filesystem::exists (zam))
        EXPECT_EQ (scanned (scanner, zam).size(), 1u) << "the scanner lists a Debian CLAP";

    // name | audio ins:outs | MIDI ins:outs | parameters:outputs | flags | file | index | id hash
    const auto lines = scanned (scanner, VO3_CLAP_PATH);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0].rfind ("CLAP|VO-3 EQ|2:2|0:0|10:0|", 0), 0u) << lines[0];
    EXPECT_EQ (lines[1].rfind ("CLAP|VO-3 EQ Mono|1:1|0:0|10:0|", 0), 0u) << lines[1];
    EXPECT_NE (lines[0].find ("RT|"), std::string::npos) << "offered as real-time safe: " << lines[0];
}
