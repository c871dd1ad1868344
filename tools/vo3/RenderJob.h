// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AudioInput.h"
#include "AudioOutput.h"
#include "pedal/Pedal.h"
#include "Progress.h"

#include <memory>
#include <string>

namespace vo3cli
{
    /** One file through the pedal, with a plug-in instance of its own.

        open() and close() run on the thread that runs JUCE, as a host makes
        and unloads plug-ins on its message thread; render() may run on any
        other, as a host's audio thread would. Each step throws Failure for
        what it cannot do; whatever is left unfinished is removed when the
        job is destroyed, so a failed file leaves nothing behind. */
    class RenderJob
    {
    public:
        RenderJob (const Arguments&, const std::string& in, const std::string& out);
        ~RenderJob();

        /** Opens the input, chooses how to write the output, loads the pedal
            with the settings and opens the output. */
        void open (const std::string& bundle);

        /** Runs the audio through the settled pedal and completes the output. */
        void render();

        /** Unloads the plug-in, and removes the output if it was not completed. */
        void close();

        const std::string& inputPath() const { return in; }
        const std::string& outputPath() const { return out; }

        FileProgress progress;
        std::string report;   // what to say once the file is done, line by line

    private:
        OutputSettings chooseOutputSettings() const;
        void streamThrough();
        void ringOut();

        const Arguments& args;
        const std::string in, out;
        const int blockSize;
        std::unique_ptr<AudioInput> input;
        std::unique_ptr<Pedal> pedal;
        std::unique_ptr<OutputTarget> target;
        std::unique_ptr<AudioOutput> output;
    };
}
