/*
 * Starts vo3 with fork and execvp, feeds its standard input and gathers both output streams on
 * threads, then reports how it ended as one number. The threads stop only when the pipes are
 * closed at the right ends, so the closing in runTool matters as much as the reading. Workspace
 * holds a test's files, which the audio functions write and read through libsndfile. The noise
 * comes from fixed seeds, so a repeated call gives the same samples.
 */
#pragma once

#include "hosted/HostedPlugin.h"

#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // -1 stays when the pipes can't be made. From the child, 126 means the folder couldn't be
        // entered and 127 that the program couldn't be run; SIGINT, signal 2, gives 130.
        int exitCode = -1;       // or 128 + signal
        std::string out, err;

        /** Standard error as one trimmed line, or the whole of it. */
        std::string errLine() const
        {
            auto text = err;
            // Only line ends at the very end go. One inside the text stays, so a second line of
            // error makes a comparison with a single line fail.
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
    };

    /** Drains a file descriptor into a string on a thread of its own. */
    class Collector
    {
    public:
        // Takes over fd and closes it at the end of the stream, which comes once no write end of
        // the pipe is open. The thread holds this, so the object must stay where it was made.
        explicit Collector (int fd) : thread ([this, fd]
        {
            char buffer[65536];
            for (ssize_t got; (got = read (fd, buffer, sizeof (buffer))) > 0;)
                text.append (buffer, (size_t) got);
            close (fd);
        }) {}

        // To be called exactly once: text may be read only after the join, a second join throws,
        // and destroying an unjoined thread ends the program.
        std::string take() { thread.join(); return text; }

    private:
        // Declared before the thread, so that it exists when the thread starts to append.
        std::string text;
        std::thread thread;
    };

    inline Run runTool (std::vector<std::string> args, const RunOptions& options = {})
    {
        if (options.withPlugin)
        {
            args.push_back ("--plugin");
            args.push_back (bundlePath().toStdString());
        }

        args.insert (args.begin(), options.executable);

        // setpriv goes in front of the tool and runs it in turn. When the tests don't run as root,
        // the option has no effect.
        if (options.asNobody && geteuid() == 0)
            args.insert (args.begin(), { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" });

        int in[2], out[2], err[2];
        if (pipe (in) != 0 || pipe (out) != 0 || pipe (err) != 0)
            return {};

        const auto child = fork();

        if (child == 0)
        {
            dup2 (in[0], 0);
            dup2 (out[1], 1);
            dup2 (err[1], 2);

            // in[1] matters most here: a child holding a write end of its own standard input would
            // wait for an end that never comes.
            for (int fd : { in[0], in[1], out[0], out[1], err[0], err[1] })
                close (fd);

            if (! options.folder.empty() && chdir (options.folder.c_str()) != 0)
                _exit (126);

            if (! options.path.empty())
                setenv ("PATH", options.path.c_str(), 1);

            std::vector<char*> argv;
            for (auto& arg : args)
                argv.push_back (arg.data());
            argv.push_back (nullptr);

            // Returns only on failure. _exit then leaves without running exit handlers or flushing
            // buffers copied from the test program.
            execvp (argv[0], argv.data());
            _exit (127);
        }

        // Without the last two, the collectors would never see the end of the output, as this
        // process would itself hold the pipes open for writing.
        close (in[0]);
        close (out[1]);
        close (err[1]);
        Collector stdoutText (out[0]), stderrText (err[0]);

        std::thread feeder ([fd = in[1], input = options.input]
        {
            // A tool may quit before it has read everything. The write then fails and ends the
            // loop instead of killing the test program; the setting holds for the whole process.
            signal (SIGPIPE, SIG_IGN);
            size_t done = 0;
            while (done < input.size())
            {
                const auto written = write (fd, input.data() + done, input.size() - done);
                if (written <= 0)
                    break;
                done += (size_t) written;
            }
            // Closing tells the tool that its input is over, and with an empty input it does so at
            // once.
            close (fd);
        });

        int status = 0;
        bool reaped = false;

        if (options.interruptWhen)
        {
            // Up to 4000 polls 5 ms apart, about 20 seconds; after that no signal is sent and the
            // wait below has no limit. The exit is checked before the signal, so kill is not used
            // on a child already reaped.
            for (int waited = 0; waited < 20000; waited += 5)
            {
                if (waitpid (child, &status, WNOHANG) == child)
                {
                    reaped = true;
                    break;
                }

                if (options.interruptWhen())
                {
                    kill (child, options.interruption);
                    break;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        if (! reaped)
            waitpid (child, &status, 0);
        feeder.join();

        Run run;
        run.out = stdoutText.take();
        run.err = stderrText.take();
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return run;
    }

    //==============================================================================
    /** A fresh folder per test, removed afterwards. */
    struct Workspace
    {
        std::string folder;

        Workspace()
        {
            // mkdtemp writes the chosen name over the Xs, so this has to be a writable array.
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

        // got counts frames, not samples: 10000 stereo frames come as 4096, 4096 and 1808, and the
        // last round adds 3616 values, leaving out the stale rest of the block.
        for (sf_count_t got; (got = sf_readf_int (file, block.data(), 4096)) > 0;)
            audio.integers.insert (audio.integers.end(), block.begin(), block.begin() + got * info.channels);

        sf_close (file);
        file = sf_open (path.c_str(), SFM_READ, &info);
        std::vector<float> floats (block.size());

        for (sf_count_t got; (got = sf_readf_float (file, floats.data(), 4096)) > 0;)
            audio.floats.insert (audio.floats.end(), floats.begin(), floats.begin() + got * info.channels);

        sf_close (file);
        // Counted from the samples read, not taken from the header.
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

        // Runs while the file is open but still without samples, for settings that must come
        // before them.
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
        // At 16 bits and 0.9, top is 29491 and the values run from -29491 to 29490. At a fraction
        // of 1 they run from -32768 to 32767, so the upper end has to be one less. top must come
        // out at 1 or more, or the range is empty.
        const auto top = (int64_t) (fraction * std::ldexp (1.0, bits - 1));
        std::uniform_int_distribution<int64_t> value { -top, top - 1 };
        std::vector<int32_t> result ((size_t) samples);

        // Shifted as unsigned, since the value may be negative. At 16 bits, 1 becomes 65536.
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
        // lstat doesn't follow links, so a symbolic link gives false even when it points to a
        // regular file; a missing path gives false too.
        return lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
    }
}
