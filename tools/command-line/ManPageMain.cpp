// SPDX-License-Identifier: GPL-3.0-or-later

/*  Writes the vo3(1) manual page, made from the same table as vo3's help.
    The build runs it; it needs nothing but that table, so a build for
    another machine runs it under that machine's emulator.

        vo3-manpage OUTPUT
*/

#include "Help.h"
#include "files/OutputTarget.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: vo3-manpage OUTPUT\n";
        return 2;
    }

    try
    {
        const auto page = vo3cli::manPage();
        vo3cli::writeWholeFile (argv[1], page.data(), page.size());
        return 0;
    }
    catch (...)
    {
        return vo3cli::reportCurrentException();
    }
}
