/*  vo3 render: audio files through the pedal. */

#include "AudioFiles.h"
#include "Commands.h"
#include "Pedal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

namespace vo3cli
{
    namespace
    {
        class ProgressBar
        {
        public:
            explicit ProgressBar (int64_t totalFrames) : total (totalFrames), shown (isatty (STDERR_FILENO) != 0 && totalFrames > 0) {}

            void update (int64_t done)
            {
                const auto percent = (int) (100 * std::min (done, total) / std::max<int64_t> (1, total));

                if (! shown || percent == lastPercent)
                    return;

                lastPercent = percent;
                const auto filled = percent * 30 / 100;
                std::fprintf (stderr, "\rrendering [%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                              std::string ((size_t) (30 - filled), '.').c_str(), percent);
                std::fflush (stderr);
            }

            ~ProgressBar()
            {
                if (shown && lastPercent >= 0)
                    std::fprintf (stderr, "\n");
            }

        private:
            int64_t total;
            bool shown;
            int lastPercent = -1;
        };

        /** The output's format: --type, else OUT's extension, else the input's. */
        const OutputFormat& chooseFormat (const Arguments& args, const std::string& out, const AudioInput& input)
        {
            if (args.has ("type"))
            {
                if (const auto* named = outputFormatFor (args.get ("type")))
                    return *named;

                throw usageError ("render", "--type " + args.get ("type") + " is not a format vo3 writes (" + writableFormats() + ")");
            }

            const auto extension = extensionOf (out);

            if (out != "-" && ! extension.empty())
            {
                if (const auto* named = outputFormatFor (extension))
                    return *named;

                throw Failure { "cannot write " + out + ": ." + extension + " is not a format vo3 writes (" + writableFormats()
                                + "); name one with --type" };
            }

            if (input.format() == nullptr)
                throw Failure { "cannot tell which format to write " + out + " in: name it with --type (" + writableFormats() + ")" };

            return *input.format();
        }

        /** --bits, else the input's depth as near as the format holds it. */
        Depth chooseDepth (const Arguments& args, const OutputFormat& format, Depth inputDepth)
        {
            if (format.lossySubtype != 0)
            {
                if (args.has ("bits"))
                    throw usageError ("render", std::string ("--bits does not apply to ") + format.name + ", a lossy format");

                return {};
            }

            auto describeDepths = [&format]
            {
                std::vector<std::string> depths;

                for (auto bits : format.depths)
                    depths.push_back (std::to_string (bits));

                if (format.holdsFloat)
                    depths.push_back ("float");

                std::string listed;

                for (size_t i = 0; i < depths.size(); ++i)
                    listed += (i == 0 ? "" : i + 1 == depths.size() ? " or " : ", ") + depths[i];

                return listed;
            };

            if (args.has ("bits"))
            {
                const auto wanted = args.choice ("bits", "", { "8", "16", "24", "32", "float" });
                const auto depth = wanted == "float" ? Depth {} : Depth { std::stoi (wanted) };
                const auto holds = depth.isFloat() ? format.holdsFloat
                                                   : std::find (format.depths.begin(), format.depths.end(), depth.bits) != format.depths.end();

                if (! holds)
                    throw usageError ("render", std::string (format.name) + " holds " + describeDepths() + " bits, not " + wanted);

                return depth;
            }

            if (inputDepth.isFloat())
                return format.holdsFloat ? Depth {} : Depth { format.depths.back() };

            for (auto bits : format.depths)
                if (bits >= inputDepth.bits)
                    return { bits };

            return { format.depths.back() };
        }

        std::string nameOf (const std::string& path)
        {
            const auto slash = path.find_last_of ('/');
            return slash == std::string::npos ? path : path.substr (slash + 1);
        }

