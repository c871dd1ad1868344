// SPDX-License-Identifier: GPL-3.0-or-later

/*  Measures what a JACK client does to an 800 Hz sine: plays it into one port,
    records another, and prints the gain at 800 Hz in dB. For the board's tests,
    whose pedal runs in mod-host as a JACK client.

        vo3-jack-probe SEND_TO RECEIVE_FROM

    On the JACK server the environment names (JACK_DEFAULT_SERVER).
*/

#include "hosts/JackRig.h"

#include <cstdio>
#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: vo3-jack-probe SEND_TO RECEIVE_FROM\n";
        return 2;
    }

    constexpr float amplitude = 0.25f;
    jackRig::Probe probe (800.0, amplitude);

    if (! probe.ready() || ! probe.waitForPort (argv[1]) || ! probe.waitForPort (argv[2])
        || ! probe.connect ("vo3-probe:out", argv[1]) || ! probe.connect (argv[2], "vo3-probe:in_1"))
    {
        std::cerr << "vo3-jack-probe: cannot reach " << argv[1] << " and " << argv[2] << "\n";
        return 1;
    }

    // A quarter of a second for the connections and any glide to settle, then a second measured.
    if (! probe.waitForAudio (0.25))
    {
        std::cerr << "vo3-jack-probe: the server does not run\n";
        return 1;
    }

    const auto recorded = probe.record (1.0);
    std::printf ("%.3f\n", jackRig::levelDb (recorded[0], 800.0, amplitude));
    return 0;
}
