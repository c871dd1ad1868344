// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

/** The pedal drawn by its own code, as a window of any format must show it:
    `vo3 snapshot` draws the editor with JUCE's software renderer, as the
    windows do, into a PNG, read back here row by row as 0xRRGGBB. */
namespace pedalPicture
{
    /** At a scale, with the tool's settings options ("--band100 15 --bypass"); empty if it could not be drawn. */
    inline std::vector<uint32_t> drawnAt (float scale, int& width, int& height, const std::string& settings = {})
    {
        char folder[] = "/tmp/vo3-picture-XXXXXX";
        std::vector<uint32_t> pixels;

        if (mkdtemp (folder) == nullptr)
            return pixels;

        const auto png = std::string (folder) + "/pedal.png";
        const auto* tool = std::getenv ("VO3_TEST_TOOL") != nullptr ? std::getenv ("VO3_TEST_TOOL") : VO3_TOOL_PATH;
        const auto command = std::string ("'") + tool + "' snapshot --scale " + std::to_string (scale) + " " + settings + " --png " + png;

        if (std::system (command.c_str()) == 0)
        {
            png_image image {};
            image.version = PNG_IMAGE_VERSION;

            if (png_image_begin_read_from_file (&image, png.c_str()) != 0)
            {
                image.format = PNG_FORMAT_RGB;
                std::vector<png_byte> rgb (PNG_IMAGE_SIZE (image));

                if (png_image_finish_read (&image, nullptr, rgb.data(), 0, nullptr) != 0)
                {
                    width = (int) image.width;
                    height = (int) image.height;

                    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
                        pixels.push_back ((uint32_t) rgb[i] << 16 | (uint32_t) rgb[i + 1] << 8 | rgb[i + 2]);
                }
            }
        }

        std::remove (png.c_str());
        rmdir (folder);
        return pixels;
    }

    /** How many pixels a capture shows otherwise than the pedal drawn, a missing one counting as one. */
    inline size_t differingPixels (const std::vector<uint32_t>& shown, const std::vector<uint32_t>& drawn)
    {
        size_t differing = shown.size() > drawn.size() ? shown.size() - drawn.size() : drawn.size() - shown.size();

        for (size_t i = 0; i < shown.size() && i < drawn.size(); ++i)
            differing += shown[i] != drawn[i] ? 1 : 0;

        return differing;
    }
}
