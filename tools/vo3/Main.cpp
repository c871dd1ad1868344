/*  vo3: the VO-3 EQ pedal outside a DAW. It loads the built bundle through
    JUCE's VST3 hosting, the same path a DAW takes, and renders audio files
    through it, measures and plots its response, and snapshots its window.
*/

#include "hosting/PluginHost.h"
#include "vo3/Options.h"
#include "vo3/ResponsePlot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

using vo3cli::Failure;

namespace
{
    const char* const usage =
        "usage:\n"
        "  vo3 render IN OUT [settings] [--block N] [--preset FILE] [--save-preset FILE]\n"
        "  vo3 response --png FILE [--csv FILE] [--rate R] [settings] [--preset FILE]\n"
        "  vo3 snapshot --png FILE [settings] [--preset FILE]\n"
        "\n"
        "settings: --band100 DB --band200 DB --band400 DB --band800 DB --band1600 DB\n"
        "          --band3200 DB --band6400 DB --level DB (each -15 to +15) and --bypass\n"
        "every command: --plugin PATH, the VO-3 EQ.vst3 bundle to load (default: the one this\n"
        "build made, else ~/.vst3/VO-3 EQ.vst3)\n"
        "\n"
        "render reads WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo, at the file's own rate, and\n"
        "writes OUT in the format its extension names (else the input's), at the input's bit depth.\n";

