// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <jack/jack.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

/** A private JACK server on the dummy back end, and a small JACK client that
    plays a sine (or silence, then a fixed programme) into whatever it is
    connected to and records what comes back: the audio side of a live rig,
    with nothing of the machine's own touched. */
namespace jackRig
{
    class Server
    {
    public:
        Server() : name ("vo3-test-" + std::to_string (getpid()))
        {
            pid = fork();

            if (pid == 0)
            {
                execlp ("jackd", "jackd", "-n", name.c_str(), "-d", "dummy", "-r", "48000", "-p", "256", (char*) nullptr);
                _exit (127);
            }

            setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
            setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);

            for (int tries = 0; tries < 100 && ! running; ++tries)
            {
                jack_status_t status;

                if (auto* probe = jack_client_open ("vo3-wait", JackNoStartServer, &status))
                {
                    jack_client_close (probe);
                    running = true;
                }
                else
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (50));
                }
            }
        }

        ~Server()
        {
            if (pid > 0)
            {
                kill (pid, SIGTERM);
                waitpid (pid, nullptr, 0);
            }
        }

        std::string name;
        bool running = false;

    private:
        pid_t pid = -1;
    };

    class Probe
    {
    public:
        explicit Probe (double frequency = 800.0, float amplitude = 0.25f) : step (2.0 * M_PI * frequency / 48000.0), level (amplitude)
        {
            jack_status_t status;
            client = jack_client_open ("vo3-probe", JackNoStartServer, &status);

            if (client == nullptr)
                return;

            out = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            in[0] = jack_port_register (client, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            in[1] = jack_port_register (client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);

            for (auto& channel : recorded)
                channel.assign (48000 * 4, 0.0f);

            jack_set_process_callback (client, [] (jack_nframes_t frames, void* self) { return static_cast<Probe*> (self)->process (frames); }, this);
            jack_activate (client);
        }

        ~Probe()
        {
            if (client != nullptr)
            {
                jack_deactivate (client);
                jack_client_close (client);
            }
        }

        bool ready() const { return client != nullptr; }

        bool waitForPort (const std::string& port, int timeoutMs = 10000) const
        {
            for (int waited = 0; waited < timeoutMs; waited += 20)
            {
                if (jack_port_by_name (client, port.c_str()) != nullptr)
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            return false;
        }

        /** Connects two ports, waiting a while for their owners to be active. */
        bool connect (const std::string& from, const std::string& to) const
        {
            for (int waited = 0; waited < 5000; waited += 20)
            {
                const auto result = jack_connect (client, from.c_str(), to.c_str());

                if (result == 0 || result == EEXIST)
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            return false;
        }

        /** Waits until the server has run the probe for `seconds` more of
            audio, however long that takes on a busy machine. */
        bool waitForAudio (double seconds, int timeoutMs = 60000) const
        {
            const auto until = framesRun.load() + (size_t) (seconds * 48000.0);

            for (int waited = 0; waited < timeoutMs; waited += 20)
            {
                if (framesRun.load() >= until)
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            return false;
        }

        /** Plays `programme` once, from the start of the next period (a probe
            made with no amplitude plays silence before and after it), and
            records what comes back from that same period on: `seconds` of it.
            Once per probe. */
        std::vector<std::vector<float>> playAndRecord (std::vector<float> programme, double seconds)
        {
            const auto frames = (size_t) std::min (seconds * 48000.0, (double) recorded[0].size());
            programmeSamples = std::move (programme);   // the callback reads it only once asked to start
            startFrames = frames;
            startRequested = true;

            while (startRequested.load() || recordedFrames.load() < frames)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            wanted = 0;
            return { std::vector<float> (recorded[0].begin(), recorded[0].begin() + (long) frames),
                     std::vector<float> (recorded[1].begin(), recorded[1].begin() + (long) frames) };
        }

        /** What came back over `seconds` of playing (at most four). */
        std::vector<std::vector<float>> record (double seconds)
        {
            const auto frames = (size_t) std::min (seconds * 48000.0, (double) recorded[0].size());
            recordedFrames = 0;
            wanted = frames;

            while (recordedFrames.load() < frames)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));

            wanted = 0;
            return { std::vector<float> (recorded[0].begin(), recorded[0].begin() + (long) frames),
                     std::vector<float> (recorded[1].begin(), recorded[1].begin() + (long) frames) };
        }

        double step;
        float level;

    private:
        int process (jack_nframes_t frames)
        {
            auto* output = static_cast<float*> (jack_port_get_buffer (out, frames));

            // The programme and its recording start together, at this period's first frame.
            if (startRequested.load())
            {
                recordedFrames = 0;
                wanted = startFrames.load();
                programmeStarted = true;
                startRequested = false;
            }

            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                if (programmeStarted)
                    output[i] = programmePosition < programmeSamples.size() ? programmeSamples[programmePosition++] : 0.0f;
                else
                    output[i] = level == 0.0f ? 0.0f : level * (float) std::sin (phase);

                phase = std::fmod (phase + step, 2.0 * M_PI);
            }

            framesRun += frames;
            const auto already = recordedFrames.load();

            if (already < wanted)
            {
                const auto count = std::min ((size_t) frames, wanted - already);

                for (int c = 0; c < 2; ++c)
                {
                    const auto* input = static_cast<const float*> (jack_port_get_buffer (in[c], frames));
                    std::copy (input, input + count, recorded[c].begin() + (long) already);
                }

                recordedFrames = already + count;
            }

            return 0;
        }

        jack_client_t* client = nullptr;
        jack_port_t* out = nullptr;
        jack_port_t* in[2] {};
        double phase = 0.0;
        std::vector<float> recorded[2];
        std::atomic<size_t> recordedFrames { 0 }, wanted { 0 }, framesRun { 0 }, startFrames { 0 };
        std::atomic<bool> startRequested { false };
        std::vector<float> programmeSamples;   // the callback's alone once it has started
        size_t programmePosition = 0;
        bool programmeStarted = false;
    };

    /** The level of the sine at `frequency` in `samples`, in dB relative to `reference`. */
    inline double levelDb (const std::vector<float>& samples, double frequency, double reference)
    {
        double inPhase = 0.0, quadrature = 0.0;

        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto phase = 2.0 * M_PI * frequency * (double) i / 48000.0;
            inPhase += samples[i] * std::cos (phase);
            quadrature += samples[i] * std::sin (phase);
        }

        const auto amplitude = 2.0 * std::hypot (inPhase, quadrature) / (double) samples.size();
        return 20.0 * std::log10 (std::max (amplitude, 1.0e-12) / reference);
    }
}
