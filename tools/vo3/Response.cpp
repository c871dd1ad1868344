// SPDX-License-Identifier: GPL-3.0-or-later

/*  vo3 response: the pedal's magnitude response, measured with sines. */

#include "Parameters.h"
#include "Commands.h"
#include "Identity.h"
#include "files/OutputTarget.h"
#include "files/Paths.h"
#include "pedal/Pedal.h"
#include "ResponsePlot.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace vo3cli
{
    namespace
    {
        /** The frequencies to measure: 1/48 octave apart from 20 Hz to 20 kHz
            (or just below half the rate), and every band's centre. */
        std::vector<double> frequenciesFor (double sampleRate)
        {
            std::vector<double> frequencies;
            const auto highest = std::min (20000.0, sampleRate * 0.49);

            for (double hz = 20.0; hz <= highest; hz *= std::pow (2.0, 1.0 / 48.0))
                frequencies.push_back (hz);

            for (const auto& band : vo3::bands)
                if (band.frequencyHz <= highest)
                    frequencies.push_back (band.frequencyHz);

            std::sort (frequencies.begin(), frequencies.end());
            return frequencies;
        }

        /** Gain at one frequency: a sine through the settled pedal, its
            transient left to die away (a tenth of a second is over a dozen
            time constants of the slowest filter at any rate), then the
            steady output fitted with a sine and a cosine by least squares,
            which is exact for a sinusoid over any stretch of samples. An
            impulse response would not do: at high rates the float filters'
            rounding shows in it near DC as a false gain. */
        double measureGainDb (Pedal& pedal, double sampleRate, double hz, int blockSize)
        {
            constexpr double amplitude = 0.5;
            const auto settleSamples = (int) (0.1 * sampleRate);
            const auto cycles = std::max (4.0, std::ceil (0.05 * hz));
            const auto measureSamples = (int) std::ceil (cycles * sampleRate / hz);
            const auto step = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;

            juce::AudioBuffer<float> block (1, blockSize);
            double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
            int64_t n = 0;

            for (int start = 0; start < settleSamples + measureSamples; start += blockSize)
            {
                const auto count = std::min (blockSize, settleSamples + measureSamples - start);
                juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 1, count);

                for (int i = 0; i < count; ++i)
                    part.setSample (0, i, (float) (amplitude * std::sin (step * (double) (n + i))));

                pedal.process (part);

                for (int i = 0; i < count; ++i, ++n)
                {
                    if (n < settleSamples)
                        continue;

                    const auto s = std::sin (step * (double) n), c = std::cos (step * (double) n), y = (double) part.getSample (0, i);
                    ss += s * s;
                    sc += s * c;
                    cc += c * c;
                    ys += y * s;
                    yc += y * c;
                }
            }

            const auto determinant = ss * cc - sc * sc;
            const auto a = (ys * cc - yc * sc) / determinant;
            const auto b = (yc * ss - ys * sc) / determinant;
            return 20.0 * std::log10 (std::hypot (a, b) / amplitude);
        }
    }

    int response (const Arguments& args)
    {
        if (! args.has ("png") && ! args.has ("csv"))
            throw usageError ("response", "response needs --png FILE, --csv FILE or both");

        if (! args.positional.empty())
            throw usageError ("response", "response takes no file arguments: name the outputs with --png and --csv");

        if (args.has ("png") && args.has ("csv") && args.get ("png") == "-" && args.get ("csv") == "-")
            throw usageError ("response", "only one of --png and --csv can go to standard output");

        if (args.has ("png") && args.get ("png") != "-" && extensionOf (args.get ("png")) != "png")
            throw usageError ("response", "--png writes PNG: give the file a .png name");

        const auto sampleRate = args.number ("rate", 48000.0, 8000.0, 384000.0);
        const auto scale = (float) args.number ("scale", 1.0, 0.25, 4.0);
        const auto bundle = findBundle (args);
        checkBundle (bundle);
        const juce::ScopedJuceInitialiser_GUI juceRuntime;

        constexpr int blockSize = 512;
        Pedal pedal (bundle, sampleRate, blockSize, 1);
        pedal.apply (args);
        pedal.prepare();
        pedal.settle();

        // Every file is written beside its place first, and all are moved
        // into place only once each could be written.
        std::vector<std::unique_ptr<OutputTarget>> written;

        if (args.has ("save-preset"))
            written.push_back (pedal.writePresetBeside (args.get ("save-preset")));

        std::vector<ResponsePoint> points;

        for (auto hz : frequenciesFor (sampleRate))
            points.push_back ({ hz, measureGainDb (pedal, sampleRate, hz, blockSize) });

        if (args.has ("csv"))
        {
            std::ostringstream csv;
            csv.precision (3);
            csv << std::fixed << "frequency_hz,gain_db\n";

            for (const auto& point : points)
                csv << std::setprecision (3) << point.frequencyHz << "," << std::setprecision (4) << point.gainDb << "\n";

            const auto text = csv.str();
            written.push_back (writeBeside (args.get ("csv"), text.data(), text.size()));
        }

        if (args.has ("png"))
        {
            std::ostringstream title;
            title << VO3_PRODUCT_NAME " magnitude response, measured at " << sampleRate / 1000.0 << " kHz";
            auto subtitle = describe (pedal.valuesDb(), pedal.bypassed());

            if (args.has ("preset"))
                subtitle += " (preset " + juce::File (args.get ("preset")).getFileName().toStdString() + ")";

            const auto image = drawResponsePlot (points, title.str(), subtitle, scale);
            juce::MemoryOutputStream png;
            juce::PNGImageFormat().writeImageToStream (image, png);
            written.push_back (writeBeside (args.get ("png"), png.getData(), png.getDataSize()));
        }

        for (auto& file : written)
            file->commit();

        return 0;
    }
}
