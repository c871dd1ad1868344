// SPDX-License-Identifier: GPL-3.0-or-later

/*  A small VST3 host, made of the SDK's interfaces alone, for the same
    plug-in built for different machines (amd64 here, arm64 under qemu,
    Windows under Wine):

        vo3-vst3-render BUNDLE OUTPUT.raw         plays a fixed programme, writing
                                                  every output sample as float32
        vo3-vst3-render --definition BUNDLE       plays it and holds every block, bit
                                                  for bit, to the definition of the
                                                  channel compiled into this program
        vo3-vst3-render --compare A.raw B.raw [TOLERANCE]
                                                  holds two renders to each other, bit
                                                  for bit (renderProgramme::compareBits)
                                                  or within a tolerance

    The programme (helpers/RenderProgramme.h) goes in as a host sends it: the
    settings as normalised values at the start of each block, the pedal's
    bypass and the host's own switched too.
*/

#include "dsp/ChannelDefinition.h"
#include "engine/FlushToZero.h"
#include "engine/ParameterValues.h"
#include "helpers/RenderProgramme.h"
#include "helpers/SameBits.h"
#include "helpers/vst3host/HostSession.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cstdio>
#include <fstream>
#include <iostream>

using namespace sdkHost;

namespace
{
    /** What the plug-in's parameters hold, as the host's values reach them. */
    struct HeldValues
    {
        float decibels[8] {};
        float pedalBypass = 0.0f;
        bool hostBypassed = false;
    };

    /** Sends a block's settings, as automation points at its start, and notes what they make of the parameters. */
    void send (const renderProgramme::Settings& settings, const PlugIn& plugIn, ParameterChanges& changes, HeldValues& held)
    {
        changes.count = 0;

        auto add = [&] (size_t parameter, double normalised)
        {
            auto& queue = changes.queues[(size_t) changes.count++];
            queue.id = plugIn.parameterIds[parameter];
            queue.count = 1;
            queue.points[0] = { 0, normalised };
        };

        for (size_t k = 0; k < 8; ++k)
        {
            if (std::isnan (settings.decibels[k]))
                continue;   // a host sends numbers only

            const auto normalised = ((double) settings.decibels[k] + 15.0) / 30.0;
            add (k, normalised);
            held.decibels[k] = vo3::GainRange::fromHostValue ((float) normalised, held.decibels[k]);
        }

        add (8, settings.pedalBypassed ? 1.0 : 0.0);
        held.pedalBypass = settings.pedalBypassed ? 1.0f : 0.0f;
        add (9, settings.hostEnabled ? 0.0 : 1.0);
        held.hostBypassed = ! settings.hostEnabled;
    }

    /** What the definition makes of a block with the values the parameters hold. */
    void runDefinition (ChannelDefinition (&definitions)[2], float* const* audio, int numChannels, uint32_t length,
                        const HeldValues& held, double rate)
    {
        if (held.hostBypassed || vo3::Switch::isOn (held.pedalBypass))
            return;

        const vo3::ScopedFlushToZero flushToZero;

        for (int c = 0; c < numChannels; ++c)
            for (uint32_t i = 0; i < length; ++i)
                audio[c][i] = definitions[c].process (audio[c][i], held.decibels, held.decibels[7], (float) rate);
    }

    /** Plays the programme; `onBlock` sees each block's output and what the definition must make of it. */
    template <typename OnBlock>
    bool play (const std::string& bundle, OnBlock&& onBlock)
    {
        const auto binary = bundle + binaryInBundle;

        for (const auto numChannels : { 2, 1 })
        {
            for (const auto rate : renderProgramme::rates)
            {
                PlugIn plugIn (numChannels == 2 ? Vst::SpeakerArr::kStereo : Vst::SpeakerArr::kMono, rate, binary);

                if (! plugIn.ready || plugIn.parameterIds.size() != 10)
                {
                    std::cerr << "vo3-vst3-render: cannot run " << binary << "\n";
                    return false;
                }

                std::vector<std::vector<float>> input, output (2, std::vector<float> (PlugIn::maxBlock)), expected = output;

                for (int c = 0; c < numChannels; ++c)
                    input.push_back (renderProgramme::inputFor (c, renderProgramme::framesPerCase, (uint32_t) rate));

                renderProgramme::Generator generator { (uint32_t) rate + (uint32_t) numChannels };
                renderProgramme::Settings settings {};
                settings.hostEnabled = true;
                HeldValues held;
                ParameterChanges changes;
                ChannelDefinition definitions[2];
                definitions[0].prepare (rate);
                definitions[1].prepare (rate);
                size_t done = 0;

                for (unsigned int block = 0; done < renderProgramme::framesPerCase; ++block)
                {
                    const auto length = std::min<size_t> (renderProgramme::blockLengths[block % std::size (renderProgramme::blockLengths)],
                                                          renderProgramme::framesPerCase - done);
                    renderProgramme::moveOn (settings, block, generator);
                    send (settings, plugIn, changes, held);

                    float* inputs[2] {};
                    float* outputs[2] {};
                    float* model[2] {};

                    for (int c = 0; c < numChannels; ++c)
                    {
                        inputs[c] = input[(size_t) c].data() + done;
                        outputs[c] = output[(size_t) c].data();
                        model[c] = expected[(size_t) c].data();
                        std::copy (inputs[c], inputs[c] + length, model[c]);
                    }

                    if (! plugIn.processBlock (inputs, outputs, numChannels, (int32) length, &changes))
                    {
                        std::cerr << "vo3-vst3-render: the plug-in refused a block\n";
                        return false;
                    }

                    runDefinition (definitions, model, numChannels, (uint32_t) length, held, rate);

                    if (! onBlock (outputs, model, numChannels, (uint32_t) length, rate, block))
                        return false;

                    done += length;
                }
            }
        }

        return true;
    }
}

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.size() == 3 && args[0] == "--compare")
        return renderProgramme::compareBits (args[1], args[2]);

    if (args.size() == 4 && args[0] == "--compare")
        return renderProgramme::compareWithin (args[1], args[2], std::stod (args[3]));

    if (args.size() == 2 && args[0] == "--definition")
    {
        size_t blocks = 0;
        const auto held = play (args[1], [&] (float* const* actual, float* const* expected, int numChannels, uint32_t length,
                                              double rate, unsigned int block)
        {
            ++blocks;

            for (int c = 0; c < numChannels; ++c)
                if (const auto at = exactSamples::firstDifference (actual[c], expected[c], length); at < length)
                {
                    std::printf ("block %u at %g Hz, channel %d, sample %zu: %.9g where the definition makes %.9g\n", block, rate, c,
                                 at, (double) actual[c][at], (double) expected[c][at]);
                    return false;
                }

            return true;
        });

        std::printf ("%zu blocks %s\n", blocks, held ? "bit for bit as the definition makes them" : "played before a difference");
        return held ? 0 : 1;
    }

    if (args.size() == 2)
    {
        std::ofstream output (args[1], std::ios::binary | std::ios::trunc);
        const auto played = play (args[0], [&] (float* const* actual, float* const*, int numChannels, uint32_t length, double, unsigned int)
        {
            for (int c = 0; c < numChannels; ++c)
                output.write (reinterpret_cast<const char*> (actual[c]), (std::streamsize) (length * sizeof (float)));

            return true;
        });

        return played && output.flush() ? 0 : 1;
    }

    std::cerr << "usage: vo3-vst3-render BUNDLE OUTPUT.raw\n"
                 "       vo3-vst3-render --definition BUNDLE\n"
                 "       vo3-vst3-render --compare A.raw B.raw [TOLERANCE]\n";
    return 2;
}
