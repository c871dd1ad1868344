// SPDX-License-Identifier: GPL-3.0-or-later

/*  Waits for a top-level window whose title starts with the one given to
    show, says its title and inside size, and asks it to close: how the tests
    see a Windows program start under Wine.

        vo3-find-window TITLE SECONDS
*/

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    struct Search
    {
        const std::wstring& start;
        HWND found = nullptr;
    };

    HWND findWindowTitled (const std::wstring& start)
    {
        Search search { start };

        EnumWindows ([] (HWND window, LPARAM parameter) -> BOOL
        {
            auto& search = *reinterpret_cast<Search*> (parameter);
            wchar_t title[512] {};
            GetWindowTextW (window, title, 512);

            if (IsWindowVisible (window) && std::wstring (title).rfind (search.start, 0) == 0)
            {
                search.found = window;
                return FALSE;
            }

            return TRUE;
        }, reinterpret_cast<LPARAM> (&search));

        return search.found;
    }
}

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
        if (auto* window = findWindowTitled (title); window != nullptr)
        {
            RECT inside {};
            GetClientRect (window, &inside);
            char shown[512] {};
            GetWindowTextA (window, shown, (int) sizeof (shown));
            std::printf ("\"%s\" is showing, %ld x %ld inside\n", shown, inside.right - inside.left, inside.bottom - inside.top);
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
