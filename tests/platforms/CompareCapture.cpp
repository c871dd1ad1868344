// SPDX-License-Identifier: GPL-3.0-or-later

/*  Holds a capture of the pedal's window made on another system (a PPM from
    the Windows build under Wine) to the pedal drawn here (a PNG from
    `vo3 snapshot`), loosely: another system draws its text with other
    fonts and rounds its gradients its own way, so pixels are not compared
    one by one, but the picture as a whole and in blocks of 10 x 10 pixels.

        vo3-compare-capture REFERENCE.png CAPTURE.ppm

    The same measure is taken against a picture of the pedal's mean colour
    alone, which must fail it: the measure tells the pedal from no pedal.
*/

#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;

        const unsigned char* at (int x, int y) const { return rgb.data() + 3 * ((size_t) y * (size_t) width + (size_t) x); }
    };

    Picture readPng (const std::string& path)
    {
        Picture picture;
        png_image image {};
        image.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_file (&image, path.c_str()) == 0)
            return picture;

        image.format = PNG_FORMAT_RGB;
        picture.width = (int) image.width;
        picture.height = (int) image.height;
        picture.rgb.resize (PNG_IMAGE_SIZE (image));

        if (png_image_finish_read (&image, nullptr, picture.rgb.data(), 0, nullptr) == 0)
            return {};

        return picture;
    }

    Picture readPpm (const std::string& path)
    {
        Picture picture;
        std::ifstream file (path, std::ios::binary);
        std::string magic;
        int maximum = 0;
        file >> magic >> picture.width >> picture.height >> maximum;
        file.get();

        if (magic != "P6" || maximum != 255 || picture.width <= 0 || picture.height <= 0)
            return {};

        picture.rgb.resize ((size_t) picture.width * (size_t) picture.height * 3);
        file.read (reinterpret_cast<char*> (picture.rgb.data()), (std::streamsize) picture.rgb.size());
        return file ? picture : Picture {};
    }

    struct Likeness
    {
        double meanDifference;     // per colour channel, of 255
        double blocksApart;        // the share of 10 x 10 blocks whose mean colours differ by more than 40
    };

    Likeness likeness (const Picture& a, const Picture& b)
    {
        double total = 0.0;

        for (size_t i = 0; i < a.rgb.size(); ++i)
            total += std::abs ((int) a.rgb[i] - (int) b.rgb[i]);

        int blocks = 0, apart = 0;

        for (int top = 0; top + 10 <= a.height; top += 10)
        {
            for (int left = 0; left + 10 <= a.width; left += 10)
            {
                double sums[2][3] {};

                for (int y = top; y < top + 10; ++y)
                    for (int x = left; x < left + 10; ++x)
                        for (int c = 0; c < 3; ++c)
                        {
                            sums[0][c] += a.at (x, y)[c];
                            sums[1][c] += b.at (x, y)[c];
                        }

                ++blocks;

                for (int c = 0; c < 3; ++c)
                    if (std::abs (sums[0][c] - sums[1][c]) / 100.0 > 40.0)
                    {
                        ++apart;
                        break;
                    }
            }
        }

        return { total / (double) a.rgb.size(), (double) apart / (double) blocks };
    }

    bool alike (const Likeness& found) { return found.meanDifference < 20.0 && found.blocksApart < 0.05; }
}

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: vo3-compare-capture REFERENCE.png CAPTURE.ppm\n");
        return 2;
    }

    const auto reference = readPng (argv[1]);
    const auto capture = readPpm (argv[2]);

    if (reference.rgb.empty() || capture.rgb.empty())
    {
        std::printf ("cannot read %s\n", reference.rgb.empty() ? argv[1] : argv[2]);
        return 1;
    }

    if (reference.width != capture.width || reference.height != capture.height)
    {
        std::printf ("the capture is %d x %d, the pedal %d x %d\n", capture.width, capture.height, reference.width, reference.height);
        return 1;
    }

    // No pedal at all: the whole picture in the pedal's mean colour.
    auto plain = reference;
    double mean[3] {};

    for (size_t i = 0; i < plain.rgb.size(); ++i)
        mean[i % 3] += plain.rgb[i];

    for (size_t i = 0; i < plain.rgb.size(); ++i)
        plain.rgb[i] = (unsigned char) std::lround (mean[i % 3] / (double) (plain.rgb.size() / 3));

    const auto found = likeness (reference, capture);
    const auto control = likeness (reference, plain);
    std::printf ("the capture: %.1f of 255 apart on average, %.1f%% of its blocks apart; a plain picture: %.1f, %.1f%%\n",
                 found.meanDifference, 100.0 * found.blocksApart, control.meanDifference, 100.0 * control.blocksApart);

    if (alike (control))
    {
        std::printf ("the measure cannot tell the pedal from a plain picture\n");
        return 1;
    }

    return alike (found) ? 0 : 1;
}
