// SPDX-License-Identifier: GPL-3.0-or-later

/*  A small LV2 host for comparing builds of the audio library made for
    different machines (amd64 here, arm64 under qemu, ...):

        vo3-lv2-render BUNDLE_FOLDER OUTPUT.raw   plays a fixed programme through
                                                  the bundle's plug-ins, writing
                                                  every output sample as float32
        vo3-lv2-render --compare A.raw B.raw      holds two such files to each other

    The programme (helpers/RenderProgramme.h) plays through the stereo and
    the mono plug-in, each at three rates, its settings written to the ports
    at the start of each block; the comparison is bit for bit, by the rule
    renderProgramme::compareBits states.
*/

#include "helpers/Lv2Library.h"
#include "helpers/RenderProgramme.h"

#include <fstream>
#include <iostream>

namespace
{
    /** The block's settings on the ports, as a host writes them. */
    void setPorts (lv2Library::Instance& instance, const renderProgramme::Settings& settings)
    {
        for (size_t port = 0; port < 8; ++port)
            instance.controls[port] = settings.decibels[port];

        instance.controls[vo3lv2::numParameterPorts - 1] = settings.pedalBypassed ? 1.0f : 0.0f;
        instance.controls[vo3lv2::enabledPort] = settings.hostEnabled ? 1.0f : 0.0f;
    }

    bool render (const std::string& bundle, const std::string& outputPath)
    {
        lv2Library::Library library (bundle + "/vo3-eq.so");
        std::ofstream output (outputPath, std::ios::binary | std::ios::trunc);

        for (const auto* variant : { &vo3lv2::stereo, &vo3lv2::mono })
        {
            for (const auto rate : renderProgramme::rates)
            {
                lv2Library::Instance instance (library.descriptor (variant->uri), *variant, rate);

                if (! instance.ready())
                {
                    std::cerr << "vo3-lv2-render: cannot run " << variant->uri << " from " << bundle << ": " << library.error << "\n";
                    return false;
                }

                renderProgramme::playCase (rate, variant->numChannels, output, [&] (const auto& settings, unsigned int, auto& audio, size_t length)
                {
                    setPorts (instance, settings);

                    for (size_t c = 0; c < audio.size(); ++c)
                        std::copy (audio[c].begin(), audio[c].end(), instance.inputs[c].begin());

                    instance.run ((uint32_t) length);

                    for (size_t c = 0; c < audio.size(); ++c)
                        std::copy (instance.outputs[c].begin(), instance.outputs[c].begin() + (std::ptrdiff_t) length, audio[c].begin());
                });
            }
        }

        return static_cast<bool> (output.flush());
    }
}

int main (int argc, char* argv[])
{
    if (argc == 4 && std::string (argv[1]) == "--compare")
        return renderProgramme::compareBits (argv[2], argv[3]);

    if (argc == 3)
        return render (argv[1], argv[2]) ? 0 : 1;

    std::cerr << "usage: vo3-lv2-render BUNDLE_FOLDER OUTPUT.raw\n"
                 "       vo3-lv2-render --compare A.raw B.raw\n";
    return 2;
}
