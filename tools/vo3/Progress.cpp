// SPDX-License-Identifier: GPL-3.0-or-later

#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vo3cli
{
    double FileProgress::fraction() const
    {
        if (totalFrames <= 0)
            return -1.0;

        // Clamped because the input may yield more frames than it declared.
        return std::min (1.0, (double) framesDone.load() / (double) totalFrames);
    }

    std::string describeDuration (double seconds)
    {
        // Rounding comes before the unit is chosen: 59.6 becomes 60 and reads "1 min 0 s", never
        // "60 s". Negative durations count as 0.
        const auto whole = (long) std::lround (std::max (0.0, seconds));

        if (whole < 60)
            return std::to_string (whole) + " s";

        if (whole < 3600)
            return std::to_string (whole / 60) + " min " + std::to_string (whole % 60) + " s";

        return std::to_string (whole / 3600) + " h " + std::to_string ((whole % 3600) / 60) + " min";
    }

    namespace
    {
        size_t terminalWidth()
        {
            winsize size {};
            // 80 columns stand in when the terminal cannot be asked or reports a width of 0.
            return ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
        }

        std::string percent (double fraction)
        {
            // Rounded down, so 0.999 shows as 99% and 100% appears only when every declared frame
            // is done.
            return std::to_string ((int) std::floor (100.0 * fraction)) + "%";
        }
    }

    Progress::Progress (bool wanted, size_t numberOfFiles)
        : shown (wanted && isatty (STDERR_FILENO) != 0), numFiles (numberOfFiles)
    {
    }

    Progress::~Progress()
    {
        clear();
    }

    void Progress::say (const std::string& lines)
    {
        if (lines.empty())
            return;

        // clear() empties drawn, so the line is kept aside to be put back below the message.
        const auto line = drawn;
        clear();
        std::fputs (lines.c_str(), stderr);
        std::fflush (stderr);

        if (! line.empty())
        {
            // The carriage return goes back to the first column, and the escape erases what a
            // longer line left behind.
            std::fprintf (stderr, "\r%s\033[K", line.c_str());
            std::fflush (stderr);
            drawn = line;
        }
    }

    void Progress::update (const std::vector<const FileProgress*>& underWay, size_t filesDone)
    {
        const auto now = std::chrono::steady_clock::now();

        // Cheap to call at any time: calls in the first second, or within redrawInterval of the
        // last redraw, do nothing.
        if (! shown || now - start < std::chrono::seconds (1) || now - lastDrawn < redrawInterval)
            return;

        auto line = "vo3: " + describe (underWay, filesDone);
        const auto width = terminalWidth();

        // A line that wrapped could no longer be rewritten in place.
        if (line.size() >= width)
            line = line.substr (0, width - 1);

        std::fprintf (stderr, "\r%s\033[K", line.c_str());
        std::fflush (stderr);
        drawn = line;
        lastDrawn = now;
    }

    std::string Progress::describe (const std::vector<const FileProgress*>& underWay, size_t filesDone) const
    {
        std::string text;
        // Counts in files: two done and one halfway make 2.5.
        double done = (double) filesDone;
        bool measurable = true;

        if (numFiles > 1)
            text = std::to_string (filesDone) + " of " + std::to_string (numFiles) + " done";

        for (const auto* file : underWay)
        {
            const auto fraction = file->fraction();
            text += (text.empty() ? "" : ", ") + file->name + " ";

            if (fraction >= 0.0)
            {
                text += percent (fraction);
                done += fraction;
            }
            else
            {
                text += describeDuration ((double) file->framesDone.load() / file->sampleRate) + " of audio";
                // One file of unknown length is enough to drop the time left for the whole run.
                measurable = false;
            }
        }

        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const auto share = done / (double) numFiles;

        // Assumes the rest goes at the pace so far: 30 s for a share of 0.25 leaves 30 * 0.75 /
        // 0.25 = 90 s. Below a hundredth the guess would swing too much, and 0 would divide by
        // zero.
        if (measurable && share > 0.01)
            text += ", " + describeDuration (elapsed * (1.0 - share) / share) + " left";

        return text;
    }

    void Progress::clear()
    {
        // When the line is not shown, drawn stays empty, so no escape codes reach a redirected
        // standard error.
        if (drawn.empty())
            return;

        std::fputs ("\r\033[K", stderr);
        std::fflush (stderr);
        drawn.clear();
    }
}
