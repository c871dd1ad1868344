// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

/** Checks of an input file that libsndfile does not make: it quietly reads
    what is there. Both look at the file itself, so they need a descriptor that
    can be read at any position (a file, not a pipe). */
namespace vo3cli
{
    /** For WAV and AIFF, whose headers declare how much audio follows: true
        when the file holds less. */
    bool shorterThanItsHeaderSays (int fd);

    /** An Ogg stream cut short lacks the end-of-stream mark on its last page. */
    bool oggStreamIsCut (int fd);
}
