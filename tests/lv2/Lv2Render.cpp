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

                std::vector<std::vector<float>> input;

                for (int c = 0; c < variant->numChannels; ++c)
                    input.push_back (renderProgramme::inputFor (c, renderProgramme::framesPerCase, (uint32_t) rate));

                renderProgramme::Generator generator { (uint32_t) rate + (uint32_t) variant->numChannels };
                renderProgramme::Settings settings {};
                size_t done = 0;

                for (unsigned int block = 0; done < renderProgramme::framesPerCase; ++block)
                {
                    const auto length = std::min<size_t> (renderProgramme::blockLengths[block % std::size (renderProgramme::blockLengths)],
                                                          renderProgramme::framesPerCase - done);
                    renderProgramme::moveOn (settings, block, generator);
                    setPorts (instance, settings);

                    for (size_t c = 0; c < input.size(); ++c)
                        std::copy (input[c].begin() + (std::ptrdiff_t) done, input[c].begin() + (std::ptrdiff_t) (done + length),
                                   instance.inputs[c].begin());

                    instance.run ((uint32_t) length);

                    for (size_t c = 0; c < input.size(); ++c)
                        output.write (reinterpret_cast<const char*> (instance.outputs[c].data()), (std::streamsize) (length * sizeof (float)));

                    done += length;
                }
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
