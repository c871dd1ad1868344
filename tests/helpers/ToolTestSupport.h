// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "helpers/HostedPlugin.h"

#include <sndfile.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

/** Running the real vo3 as a user does, and real audio files through libsndfile. */
namespace toolTests
{
    using namespace hostedPlugin;

    struct Run
    {
        int exitCode = -1;       // or 128 + signal
        std::string out, err;
        long maxResidentKb = 0;  // the most memory it held at once

        /** Standard error as one trimmed line, or the whole of it. */
        std::string errLine() const
        {
            auto text = err;
            while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            return text;
        }
    };

    struct RunOptions
    {
        bool withPlugin = true;          // add --plugin with the bundle under test
        std::string input;               // fed to standard input
        std::string folder;              // to run in, if not the current one
        bool asNobody = false;           // run as the unprivileged user (when the tests run as root)
        std::string executable = std::getenv ("VO3_TEST_TOOL") != nullptr ? std::getenv ("VO3_TEST_TOOL") : VO3_TOOL_PATH;
        std::string path;                // PATH, if set
        std::function<bool()> interruptWhen;   // polled while it runs: when true, send `interruption`
        int interruption = SIGINT;
        std::vector<std::string> environment;  // NAME=VALUE, added to its own
        std::string inputFile;           // redirected to standard input, as with < FILE
        std::function<void (int)> feed;  // writes standard input, in place of `input`
        std::string outputFile;          // standard output goes there, not to the test
        bool stderrIsTerminal = false;   // standard error is a terminal (80 columns)
    };

    /** The environment that places a fault in the tool under test (FaultInjection.cpp). */
    inline std::vector<std::string> withFault (const std::string& setting)
    {
        return { "LD_PRELOAD=" VO3_FAULT_INJECTION_LIBRARY, setting };
    }

    /** A pseudo-terminal: what the child writes to its other end, read here. */
    struct Terminal
    {
        int master = -1;
        std::string slaveName;

        Terminal()
        {
            master = posix_openpt (O_RDWR | O_NOCTTY);

            if (master < 0 || grantpt (master) != 0 || unlockpt (master) != 0)
                return;

            slaveName = ptsname (master);
            winsize size {};
            size.ws_col = 80;
            size.ws_row = 24;
            ioctl (master, TIOCSWINSZ, &size);
        }
    };

    /** Drains a file descriptor into a string on a thread of its own: a pipe
        until its writers are gone, a terminal until told to stop (its other
        end stays open, so that nothing written to it is lost). */
    class Collector
    {
    public:
        explicit Collector (int fd, bool untilStopped = false) : thread ([this, fd, untilStopped]
        {
            char buffer[65536];

            for (;;)
            {
                pollfd state { fd, POLLIN, 0 };
                const auto ready = poll (&state, 1, untilStopped ? 20 : -1);

                if (ready == 0 && stopped)
                    break;

                if (ready <= 0)
                    continue;

                const auto got = read (fd, buffer, sizeof (buffer));

                if (got <= 0)
                    break;

                text.append (buffer, (size_t) got);
            }

            close (fd);
        }) {}

        std::string take() { stopped = true; thread.join(); return text; }

    private:
        std::string text;
        std::atomic<bool> stopped { false };
        std::thread thread;
    };

    /** Writes all of `bytes`, unless the reader goes away. */
    inline bool writeAll (int fd, const std::string& bytes)
    {
        size_t done = 0;

        while (done < bytes.size())
        {
            const auto written = write (fd, bytes.data() + done, bytes.size() - done);

            if (written <= 0)
                return false;

            done += (size_t) written;
        }

        return true;
    }

