// SPDX-License-Identifier: GPL-3.0-or-later

/*  vo3-pedal's own start, on Linux, before JUCE's standalone application
    takes over: --help and --version answer on the terminal; with no display
    to open it says so, where JUCE would crash; and a session that ends by a
    signal (Ctrl-C, SIGTERM at logout or shutdown, SIGHUP when its terminal
    closes) ends as its window's close button ends it, keeping the pedal's
    settings.
*/

#include "Identity.h"

#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
    const char* const usage =
        "usage: vo3-pedal [--help | --version]\n"
        "\n"
        "Opens the " VO3_PRODUCT_NAME " pedal in a window of its own and plays audio through it live,\n"
        "through JACK or ALSA. The Options button at the top of the window chooses the\n"
        "device and a factory preset; Page Down and Page Up step through the presets.\n"
        "Its audio settings and the pedal's sound are kept in ~/.config/" VO3_PRODUCT_NAME ".settings,\n"
        "the sound as it changes, and everything whenever it ends: by its close button,\n"
        "Ctrl-C, SIGTERM or SIGHUP.\n"
        "'man vo3-pedal' tells more.\n";

    /** Whether the X display the window would go to can be opened. Asked of
        the X library as JUCE loads it, at run time. */
    bool aDisplayOpens()
    {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (library == nullptr)
            return false;

        using Open = void* (*) (const char*);
        using Close = int (*) (void*);
        auto open = reinterpret_cast<Open> (dlsym (library, "XOpenDisplay"));
        auto close = reinterpret_cast<Close> (dlsym (library, "XCloseDisplay"));
        auto* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;

        if (display != nullptr)
            close (display);

        dlclose (library);
        return display != nullptr;
    }

    sigset_t endingSignals()
    {
        sigset_t set;
        sigemptyset (&set);

        for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&set, signalNumber);

        return set;
    }

    /** Waits for a signal that ends the session, then asks the application
        to quit on its message thread as the window's close button asks it:
        it saves the pedal's settings first. Before the application is up, or
        at a second signal, it ends at once. */
    void endSessionsOnSignals()
    {
        std::thread ([]
        {
            const auto set = endingSignals();
            bool asked = false;

            for (;;)
            {
                int signalNumber = 0;

                if (sigwait (&set, &signalNumber) != 0)
                    continue;

                if (asked || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
                    _exit (128 + signalNumber);

                asked = true;
                juce::MessageManager::callAsync ([]
                {
                    if (auto* application = juce::JUCEApplicationBase::getInstance())
                        application->systemRequestedQuit();
                });
            }
        }).detach();
    }
}

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::fputs (usage, stdout);
            return 0;
        }

        if (std::strcmp (argv[i], "--version") == 0)
        {
            std::printf ("vo3-pedal %s, the %s pedal by %s\n", JucePlugin_VersionString, VO3_PRODUCT_NAME, VO3_COMPANY_NAME);
            return 0;
        }
    }

    if (! aDisplayOpens())
    {
        std::fprintf (stderr, "vo3-pedal: no display to open its window on (%s): run it in a desktop session\n",
                      std::getenv ("DISPLAY") == nullptr ? "DISPLAY is not set" : "DISPLAY cannot be opened");
        return 1;
    }

    // Blocked before any thread starts, so that every thread (JUCE's, the
    // audio drivers') leaves them to the one that waits for them.
    const auto set = endingSignals();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
    endSessionsOnSignals();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
