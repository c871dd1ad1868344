// SPDX-License-Identifier: GPL-3.0-or-later

/*  Goes through an installer's pages as a user who takes every default does:
    waits for its window, and on each page says the page's heading (and the
    text of a welcome or finish page), keeps a picture of it
    (FOLDER/page-N.ppm) and presses the button that goes on (Next, Install,
    Finish: the dialog's IDOK), until the window closes. The window is the one
    whose title starts with TITLE, as installers add the page's name to it.

        vo3-click-through TITLE SECONDS FOLDER

    SECONDS bounds the wait for each page.
*/

#include "WindowCapture.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    // Where NSIS's modern pages keep their headings: the header above the
    // inner pages, and the large title of the welcome and finish pages, with
    // their text below it.
    constexpr int headerTitle = 1037;
    constexpr int bigPageTitle = 1201;
    constexpr int bigPageText = 1202;
    const std::string noHeading = "(no heading)";

    std::string textOf (HWND control)
    {
        wchar_t text[512] {};

        if (control == nullptr || ! IsWindowVisible (control) || GetWindowTextW (control, text, 512) == 0)
            return {};

        char utf8[1024] {};
        WideCharToMultiByte (CP_UTF8, 0, text, -1, utf8, sizeof (utf8), nullptr, nullptr);
        return utf8;
    }

    /** The text of a welcome or finish page, its lines joined by " / "; empty on other pages. */
    std::string bigPageTextOf (HWND window)
    {
        for (auto* page = FindWindowExW (window, nullptr, L"#32770", nullptr); page != nullptr;
             page = FindWindowExW (window, page, L"#32770", nullptr))
        {
            auto text = textOf (GetDlgItem (page, bigPageText));

            for (size_t at; (at = text.find ("\r\n")) != std::string::npos;)
                text.replace (at, 2, " / ");

            if (! text.empty())
                return text;
        }

        return {};
    }

    std::string headingOf (HWND window)
    {
        if (auto heading = textOf (GetDlgItem (window, headerTitle)); ! heading.empty())
            return heading;

        // The welcome and finish pages: a dialog inside the window.
        for (auto* page = FindWindowExW (window, nullptr, L"#32770", nullptr); page != nullptr;
             page = FindWindowExW (window, page, L"#32770", nullptr))
        {
            if (auto heading = textOf (GetDlgItem (page, bigPageTitle)); ! heading.empty())
                return heading;
        }

        return noHeading;
    }

    /** The window's inside as shown, written as a PPM. */
    bool savePicture (HWND window, const std::string& path)
    {
        RECT inside {};
        GetClientRect (window, &inside);
        return vo3test::writePpm (path, inside.right, inside.bottom, vo3test::capture (window, inside.right, inside.bottom));
    }

    /** The visible top-level window whose title starts with this (installers add the page's name). */
    HWND findWindow (const std::wstring& title)
    {
        struct Search { const std::wstring& title; HWND found; } search { title, nullptr };

        EnumWindows ([] (HWND window, LPARAM context) -> BOOL
                     {
                         auto& search = *reinterpret_cast<Search*> (context);
                         wchar_t text[512] {};
                         GetWindowTextW (window, text, 512);

                         if (! IsWindowVisible (window) || std::wstring (text).rfind (search.title, 0) != 0)
                             return TRUE;

                         search.found = window;
                         return FALSE;
                     },
                     reinterpret_cast<LPARAM> (&search));

        return search.found;
    }

    /** The installer's window once a page is ready to go on from: its button enabled, and settled. */
    HWND waitForPage (const std::wstring& title, DWORD until)
    {
        while (GetTickCount() < until)
        {
            auto* window = findWindow (title);
            auto* next = window != nullptr ? GetDlgItem (window, IDOK) : nullptr;

            if (next != nullptr && IsWindowVisible (window) && IsWindowEnabled (next))
            {
                Sleep (700);   // the page's own drawing, done
                return window;
            }

            Sleep (100);
        }

        return nullptr;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: vo3-click-through TITLE SECONDS FOLDER\n");
        return 2;
    }

    std::wstring title (std::strlen (argv[1]) + 1, L'\0');
    title.resize ((size_t) MultiByteToWideChar (CP_UTF8, 0, argv[1], -1, title.data(), (int) title.size()) - 1);
    const auto seconds = (DWORD) (std::atof (argv[2]) * 1000.0);
    const std::string folder = argv[3];

    for (int page = 1;; ++page)
    {
        auto* window = waitForPage (title, GetTickCount() + seconds);

        if (window == nullptr)
        {
            if (page > 1 && findWindow (title) == nullptr)
                return 0;   // closed by the last page's button

            std::printf ("no page of \"%s\" was ready in %s s\n", argv[1], argv[2]);
            return 1;
        }

        const auto picture = folder + "/page-" + std::to_string (page) + ".ppm";
        std::printf ("page %d: %s\n", page, headingOf (window).c_str());

        if (const auto text = bigPageTextOf (window); ! text.empty())
            std::printf ("text %d: %s\n", page, text.c_str());

        std::fflush (stdout);

        if (! savePicture (window, picture))
        {
            std::printf ("cannot write %s\n", picture.c_str());
            return 1;
        }

        // As the button's own click does.
        PostMessageW (window, WM_COMMAND, MAKEWPARAM (IDOK, BN_CLICKED), (LPARAM) GetDlgItem (window, IDOK));

        // Gone on: another page's heading shows, or the window closes.
        const auto heading = headingOf (window);
        const auto until = GetTickCount() + seconds;

        for (auto now = heading; GetTickCount() < until && IsWindow (window) && (now == heading || now == noHeading);
             now = headingOf (window))
            Sleep (100);

        if (! IsWindow (window))
            return 0;
    }
}