        /** One file through the pedal. Returns the samples clipped. */
        int64_t renderFile (const Arguments& args, const std::string& bundle, const std::string& in, const std::string& out)
        {
            const auto blockSize = args.whole ("block", 512, 1, 65536);
            AudioInput input (in);

            if (input.channels() < 1 || input.channels() > 2)
                throw Failure { input.name() + " has " + std::to_string (input.channels()) + " channels: VO-3 EQ takes mono or stereo" };

            OutputSettings settings;
            settings.format = &chooseFormat (args, out, input);
            settings.depth = chooseDepth (args, *settings.format, input.depth());
            settings.dither = ! args.has ("no-dither");

            if (args.has ("quality"))
            {
                if (settings.format->lossySubtype == 0)
                    throw usageError ("render", "--quality applies to ogg, opus and mp3, not " + std::string (settings.format->name));

                settings.quality = args.number ("quality", 5.0, 0.0, 10.0);
            }

            if (args.has ("compression"))
            {
                if (settings.format->major != SF_FORMAT_FLAC)
                    throw usageError ("render", "--compression applies to flac, not " + std::string (settings.format->name));

                settings.compression = args.whole ("compression", 5, 0, 8);
            }

            Pedal pedal (bundle, input.sampleRate(), blockSize, input.channels());
            pedal.apply (args);
            pedal.settle();

            OutputTarget target (out);

            if (in != "-" && sameFile (in, target.destinationPath()))
                throw Failure { "cannot write " + out + ": it is the input itself; choose another name" };

            const auto tail = args.has ("tail");
            AudioOutput output (target, settings, input.sampleRate(), input.channels(), input.depth(), input.metadata(),
                                tail ? std::nullopt : input.declaredFrames());

            const auto channels = input.channels();
            juce::AudioBuffer<float> processed (channels, blockSize), original (channels, blockSize);
            std::vector<std::vector<int32_t>> integers ((size_t) channels, std::vector<int32_t> ((size_t) blockSize));
            std::vector<int32_t*> integerPointers;

            for (auto& channel : integers)
                integerPointers.push_back (channel.data());

            juce::MidiBuffer midi;
            auto& plugin = pedal.instance();
            const auto declared = input.declaredFrames().value_or (0);
            ProgressBar progress (declared > (int64_t) (input.sampleRate() * 10.0) ? declared : 0);
            int64_t done = 0;

            for (;;)
            {
                const auto count = input.read (original.getArrayOfWritePointers(), integerPointers.data(), blockSize);

                if (count == 0)
                    break;

                juce::AudioBuffer<float> block (processed.getArrayOfWritePointers(), channels, count);

                for (int c = 0; c < channels; ++c)
                    block.copyFrom (c, 0, original, c, 0, count);

                plugin.processBlock (block, midi);
                output.write (block.getArrayOfReadPointers(), original.getArrayOfReadPointers(),
                              input.depth().isFloat() ? nullptr : integerPointers.data(), count);
                done += count;
                progress.update (done);
            }

            input.checkComplete();

            if (tail)
            {
                // The filters' ring-out, until a whole block stays below -120 dBFS
                // (a minute at most: flush-to-zero brings any tail to silence).
                const auto quiet = std::pow (10.0f, -120.0f / 20.0f);

                for (int64_t ringing = 0; ringing < (int64_t) input.sampleRate() * 60; ringing += blockSize)
                {
                    juce::AudioBuffer<float> block (processed.getArrayOfWritePointers(), channels, blockSize);
                    block.clear();
                    plugin.processBlock (block, midi);

                    if (block.getMagnitude (0, blockSize) < quiet)
                        break;

                    original.clear();
                    output.write (block.getArrayOfReadPointers(), original.getArrayOfReadPointers(), nullptr, blockSize);
                }
            }

            plugin.releaseResources();
            output.finish();
            target.commit();

            if (output.clippedSamples() > 0)
                std::cerr << "vo3: " << (out == "-" ? std::string ("standard output") : out) << ": " << output.clippedSamples()
                          << " samples clipped at full scale (write a float file with --bits float, or lower --level)" << std::endl;

            return output.clippedSamples();
        }
    }

    int render (const Arguments& args)
    {
        const auto batch = args.has ("output-folder");

        if (! batch && args.positional.size() != 2)
            throw usageError ("render", "render takes an input and an output file, or inputs and -o FOLDER");

        if (batch && args.positional.empty())
            throw usageError ("render", "render -o FOLDER takes one or more input files");

        const auto bundle = findBundle (args);
        checkBundle (bundle);
        const juce::ScopedJuceInitialiser_GUI juceRuntime;

        if (! batch)
        {
            renderFile (args, bundle, args.positional[0], args.positional[1]);

            if (args.has ("save-preset"))
            {
                Pedal pedal (bundle, 48000.0, 512, 2);
                pedal.apply (args);
                pedal.savePreset (args.get ("save-preset"));
            }

            return 0;
        }

        if (args.has ("type") && outputFormatFor (args.get ("type")) == nullptr)
            throw usageError ("render", "--type " + args.get ("type") + " is not a format vo3 writes (" + writableFormats() + ")");

        const auto folder = args.get ("output-folder");
        struct stat info;

        if (stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
            throw Failure { "cannot render into " + folder + ": no such folder" };

        int rendered = 0, failed = 0;

        for (const auto& in : args.positional)
        {
            if (in == "-")
                throw usageError ("render", "- (standard input) cannot be one of several inputs");

            auto name = nameOf (in);

            if (args.has ("type"))
            {
                const auto dot = name.find_last_of ('.');
                name = (dot == std::string::npos || dot == 0 ? name : name.substr (0, dot)) + "." + outputFormatFor (args.get ("type"))->extensions.front();
            }

            const auto out = folder + (folder.back() == '/' ? "" : "/") + name;

            try
            {
                renderFile (args, bundle, in, out);
                std::cerr << "vo3: " << in << " -> " << out << std::endl;
                ++rendered;
            }
            catch (const Failure& failure)
            {
                if (failure.exitCode == 2)
                    throw;

                std::cerr << "vo3: " << failure.message << std::endl;
                ++failed;
            }
        }

        std::cerr << "vo3: " << rendered << " rendered, " << failed << " failed" << std::endl;

        if (failed == 0 && args.has ("save-preset"))
        {
            Pedal pedal (bundle, 48000.0, 512, 2);
            pedal.apply (args);
            pedal.savePreset (args.get ("save-preset"));
        }

        return failed == 0 ? 0 : 1;
    }
}
