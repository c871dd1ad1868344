// SPDX-License-Identifier: GPL-3.0-or-later

/*  A small CLAP host for comparing builds of the CLAP file made for different
    machines (amd64 here, arm64 under qemu):

        vo3-clap-render FILE.clap OUTPUT.raw   plays a fixed programme through both
                                               plug-ins, writing every output
                                               sample as float32
        vo3-clap-render --compare A.raw B.raw [TOLERANCE]
                                               holds two such files to each other, bit
                                               for bit or within a tolerance (a build
                                               whose maths library rounds its own way)

    The programme (helpers/RenderProgramme.h) plays through the stereo and the
    mono plug-in, each at three rates, its settings sent as value events at
    the start of each block, and a modulation of one band part way through
    it; the comparison is bit for bit, by the rule renderProgramme::compareBits
    states.
*/

#include "clap/ClapHost.h"
#include "Identity.h"
#include "Parameters.h"
#include "helpers/RenderProgramme.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace
{
    bool render (const std::string& file, const std::string& outputPath)
    {
        clapHost::Library library (file);
        std::ofstream output (outputPath, std::ios::binary | std::ios::trunc);

        for (const auto& [id, channels] : { std::pair { VO3_CLAP_ID, 2 }, std::pair { VO3_CLAP_ID ".mono", 1 } })
            for (const auto rate : renderProgramme::rates)
            {
                clapHost::Instance instance (library, id);

                if (! instance.ready() || ! instance.start (rate))
                {
                    std::cerr << "vo3-clap-render: cannot run " << id << " from " << file << ": " << library.error << "\n";
                    return false;
                }

                renderProgramme::playCase (rate, channels, output, [&] (const auto& settings, unsigned int block, auto& audio, size_t length)
                {
                    clapHost::Events events;

                    for (clap_id index = 0; index < 8; ++index)
                        events.value (0, index, settings.decibels[index]);

                    events.value (0, vo3::bypassParameter, settings.pedalBypassed ? 1.0 : 0.0);
                    events.value (0, vo3::numParameters, settings.hostEnabled ? 0.0 : 1.0);
                    events.modulation ((uint32_t) length / 3, block % 7, (double) (block % 13) - 6.0);
                    instance.process (audio, (uint32_t) length, events);
                });
            }

        return static_cast<bool> (output.flush());
    }
}

int main (int argc, char* argv[])
{
    if (argc == 4 && std::string (argv[1]) == "--compare")
        return renderProgramme::compareBits (argv[2], argv[3]);

    if (argc == 5 && std::string (argv[1]) == "--compare")
        return renderProgramme::compareWithin (argv[2], argv[3], std::atof (argv[4]));

    if (argc == 3)
        return render (argv[1], argv[2]) ? 0 : 1;

    std::cerr << "usage: vo3-clap-render FILE.clap OUTPUT.raw\n"
                 "       vo3-clap-render --compare A.raw B.raw [TOLERANCE]\n";
    return 2;
}
