// SPDX-License-Identifier: GPL-3.0-or-later

#include "Paths.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace vo3cli
{
    // Takes path strings apart at their last slash and last dot without looking at the disk, and
    // asks the kernel for the running program's own file. extensionOf works on what nameOf
    // returns, so a dot in a folder's name never counts.
    std::string nameOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    std::string parentOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');

        if (slash == std::string::npos)
            return ".";

        // For "/take.wav" the slash is at 0, and cutting there would leave an empty name.
        return slash == 0 ? "/" : path.substr (0, slash);
    }

    std::string extensionOf (const std::string& path)
    {
        const auto name = nameOf (path);
        const auto dot = name.find_last_of ('.');

        // A leading dot marks a hidden file: ".vst3" has no extension, "a.tar.GZ" has "gz".
        if (dot == std::string::npos || dot == 0)
            return {};

        auto extension = name.substr (dot + 1);
        std::transform (extension.begin(), extension.end(), extension.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return extension;
    }

    std::string executablePath()
    {
        char path[PATH_MAX];
        // readlink adds no terminating zero, so the length it returns bounds the string.
        const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
        return length > 0 ? std::string (path, (size_t) length) : std::string();
    }
}
