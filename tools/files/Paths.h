// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

/** Names of files as vo3 handles them: plain strings, taken apart the same
    way everywhere. */
namespace vo3cli
{
    /** The last part of a path: "take.wav" of "takes/take.wav". */
    std::string nameOf (const std::string& path);

    /** The folder a path lies in: "takes" of "takes/take.wav", "." of "take.wav". */
    std::string parentOf (const std::string& path);

    /** The extension of a path, lower case, without the dot; empty when none. */
    std::string extensionOf (const std::string& path);

    /** The real file of the running program, from the kernel: never a name
        looked up again in the current folder or PATH. Empty when unknown. */
    std::string executablePath();
}