    juce::File argumentFile (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::String bundlePath (const vo3cli::Arguments& args)
    {
        if (args.has ("plugin"))
        {
            const auto chosen = argumentFile (args.get ("plugin"));

            if (! chosen.exists())
                throw Failure { "no VO-3 EQ bundle at " + chosen.getFullPathName() };

            return chosen.getFullPathName();
        }

        for (const auto& candidate : { juce::File (VO3_DEFAULT_BUNDLE),
                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/VO-3 EQ.vst3") })
            if (candidate.exists())
                return candidate.getFullPathName();

        throw Failure { "no VO-3 EQ bundle found: build and install it with scripts/build-and-install.sh, or name one with --plugin" };
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPedal (const vo3cli::Arguments& args, double sampleRate, int blockSize, int channels)
    {
        juce::String error;
        auto instance = vo3host::load (bundlePath (args), sampleRate, blockSize, error);

        if (instance == nullptr)
            throw Failure { error };

        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        if (! instance->setBusesLayout (layout))
            throw Failure { "the plug-in refused a " + set.getDescription() + " layout" };

        return instance;
    }

    /** The pedal's own parameter of that name: the host adds a "Bypass" of its own. */
    juce::AudioProcessorParameter& pedalParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter != instance.getBypassParameter() && parameter->getName (100) == name)
                return *parameter;

        throw Failure { "the loaded plug-in has no parameter \"" + name + "\": is it VO-3 EQ?" };
    }

    /** A preset first, then the settings named on the command line over it. */
    void applySettings (juce::AudioPluginInstance& instance, const vo3cli::Arguments& args)
    {
        if (args.has ("preset"))
            vo3host::restoreProcessorState (instance, vo3cli::readPreset (argumentFile (args.get ("preset"))));

        for (int k = 0; k < vo3cli::numSettings; ++k)
            if (const auto& db = args.settings.valuesDb[(size_t) k])
                pedalParameter (instance, vo3cli::settingName (k)).setValueNotifyingHost ((*db - vo3cli::minimumDb) / (vo3cli::maximumDb - vo3cli::minimumDb));

        if (args.settings.bypass)
            pedalParameter (instance, "Bypass").setValueNotifyingHost (1.0f);

        if (args.has ("save-preset"))
        {
            const auto block = vo3host::processorState (instance);

            if (block.isEmpty())
                throw Failure { "the plug-in gave no state to save" };

            vo3cli::writeAtomically (argumentFile (args.get ("save-preset")), block.getData(), block.getSize());
        }
    }

    //==============================================================================
    class ProgressBar
    {
    public:
        explicit ProgressBar (juce::int64 total) : total (total), shown (isatty (fileno (stderr)) != 0 && total > 0) {}

        void update (juce::int64 done)
        {
            const auto percent = (int) (100 * done / total);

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
        juce::int64 total;
        bool shown;
        int lastPercent = -1;
    };

    int nearestBitDepth (juce::AudioFormat& format, int wanted)
    {
        const auto depths = format.getPossibleBitDepths();

        if (depths.contains (wanted) || depths.isEmpty())
            return wanted;

        auto best = depths.getFirst();

        for (auto depth : depths)
            if (std::abs (depth - wanted) < std::abs (best - wanted))
                best = depth;

        return best;
    }

    int render (const vo3cli::Arguments& args)
    {
        if (args.positional.size() != 2)
            throw Failure { "render takes an input and an output file\n" + juce::String (usage), 2 };

        const auto input = argumentFile (args.positional[0]);
        const auto output = argumentFile (args.positional[1]);
        const auto blockSize = (int) args.number ("block", 512, 1, 65536);

        if (! input.existsAsFile())
            throw Failure { input.getFullPathName() + ": no such file" };

        if (! juce::FileInputStream (input).openedOk())
            throw Failure { "cannot read " + input.getFullPathName() };

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // By content, not by name: every format gets a look at the stream.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::FileInputStream> (input)));

        if (reader == nullptr)
            throw Failure { input.getFullPathName() + " is not an audio file vo3 reads (WAV, AIFF, FLAC, Ogg Vorbis)" };

        const auto channels = (int) reader->numChannels;

        if (channels < 1 || channels > 2)
            throw Failure { input.getFullPathName() + " has " + juce::String (channels) + " channels: VO-3 EQ takes mono or stereo" };

        auto* outputFormat = formats.findFormatForFileExtension (output.getFileExtension());

        for (int i = 0; outputFormat == nullptr && i < formats.getNumKnownFormats(); ++i)
            if (formats.getKnownFormat (i)->getFormatName() == reader->getFormatName())
                outputFormat = formats.getKnownFormat (i);

        if (outputFormat == nullptr || ! outputFormat->canDoStereo())
            outputFormat = formats.getDefaultFormat();

        auto pedal = loadPedal (args, reader->sampleRate, blockSize, channels);
        applySettings (*pedal, args);
        pedal->prepareToPlay (reader->sampleRate, blockSize);

        vo3cli::AtomicFile outputFile (output);
        std::unique_ptr<juce::AudioFormatWriter> writer;

        {
            auto stream = std::make_unique<juce::FileOutputStream> (outputFile.file());

            if (! stream->openedOk())
                throw Failure { "cannot write " + output.getFullPathName() };

            const auto bits = nearestBitDepth (*outputFormat, (int) reader->bitsPerSample);
            writer.reset (outputFormat->createWriterFor (stream.get(), reader->sampleRate, (unsigned int) channels,
                                                         bits, {}, 0));

            if (writer == nullptr)
                throw Failure { "cannot write " + outputFormat->getFormatName() + " at " + juce::String (reader->sampleRate)
                                + " Hz and " + juce::String (bits) + " bits" };

            stream.release();   // the writer owns it now
        }

        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        ProgressBar progress (reader->lengthInSamples > (juce::int64) (reader->sampleRate * 10.0) ? reader->lengthInSamples : 0);

        for (juce::int64 position = 0; position < reader->lengthInSamples; position += blockSize)
        {
            const auto count = (int) std::min<juce::int64> (blockSize, reader->lengthInSamples - position);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, count);

            if (! reader->read (&block, 0, count, position, true, true))
                throw Failure { "cannot read " + input.getFullPathName() + " past sample " + juce::String (position) };

            pedal->processBlock (block, midi);

            if (! writer->writeFromAudioSampleBuffer (block, 0, count))
                throw Failure { "cannot write " + output.getFullPathName() };

            progress.update (position + count);
        }

        pedal->releaseResources();
        writer.reset();   // completes the file's header

        if (! outputFile.file().existsAsFile() || outputFile.file().getSize() == 0)
            throw Failure { "cannot write " + output.getFullPathName() };

        outputFile.commit();
        return 0;
    }

    //==============================================================================
    /** The pedal's magnitude response, measured: once every smoothed value has
        settled, an impulse goes in and the response that comes out is
        evaluated at each frequency. */
    std::vector<ResponsePoint> measureResponse (juce::AudioPluginInstance& pedal, double sampleRate)
    {
        constexpr int blockSize = 512;
        constexpr int impulseLength = 1 << 16;
        pedal.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> block (1, blockSize);
        juce::MidiBuffer midi;

        for (int i = 0; i < (int) sampleRate / blockSize + 1; ++i)
        {
            block.clear();
            pedal.processBlock (block, midi);
        }

        std::vector<float> impulseResponse;

        for (int start = 0; start < impulseLength; start += blockSize)
        {
            block.clear();

            if (start == 0)
                block.setSample (0, 0, 1.0f);

            pedal.processBlock (block, midi);
            impulseResponse.insert (impulseResponse.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        pedal.releaseResources();

        std::vector<double> frequencies;
        const auto highest = std::min (20000.0, sampleRate * 0.49);

        for (double hz = 20.0; hz <= highest; hz *= std::pow (2.0, 1.0 / 48.0))
            frequencies.push_back (hz);

        for (const auto& band : vo3::bands)
            if (band.frequencyHz <= highest)
                frequencies.push_back (band.frequencyHz);

        std::sort (frequencies.begin(), frequencies.end());

        std::vector<ResponsePoint> response;

        for (auto hz : frequencies)
        {
            const auto step = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
            double real = 0.0, imaginary = 0.0;

            for (size_t n = 0; n < impulseResponse.size(); ++n)
            {
                real += impulseResponse[n] * std::cos (step * (double) n);
                imaginary -= impulseResponse[n] * std::sin (step * (double) n);
            }

            response.push_back ({ hz, 20.0 * std::log10 (std::hypot (real, imaginary)) });
        }

        return response;
    }

    int response (const vo3cli::Arguments& args)
    {
        if (! args.has ("png") && ! args.has ("csv"))
            throw Failure { "response needs --png FILE, --csv FILE or both\n" + juce::String (usage), 2 };

        if (! args.positional.isEmpty())
            throw Failure { "response takes no file arguments: name the outputs with --png and --csv", 2 };

        const auto sampleRate = args.number ("rate", 48000.0, 8000.0, 384000.0);
        auto pedal = loadPedal (args, sampleRate, 512, 1);
        applySettings (*pedal, args);
        const auto points = measureResponse (*pedal, sampleRate);

        if (args.has ("csv"))
        {
            juce::String csv ("frequency_hz,gain_db\n");

            for (const auto& point : points)
                csv << juce::String (point.frequencyHz, 3) << "," << juce::String (point.gainDb, 4) << "\n";

            vo3cli::writeAtomically (argumentFile (args.get ("csv")), csv.toRawUTF8(), csv.getNumBytesAsUTF8());
        }

        if (args.has ("png"))
        {
            const auto title = "VO-3 EQ magnitude response, measured at " + juce::String (sampleRate / 1000.0) + " kHz";
            const auto subtitle = args.settings.describe()
                                  + (args.has ("preset") ? " (over preset " + argumentFile (args.get ("preset")).getFileName() + ")" : "");
            const auto image = drawResponsePlot (points, title, subtitle);
            juce::MemoryOutputStream png;
            juce::PNGImageFormat().writeImageToStream (image, png);
            vo3cli::writeAtomically (argumentFile (args.get ("png")), png.getData(), png.getDataSize());
        }

        return 0;
    }

    //==============================================================================
    /** The window is drawn by the plug-in's own editor code, linked into a
        sibling program: a hosted editor is a foreign native window. */
    int snapshot (int argc, char* argv[])
    {
        const auto helper = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("vo3-snapshot");

        if (! helper.existsAsFile())
            throw Failure { "vo3-snapshot is missing beside vo3 (" + helper.getFullPathName() + ")" };

        std::vector<char*> arguments { const_cast<char*> (helper.getFullPathName().toRawUTF8()) };

        for (int i = 2; i < argc; ++i)
            arguments.push_back (argv[i]);

        arguments.push_back (nullptr);
        execv (arguments[0], arguments.data());
        throw Failure { "cannot run " + helper.getFullPathName() };
    }
}

int main (int argc, char* argv[])
{
    if (argc < 2 || juce::String (argv[1]) == "help" || juce::String (argv[1]) == "--help")
    {
        std::cout << usage;
        return argc < 2 ? 2 : 0;
    }

    const juce::String command (argv[1]);

    try
    {
        if (command == "snapshot")
            return snapshot (argc, argv);

        juce::ScopedJuceInitialiser_GUI juceRuntime;
        juce::StringArray rest;

        for (int i = 2; i < argc; ++i)
            rest.add (juce::String::fromUTF8 (argv[i]));

        if (command == "render")
            return render (vo3cli::parse (rest, { "block", "preset", "save-preset", "plugin" }));

        if (command == "response")
            return response (vo3cli::parse (rest, { "png", "csv", "rate", "preset", "save-preset", "plugin" }));

        throw Failure { "unknown command \"" + command + "\"\n" + juce::String (usage), 2 };
    }
    catch (const Failure& failure)
    {
        std::cerr << "vo3: " << failure.message << std::endl;
        return failure.exitCode;
    }
}
