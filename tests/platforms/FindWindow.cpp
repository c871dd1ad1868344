// SPDX-License-Identifier: GPL-3.0-or-later

/*  Waits for a top-level window with a given title to show, says its inside
    size, and asks it to close: how the tests see a Windows program start
    under Wine.

        vo3-find-window TITLE SECONDS
*/

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: vo3-find-window TITLE SECONDS\n");
        return 2;
    }

    std::wstring title (std::strlen (argv[1]) + 1, L'\0');
    title.resize ((size_t) MultiByteToWideChar (CP_UTF8, 0, argv[1], -1, title.data(), (int) title.size()) - 1);
    const auto until = GetTickCount() + (DWORD) (std::atof (argv[2]) * 1000.0);

    for (;;)
    {
        if (auto* window = FindWindowW (nullptr, title.c_str()); window != nullptr && IsWindowVisible (window))
        {
            RECT inside {};
            GetClientRect (window, &inside);
            std::printf ("\"%s\" is showing, %ld x %ld inside\n", argv[1], inside.right - inside.left, inside.bottom - inside.top);
            std::fflush (stdout);
            PostMessageW (window, WM_CLOSE, 0, 0);
            return 0;
        }

        if (GetTickCount() > until)
        {
            std::printf ("no window \"%s\" showed in %s s\n", argv[1], argv[2]);
            return 1;
        }

        Sleep (100);
    }
}
