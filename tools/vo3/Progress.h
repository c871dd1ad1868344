// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vo3cli
{
    /** How far one file has got: written by the thread that renders it, read
        by the progress line. */
    struct FileProgress
    {
        std::string name;
        double sampleRate = 0;
        int64_t totalFrames = 0;            // 0 when the input does not say
        std::atomic<int64_t> framesDone { 0 };

        /** 0 to 1, or a negative number when the total is unknown. */
        double fraction() const;
    };

    /** The line on standard error that tells how a render goes: the file, how
        far it is and the time left, rewritten in place (as sox -S does). It
        shows only on a terminal, and only once the work has taken over a
        second. Every other message goes through say(), so that none lands in
        the middle of the line. Used from one thread. */
    class Progress
    {
    public:
        Progress (bool wanted, size_t numberOfFiles);
        ~Progress();

        Progress (const Progress&) = delete;
        Progress& operator= (const Progress&) = delete;

        /** Whether the line shows at all (on a terminal, when wanted). */
        bool isShown() const { return shown; }

        /** How often the line is redrawn while it shows. */
        static constexpr std::chrono::milliseconds redrawInterval { 200 };

        /** Lines for standard error, each ending in a newline. */
        void say (const std::string& lines);

        /** Redraws the line for the files under way, when it is time to. */
        void update (const std::vector<const FileProgress*>& underWay, size_t filesDone);

    private:
        std::string describe (const std::vector<const FileProgress*>& underWay, size_t filesDone) const;
        void clear();

        const bool shown;
        const size_t numFiles;
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point lastDrawn;
        std::string drawn;
    };

    /** "12 s", "3 min 5 s", "1 h 2 min". */
    std::string describeDuration (double seconds);
}