    inline Run runTool (std::vector<std::string> args, const RunOptions& options = {})
    {
        if (options.withPlugin)
        {
            args.push_back ("--plugin");
            args.push_back (bundlePath().toStdString());
        }

        args.insert (args.begin(), options.executable);

        if (options.asNobody && geteuid() == 0)
            args.insert (args.begin(), { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" });

        int in[2], out[2], err[2];
        if (pipe (in) != 0 || pipe (out) != 0 || pipe (err) != 0)
            return {};

        Terminal terminal;
        int terminalSlave = -1;

        if (options.stderrIsTerminal)
        {
            EXPECT_FALSE (terminal.slaveName.empty()) << "no pseudo-terminal";
            terminalSlave = open (terminal.slaveName.c_str(), O_RDWR | O_NOCTTY);

            // Raw, so that what the tool writes arrives as it was written.
            termios settings {};
            tcgetattr (terminalSlave, &settings);
            cfmakeraw (&settings);
            tcsetattr (terminalSlave, TCSANOW, &settings);
            close (err[0]);
            err[0] = terminal.master;
        }

        const auto child = fork();

        if (child == 0)
        {
            dup2 (in[0], 0);
            dup2 (out[1], 1);
            dup2 (err[1], 2);

            for (int fd : { in[0], in[1], out[0], out[1], err[0], err[1] })
                close (fd);

            if (options.stderrIsTerminal)
            {
                dup2 (terminalSlave, 2);
                close (terminalSlave);
            }

            if (! options.inputFile.empty())
            {
                const auto file = open (options.inputFile.c_str(), O_RDONLY);
                dup2 (file, 0);
                close (file);
            }

            if (! options.outputFile.empty())
            {
                const auto file = open (options.outputFile.c_str(), O_WRONLY);
                dup2 (file, 1);
                close (file);
            }

            if (! options.folder.empty() && chdir (options.folder.c_str()) != 0)
                _exit (126);

            if (! options.path.empty())
                setenv ("PATH", options.path.c_str(), 1);

            for (const auto& setting : options.environment)
                putenv (strdup (setting.c_str()));

            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back (arg.data());
            argv.push_back (nullptr);

            execvp (argv[0], argv.data());
            _exit (127);
        }

        close (in[0]);
        close (out[1]);
        close (err[1]);
        Collector stdoutText (out[0]), stderrText (err[0], options.stderrIsTerminal);

        std::thread feeder ([fd = in[1], &options]
        {
            signal (SIGPIPE, SIG_IGN);

            if (options.feed)
                options.feed (fd);
            else
                writeAll (fd, options.input);

            close (fd);
        });

        int status = 0;
        bool reaped = false;
        rusage usage {};

        if (options.interruptWhen)
        {
            // Polled until it holds, however long a loaded machine takes to
            // get there, or until the tool ends by itself.
            for (;;)
            {
                if (wait4 (child, &status, WNOHANG, &usage) == child)
                {
                    reaped = true;
                    break;
                }

                if (options.interruptWhen())
                {
                    kill (child, options.interruption);
                    break;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        if (! reaped)
            wait4 (child, &status, 0, &usage);

        feeder.join();

        Run run;
        run.out = stdoutText.take();
        run.err = stderrText.take();

        if (terminalSlave >= 0)
            close (terminalSlave);

        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        run.maxResidentKb = usage.ru_maxrss;
        return run;
    }

    //==============================================================================
    /** A fresh folder per test, removed afterwards. */
    struct Workspace
    {
        std::string folder;

        Workspace()
        {
            char pattern[] = "/tmp/vo3-tool-test-XXXXXX";
            folder = mkdtemp (pattern);
        }

        ~Workspace() { juce::File (folder).deleteRecursively(); }

        std::string operator[] (const std::string& name) const { return folder + "/" + name; }

        /** Every name in the folder, hidden ones included, sorted. */
        std::vector<std::string> names() const
        {
            std::vector<std::string> result;

            for (const auto& entry : juce::RangedDirectoryIterator (juce::File (folder), false, "*",
                                                                     juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles * 0))
                result.push_back (entry.getFile().getFileName().toStdString());

            std::sort (result.begin(), result.end());
            return result;
        }

        std::string read (const std::string& name) const
        {
            juce::MemoryBlock bytes;
            juce::File (juce::String ((*this)[name])).loadFileAsData (bytes);
            return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
    };

    //==============================================================================
    /** Interleaved audio as libsndfile gives it: integers left-justified to 32 bits, and floats. */
    struct Audio
    {
        int rate = 0, channels = 0, format = 0;
        int64_t frames = 0;
        std::vector<int32_t> integers;
        std::vector<float> floats;

        float sample (int64_t frame, int channel) const { return floats[(size_t) (frame * channels + channel)]; }
    };

    inline Audio readAudio (const std::string& path)
    {
        Audio audio;
        SF_INFO info {};
        auto* file = sf_open (path.c_str(), SFM_READ, &info);

        if (file == nullptr)
        {
            ADD_FAILURE() << "cannot read back " << path << ": " << sf_strerror (nullptr);
            return audio;
        }

        audio.rate = info.samplerate;
        audio.channels = info.channels;
        audio.format = info.format;

        // Block by block: a file written to a pipe does not say how long it is.
        std::vector<int32_t> block (4096 * (size_t) info.channels);

        for (sf_count_t got; (got = sf_readf_int (file, block.data(), 4096)) > 0;)
            audio.integers.insert (audio.integers.end(), block.begin(), block.begin() + got * info.channels);

        sf_close (file);
        file = sf_open (path.c_str(), SFM_READ, &info);
        std::vector<float> floats (block.size());

        for (sf_count_t got; (got = sf_readf_float (file, floats.data(), 4096)) > 0;)
            audio.floats.insert (audio.floats.end(), floats.begin(), floats.begin() + got * info.channels);

        sf_close (file);
        audio.frames = (int64_t) audio.integers.size() / std::max (1, audio.channels);
        return audio;
    }

    inline Audio readAudioBytes (const std::string& bytes, const Workspace& files, const std::string& name)
    {
        juce::File (juce::String (files[name])).replaceWithData (bytes.data(), bytes.size());
        return readAudio (files[name]);
    }

    /** Writes left-justified integers, or floats when `integers` is empty. */
    inline void writeAudio (const std::string& path, int format, int rate, int channels, const std::vector<int32_t>& integers,
                            const std::vector<float>& floats = {}, const std::function<void (SNDFILE*)>& beforeAudio = {})
    {
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        auto* file = sf_open (path.c_str(), SFM_WRITE, &info);
        ASSERT_NE (file, nullptr) << sf_strerror (nullptr);

        if (beforeAudio)
            beforeAudio (file);

        if (! integers.empty())
            EXPECT_EQ (sf_writef_int (file, integers.data(), (sf_count_t) integers.size() / channels), (sf_count_t) integers.size() / channels);
        else
            EXPECT_EQ (sf_writef_float (file, floats.data(), (sf_count_t) floats.size() / channels), (sf_count_t) floats.size() / channels);

        sf_close (file);
    }

    /** Uniform noise over `fraction` of full scale at `bits` bits, left-justified. */
    inline std::vector<int32_t> integerNoise (int64_t samples, int bits, double fraction = 0.9, unsigned seed = 7)
    {
        std::mt19937 random { seed };
        const auto top = (int64_t) (fraction * std::ldexp (1.0, bits - 1));
        std::uniform_int_distribution<int64_t> value { -top, top - 1 };
        std::vector<int32_t> result ((size_t) samples);

        for (auto& sample : result)
            sample = (int32_t) ((uint32_t) (int32_t) value (random) << (32 - bits));

        return result;
    }

    inline std::vector<float> floatNoise (int64_t samples, float amplitude = 0.5f, unsigned seed = 9)
    {
        std::mt19937 random { seed };
        std::uniform_real_distribution<float> value { -amplitude, amplitude };
        std::vector<float> result ((size_t) samples);

        for (auto& sample : result)
            sample = value (random);

        return result;
    }

    inline bool isRegularFile (const std::string& path)
    {
        struct stat info;
        return lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
    }
}
