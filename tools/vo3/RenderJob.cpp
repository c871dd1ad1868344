// SPDX-License-Identifier: GPL-3.0-or-later

#include "RenderJob.h"
#include "Identity.h"
#include "files/Paths.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace vo3cli
{
    namespace
    {
        /** The output's format: --type, else OUT's extension, else the input's. */
        const OutputFormat& chooseFormat (const Arguments& args, const std::string& out, const AudioInput& input)
        {
            if (args.has ("type"))
            {
                // A null result means the name is unknown. That ends in a usage error at once, so
                // a mistyped --type never falls through to the extension or the input's format.
                if (const auto* named = outputFormatFor (args.get ("type")))
                    return *named;

                throw usageError ("render", "--type " + args.get ("type") + " is not a format vo3 writes (" + writableFormats() + ")");
            }

            const auto extension = extensionOf (out);

            // Standard output has no name to read a format from, so "-" skips this step just as a
            // name without an extension does. An extension that is present but unknown stops the
            // job instead of falling back to the input's format, which would put one format's data
            // under another's name.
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

        // Words the depths for an error message: 16 and 24 with float held give "16, 24 or float".
        std::string depthsOf (const OutputFormat& format)
        {
            std::vector<std::string> depths;

            for (auto bits : format.depths)
                depths.push_back (std::to_string (bits));

            if (format.holdsFloat)
                depths.push_back ("float");

            std::string listed;

            // The test for the first entry comes before the test for the last, so a lone depth
            // gets neither comma nor "or".
            for (size_t i = 0; i < depths.size(); ++i)
                listed += (i == 0 ? "" : i + 1 == depths.size() ? " or " : ", ") + depths[i];

            return listed;
        }

        /** --bits, else the input's encoding where the format holds it, else
            its depth as near as the format holds it. */
        Encoding chooseEncoding (const Arguments& args, const OutputFormat& format, const AudioInput& input)
        {
            if (format.isLossy())
            {
                if (args.has ("bits"))
                    throw usageError ("render", std::string ("--bits does not apply to ") + format.name + ", a lossy format");

                return {};
            }

            if (args.has ("bits"))
            {
                const auto wanted = args.choice ("bits", "", { "8", "16", "24", "32", "float" });
                // Every choice but float is a plain number, so stoi can take it. An Encoding built
                // without a depth stands for float.
                const auto encoding = wanted == "float" ? Encoding {} : Encoding { std::stoi (wanted) };
                const auto holds = encoding.isFloat() ? format.holdsFloat
                                                      : std::find (format.depths.begin(), format.depths.end(), encoding.bits) != format.depths.end();

                if (! holds)
                    throw usageError ("render", std::string (format.name) + " holds " + depthsOf (format) + " bits, not " + wanted);

                return encoding;
            }

            const auto inputEncoding = input.encoding();

            // The channel count and rate are asked about too, so an encoding can be refused for
            // this input in particular; the choice then falls to the depth rules below.
            if (inputEncoding.codec != 0 && canWrite (format, inputEncoding, input.channels(), (int) input.sampleRate()))
                return inputEncoding;

            // A format without float gets its last listed depth. This and the final return need
            // the depths of a lossless format to be non-empty and in ascending order.
            if (inputEncoding.isFloat())
                return format.holdsFloat ? Encoding {} : Encoding { format.depths.back() };

            // The first depth that loses no bits wins: with 16 and 24 on offer, a 20-bit input is
            // written as 24. A 32-bit input finds none and takes 24 from the return below.
            for (auto bits : format.depths)
                if (bits >= inputEncoding.bits)
                    return { bits };

            return { format.depths.back() };
        }
    }

    namespace
    {
        std::string describeRate (double rate)
        {
            // A stream writes 44100 as "44100", where std::to_string would give a double six
            // decimals.
            std::ostringstream text;
            text << rate << " Hz";
            return text.str();
        }

        /** "8000, 12000 or 48000 Hz". */
        std::string listOfRates (const std::vector<int>& rates)
        {
            std::string text;

            for (size_t i = 0; i < rates.size(); ++i)
                text += (i == 0 ? "" : i + 1 == rates.size() ? " or " : ", ") + std::to_string (rates[i]);

            return text + " Hz";
        }
    }

    //==============================================================================
    RenderJob::RenderJob (const Arguments& arguments, const std::string& inputPath, const std::string& outputPath)
        : args (arguments), in (inputPath), out (outputPath), blockSize (arguments.whole ("block", 512, 1, 65536))
    {
        progress.name = in == "-" ? "standard input" : nameOf (in);
    }

    RenderJob::~RenderJob()
    {
        // Also runs after open() or render() has thrown, with some members still null. Resetting a
        // null pointer does nothing, so an earlier close() does no harm either.
        close();
    }

    // Needs the input open already, as both choices read from it. The format comes first because
    // the encoding, --quality and --compression are all checked against it.
    OutputSettings RenderJob::chooseOutputSettings() const
    {
        OutputSettings settings;
        settings.format = &chooseFormat (args, out, *input);
        settings.encoding = chooseEncoding (args, *settings.format, *input);
        settings.dither = ! args.has ("no-dither");

        if (args.has ("quality"))
        {
            if (! settings.format->isLossy())
                throw usageError ("render", "--quality applies to ogg, opus and mp3, not " + std::string (settings.format->name));

            settings.quality = args.number ("quality", 5.0, 0.0, 10.0);
        }

        if (args.has ("compression"))
        {
            if (settings.format->major != SF_FORMAT_FLAC)
                throw usageError ("render", "--compression applies to flac, not " + std::string (settings.format->name));

            settings.compression = args.whole ("compression", 5, 0, 8);
        }

        return settings;
    }

    // Each step relies on the ones before: the input gives the channels and rate, and the settings
    // are checked before the plug-in is loaded, so a bad option fails early. If a step throws,
    // what was made so far stays in the members until close().
    void RenderJob::open (const std::string& bundle)
    {
        input = std::make_unique<AudioInput> (in);

        if (input->channels() < 1 || input->channels() > 2)
            throw Failure { input->name() + " has " + std::to_string (input->channels()) + " channels: " VO3_PRODUCT_NAME " takes mono or stereo" };

        const auto settings = chooseOutputSettings();

        if (! settings.format->takesRate (input->sampleRate()))
            throw Failure { "cannot write " + out + ": " + input->name() + " is at " + describeRate (input->sampleRate()) + ", and "
                            + settings.format->name + " takes only " + listOfRates (settings.format->sampleRates)
                            + " (vo3 does not resample: choose another --type, or resample the input first)" };

        // The pedal is set up for blockSize samples at most, and both loops that feed it keep to
        // that.
        pedal = std::make_unique<Pedal> (bundle, input->sampleRate(), blockSize, input->channels());
        pedal->apply (args);
        pedal->prepare();

        target = std::make_unique<OutputTarget> (out);

        // Compares the target's resolved destination rather than the name as typed, and does so
        // before a writer exists. Standard input has no path to compare.
        if (in != "-" && sameFile (in, target->destinationPath()))
            throw Failure { "cannot write " + out + ": it is the input itself; choose another name" };

        // How long the ring-out lasts is known only once it has been rendered, so with --tail no
        // length is promised to the output.
        const auto tail = args.has ("tail");
        output = std::make_unique<AudioOutput> (*target, settings, input->sampleRate(), input->channels(), input->encoding(),
                                                input->metadata(), tail ? std::nullopt : input->declaredFrames());

        progress.sampleRate = input->sampleRate();
        // Zero stands for an unknown length. The total covers the input alone, and ringOut() does
        // not advance framesDone.
        progress.totalFrames = input->declaredFrames().value_or (0);
    }

    // The order matters: the ring-out must follow the last input block, and finish() must complete
    // the data before commit(). A throw from any earlier step skips commit(), so a broken input
    // never yields a completed output.
    void RenderJob::render()
    {
        pedal->settle();
        streamThrough();
        input->checkComplete();

        if (args.has ("tail"))
            ringOut();

        output->finish();
        target->commit();

        if (output->clippedSamples() > 0)
            report += "vo3: " + (out == "-" ? std::string ("standard output") : out) + ": " + std::to_string (output->clippedSamples())
                    + " samples clipped at full scale (write a float file with --bits float, or lower --level)\n";
    }

    void RenderJob::streamThrough()
    {
        const auto channels = input->channels();
        // The pedal overwrites the block it is given, while the output wants the input's samples
        // beside the processed ones, hence two buffers.
        juce::AudioBuffer<float> processed (channels, blockSize), original (channels, blockSize);
        std::vector<std::vector<int32_t>> integers ((size_t) channels, std::vector<int32_t> ((size_t) blockSize));
        std::vector<int32_t*> integerPointers;

        for (auto& channel : integers)
            integerPointers.push_back (channel.data());

        // read() fills the integer buffers whatever the input, but for a float input the output
        // gets null in their place.
        const auto keepsIntegers = ! input->encoding().isFloat();

        for (;;)
        {
            const auto count = input->read (original.getArrayOfWritePointers(), integerPointers.data(), blockSize);

            if (count == 0)
                break;

            // A view of the first count samples of processed, without a copy. It keeps a short
            // last block at its true length: 1000 frames in blocks of 512 end with one of 488.
            juce::AudioBuffer<float> block (processed.getArrayOfWritePointers(), channels, count);

            for (int c = 0; c < channels; ++c)
                block.copyFrom (c, 0, original, c, 0, count);

            pedal->process (block);
            output->write (block.getArrayOfReadPointers(), original.getArrayOfReadPointers(),
                           keepsIntegers ? integerPointers.data() : nullptr, count);
            progress.framesDone += count;
        }
    }

    void RenderJob::ringOut()
    {
        // The filters' ring-out, until a whole block stays below -120 dBFS
        // (a minute at most: flush-to-zero brings any tail to silence).
        const auto quiet = std::pow (10.0f, -120.0f / 20.0f);
        const auto channels = input->channels();
        juce::AudioBuffer<float> block (channels, blockSize), silence (channels, blockSize);
        silence.clear();

        // At 48000 Hz the limit is 2880000 samples, which is 5625 blocks of 512.
        for (int64_t ringing = 0; ringing < (int64_t) input->sampleRate() * 60; ringing += blockSize)
        {
            // The pedal works in place, so without this its last output would be fed back in as
            // input.
            block.clear();
            pedal->process (block);

            // Tested before writing, so the quiet block itself is left out of the file.
            if (block.getMagnitude (0, blockSize) < quiet)
                break;

            // No input lies behind these samples: silence stands in for the original, and there
            // are no integers to pass.
            output->write (block.getArrayOfReadPointers(), silence.getArrayOfReadPointers(), nullptr, blockSize);
        }
    }

    void RenderJob::close()
    {
        // Reverse order of creation. The output was built on a reference to the target, so it has
        // to go first.
        output.reset();
        target.reset();
        pedal.reset();
        input.reset();
    }
}
