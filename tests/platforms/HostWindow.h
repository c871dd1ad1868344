// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

/*  A Windows host's own window for a plug-in's to be embedded in, and its
    message loop, for the tests under Wine. */

#include <windows.h>

#include <functional>
#include <vector>

namespace vo3test
{
    /** Serves the windows' messages for a while, as a host's message loop
        does, with `alsoEachTurn` (a host's timers) on each turn of it. */
    inline void serveMessages (DWORD milliseconds, const std::function<void()>& alsoEachTurn = {})
    {
        const auto until = GetTickCount() + milliseconds;

        while (GetTickCount() < until)
        {
            MSG message;

            while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage (&message);
                DispatchMessageW (&message);
            }

            if (alsoEachTurn)
                alsoEachTurn();

            Sleep (10);
        }
    }

    /** A window of the host's own, its inside the given size. */
    inline HWND makeHostWindow (int width, int height)
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = [] (HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT
        {
            return DefWindowProcW (window, message, wParam, lParam);
        };
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"vo3-test-host";
        RegisterClassW (&windowClass);

        RECT frame { 0, 0, width, height };
        AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
        return CreateWindowW (L"vo3-test-host", L"VO-3 EQ under test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    }

    /** How many colours a capture shows, to tell the pedal from an empty window. */
    inline size_t coloursIn (const std::vector<unsigned char>& rgb)
    {
        std::vector<bool> seen (1 << 12);
        size_t colours = 0;

        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        {
            const auto key = (size_t) ((rgb[i] >> 4) << 8 | (rgb[i + 1] >> 4) << 4 | (rgb[i + 2] >> 4));
            colours += seen[key] ? 0 : 1;
            seen[key] = true;
        }

        return colours;
    }
}
