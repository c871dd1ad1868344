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

    /** What an MPEG audio file (MP3) says of its own length. Only a Xing,
        Info or VBRI header in its first frame counts its frames; without one,
        the length a decoder gives before decoding is an estimate from the
        file's size. A file cut short ends inside a frame. */
    struct MpegLength
    {
        bool counted = false;    // the first frame carries the count of frames
        bool cutShort = false;   // the last frame's header says it runs past the end
    };

    MpegLength mpegLengthOf (int fd);
}
