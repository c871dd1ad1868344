// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

/*  What a window shows, read back as a Windows program sees it, for the tests
    under Wine to keep as pictures.
*/

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vo3test
{
    /** The window's inside, width by height from its top left, as 24-bit RGB rows from the top. */
    inline std::vector<unsigned char> capture (HWND window, int width, int height)
    {
        BITMAPINFO format {};
        format.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        format.bmiHeader.biWidth = width;
        format.bmiHeader.biHeight = -height;   // rows from the top
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;

        auto* windowContext = GetDC (window);
        auto* memoryContext = CreateCompatibleDC (windowContext);
        void* pixels = nullptr;
        auto* bitmap = CreateDIBSection (windowContext, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
        auto* previous = SelectObject (memoryContext, bitmap);
        BitBlt (memoryContext, 0, 0, width, height, windowContext, 0, 0, SRCCOPY);
        GdiFlush();

        std::vector<unsigned char> rgb ((size_t) (width * height * 3));
        const auto* bgra = static_cast<const unsigned char*> (pixels);

        for (size_t i = 0; i < (size_t) (width * height); ++i)
        {
            rgb[3 * i] = bgra[4 * i + 2];
            rgb[3 * i + 1] = bgra[4 * i + 1];
            rgb[3 * i + 2] = bgra[4 * i];
        }

        SelectObject (memoryContext, previous);
        DeleteObject (bitmap);
        DeleteDC (memoryContext);
        ReleaseDC (window, windowContext);
        return rgb;
    }

    /** Writes RGB rows as a PPM; false when the file cannot be written. */
    inline bool writePpm (const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
    {
        auto* file = std::fopen (path.c_str(), "wb");

        if (file == nullptr)
            return false;

        std::fprintf (file, "P6\n%d %d\n255\n", width, height);
        const auto written = std::fwrite (rgb.data(), 1, rgb.size(), file) == rgb.size();
        return std::fclose (file) == 0 && written;
    }
}
