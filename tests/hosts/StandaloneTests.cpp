// SPDX-License-Identifier: GPL-3.0-or-later

/*  The standalone pedal as a guitarist runs it: a real window under Xvfb and
    audio through a JACK server of the test's own (the dummy back end, under a
    private name). A small JACK client plays a sine into the pedal and records
    what comes out.
*/

#include "hosts/JackRig.h"

#include "FactoryPresets.h"
#include "Identity.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "helpers/XDisplay.h"   // after GoogleTest: Xlib's macros break its headers

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>

#include <map>

using namespace jackRig;

namespace
{
    /** The standalone program, started with a home folder of its own. */
    class Pedal
    {
    public:
        Pedal (const juce::String& program, const juce::File& home, const std::map<std::string, std::string>& environment = {})
            : log (home.getChildFile ("pedal.log"))
        {
            pid = fork();

            if (pid == 0)
            {
                setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

                for (const auto& [name, value] : environment)
                    setenv (name.c_str(), value.c_str(), 1);

                const auto fd = open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);
                dup2 (fd, 1);
                dup2 (fd, 2);
                execl (program.toRawUTF8(), program.toRawUTF8(), (char*) nullptr);
                _exit (127);
            }
        }

        ~Pedal()
        {
            if (pid > 0)
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        /** Asks it to quit as Ctrl-C does (or by another signal); its exit status, or -1 if it would not go. */
        int quit (int signalNumber = SIGINT)
        {
            kill (pid, signalNumber);

            for (int waited = 0; waited < 15000; waited += 20)
            {
                int status = 0;

                if (waitpid (pid, &status, WNOHANG) == pid)
                {
                    pid = -1;
                    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            return -1;
        }

        juce::String output() const { return log.loadFileAsString(); }

    private:
        juce::File log;
        pid_t pid = -1;
    };

    /** A home folder of the test's own, gone after it. */
    struct TemporaryHome
    {
        TemporaryHome() { folder.createDirectory(); }
        ~TemporaryHome() { folder.deleteRecursively(); }

        const juce::File folder = juce::File::createTempFile ("home");
    };

    juce::File settingsIn (const juce::File& home) { return home.getChildFile (".config/VO-3 EQ.settings"); }

    /** Settings as the program keeps them: JACK, and the pedal with its 800 Hz band at +15 dB. */
    void writeSettings (const juce::File& home, std::optional<bool> muteInput)
    {
        juce::XmlElement state ("PARAMS");
        auto* band = state.createNewChildElement ("PARAM");
        band->setAttribute ("id", "band800");
        band->setAttribute ("value", 15.0);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);

        juce::XmlElement properties ("PROPERTIES");
        auto* audio = properties.createNewChildElement ("VALUE");
        audio->setAttribute ("name", "audioSetup");
        auto* device = audio->createNewChildElement ("DEVICESETUP");
        device->setAttribute ("deviceType", "JACK");
        device->setAttribute ("audioInputDeviceName", "system");
        device->setAttribute ("audioOutputDeviceName", "system");
        device->setAttribute ("audioDeviceRate", 48000.0);
        device->setAttribute ("audioDeviceBufferSize", 256);

        auto* filter = properties.createNewChildElement ("VALUE");
        filter->setAttribute ("name", "filterState");
        filter->setAttribute ("val", block.toBase64Encoding());

        if (muteInput.has_value())
        {
            auto* mute = properties.createNewChildElement ("VALUE");
            mute->setAttribute ("name", "shouldMuteInput");
            mute->setAttribute ("val", *muteInput ? "1" : "0");
        }

        settingsIn (home).getParentDirectory().createDirectory();
        ASSERT_TRUE (properties.writeTo (settingsIn (home)));
    }

    juce::String savedValue (const juce::File& home, const juce::String& name)
    {
        const auto xml = juce::parseXML (settingsIn (home));

        if (xml == nullptr)
            return "(no settings)";

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == name)
                return value->hasAttribute ("val") ? value->getStringAttribute ("val") : value->getFirstChildElement()->toString();

        return "(not saved)";
    }

    /** How many pixels of the lit LED's lens the screen's windows show: the
        pedal's is the only one on this private display. */
    int litLedPixels()
    {
        auto* display = xDisplay::open();

        if (display == nullptr)
            return -1;

        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        int found = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);

        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            XGetWindowAttributes (display, children[i], &attributes);

            if (attributes.map_state == IsViewable)
                if (auto* image = XGetImage (display, children[i], 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
                {
                    for (int y = 0; y < attributes.height; ++y)
                        for (int x = 0; x < attributes.width; ++x)
                            found += (XGetPixel (image, x, y) & 0xffffff) == 0xff5147;

                    XDestroyImage (image);
                }
        }

        if (children != nullptr)
            XFree (children);

        XCloseDisplay (display);
        return found;
    }

    int waitForLitLed()
    {
        int pixels = 0;

        for (int waited = 0; waited < 5000 && pixels < 50; waited += 100)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            pixels = litLedPixels();
        }

        return pixels;
    }

    /** The pedal's sound as its settings file holds it now: each parameter's value by its ID. */
    std::map<juce::String, double> savedSound (const juce::File& home)
    {
        std::map<juce::String, double> values;
        juce::MemoryBlock block;

        if (block.fromBase64Encoding (savedValue (home, "filterState")))
            if (const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
                for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
                    values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");

        return values;
    }

    std::map<juce::String, double> soundOf (const vo3::FactoryPreset& preset)
    {
        std::map<juce::String, double> values { { "level", preset.levelDb }, { "bypass", 0.0 } };

        for (size_t band = 0; band < vo3::bands.size(); ++band)
            values[vo3::bands[band].id] = preset.gainsDb[band];

        return values;
    }

    std::map<juce::String, double> presetSound (const char* name) { return soundOf (*vo3::findFactoryPreset (name)); }

    /** Waits for the settings file to hold this sound (the pedal saves a
        changed sound by itself, within seconds); true once it does. */
    bool waitForSavedSound (const juce::File& home, const std::map<juce::String, double>& sound)
    {
        for (int waited = 0; waited < 60000; waited += 100)
        {
            if (savedSound (home) == sound)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }

        return false;
    }

    /** A window's title as JUCE sets it: WM_NAME, in UTF-8 (which XFetchName does not read). */
    juce::String titleOf (Display* display, Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        juce::String title;

        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &count, &left, &data) == Success
            && data != nullptr)
        {
            title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) count);
            XFree (data);
        }

        return title;
    }

    /** The shown top-level windows of this private display whose title starts
        with `start`: each one's full title and where it is. */
    std::vector<std::pair<juce::String, XWindowAttributes>> windowsTitled (Display* display, const juce::String& start)
    {
        std::vector<std::pair<juce::String, XWindowAttributes>> found;
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);

        for (unsigned int i = 0; i < count; ++i)
        {
            const auto title = titleOf (display, children[i]);
            XWindowAttributes attributes;

            if (title.startsWith (start) && XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable)
                found.emplace_back (title, attributes);
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    /** A player at the pedal's window, with the mouse and the keys. */
    class Player
    {
    public:
        // The server may turn a connection away for a moment just after
        // others closed (a pedal killed, a player gone): asked again.
        Player() : display (xDisplay::open()) {}
        ~Player() { if (display != nullptr) XCloseDisplay (display); }

        /** Waits for a window whose title starts so to show (a loaded machine
            may take its time); its full title, or empty. */
        juce::String waitForWindow (const juce::String& start)
        {
            for (int waited = 0; display != nullptr && waited < 60000; waited += 100)
            {
                if (const auto windows = windowsTitled (display, start); ! windows.empty())
                    return windows.front().first;

                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }

            return {};
        }

        bool showing (const juce::String& start) { return ! windowsTitled (display, start).empty(); }

        /** Answers the window with this title by a key, the mouse over it as a
            player's would be; true once the window has gone. */
        bool answer (const juce::String& title, KeySym key)
        {
            if (waitForWindow (title).isEmpty())
                return false;

            const auto box = windowsTitled (display, title).front().second;
            moveTo (box.x + box.width / 2, box.y + box.height / 2);
            press ({ key });

            for (int waited = 0; waited < 30000; waited += 100)
            {
                if (! showing (title))
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }

            return false;
        }

        /** A click on the Options button, at the window's top left; true once
            its menu, a window of its own, shows. */
        bool openOptions()
        {
            const auto pedal = pedalWindow();
            const auto windowsBefore = windowsTitled (display, "").size();
            moveTo (pedal.x + 38, pedal.y + 14);
            XTestFakeButtonEvent (display, 1, True, CurrentTime);
            XTestFakeButtonEvent (display, 1, False, CurrentTime);
            settle();

            for (int waited = 0; waited < 30000; waited += 100)
            {
                if (windowsTitled (display, "").size() > windowsBefore)
                    return true;

                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            }

            return false;
        }

        /** Keys typed where the keyboard's focus is: on this display with no
            window manager, the window under the mouse. */
        void press (std::initializer_list<KeySym> keys)
        {
            for (auto key : keys)
            {
                const auto code = XKeysymToKeycode (display, key);
                XTestFakeKeyEvent (display, code, True, CurrentTime);
                XTestFakeKeyEvent (display, code, False, CurrentTime);
                settle();
            }
        }

        void pointAtThePedal()
        {
            const auto pedal = pedalWindow();
            moveTo (pedal.x + pedal.width / 2, pedal.y + pedal.height / 2);
        }

    private:
        XWindowAttributes pedalWindow()
        {
            const auto windows = windowsTitled (display, "VO-3 EQ");
            return windows.empty() ? XWindowAttributes {} : windows.front().second;
        }

        void moveTo (int x, int y)
        {
            XTestFakeMotionEvent (display, DefaultScreen (display), x, y, CurrentTime);
            settle();
        }

        void settle()
        {
            XFlush (display);
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }

        Display* display;
    };

    /** Plays the probe's sine through the pedal; the level that comes back, in dB. */
    std::pair<double, double> playThrough (Probe& probe)
    {
        EXPECT_TRUE (probe.connect ("vo3-probe:out", "VO-3 EQ:in_1"));
        EXPECT_TRUE (probe.connect ("vo3-probe:out", "VO-3 EQ:in_2"));
        EXPECT_TRUE (probe.connect ("VO-3 EQ:out_1", "vo3-probe:in_1"));
        EXPECT_TRUE (probe.connect ("VO-3 EQ:out_2", "vo3-probe:in_2"));

        probe.record (0.5);   // the pedal settles
        const auto recorded = probe.record (1.0);
        return { levelDb (recorded[0], 800.0, probe.level), levelDb (recorded[1], 800.0, probe.level) };
    }

    /** With the 800 Hz band saved at +15 dB and the input unmuted, both channels come back boosted. */
    void expectTheBoostOnBothChannels (const Pedal& pedal)
    {
        Probe probe;
        ASSERT_TRUE (probe.waitForPort ("VO-3 EQ:out_2")) << pedal.output();

        const auto [left, right] = playThrough (probe);
        EXPECT_NEAR (left, 15.0, 0.1);
        EXPECT_NEAR (right, 15.0, 0.1);
    }

    /** A private JACK server, and a home folder with the settings a player
        left there: JACK, the 800 Hz band at +15 dB, the input unmuted. */
    class PedalOnJack : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.running) << "jackd would not start";
            writeSettings (home, false);
        }

        Server server;
        const TemporaryHome temporary;
        const juce::File& home = temporary.folder;
    };
}

//==============================================================================
TEST (StandalonePedal, KeepsTheInputMutedOnAFirstRunThenPlaysAndRemembersItsSettings)
{
    Server server;
    ASSERT_TRUE (server.running) << "jackd would not start";
    const TemporaryHome temporary;
    const auto& home = temporary.folder;

    // First run: nothing says to unmute, so nothing of the input reaches the output.
    writeSettings (home, std::nullopt);
    {
        Pedal pedal (VO3_CHECKED_STANDALONE, home);
        Probe probe;
        ASSERT_TRUE (probe.ready());
        ASSERT_TRUE (probe.waitForPort ("VO-3 EQ:out_2")) << pedal.output();
        EXPECT_GE (waitForLitLed(), 50) << "the pedal's window, its LED lit";

        const auto [left, right] = playThrough (probe);
        EXPECT_LT (left, -100.0);
        EXPECT_LT (right, -100.0);

        EXPECT_EQ (pedal.quit(), 0) << pedal.output();
        EXPECT_FALSE (pedal.output().contains ("Leaked objects")) << pedal.output();
        EXPECT_FALSE (pedal.output().contains ("JUCE Assertion failure")) << pedal.output();
    }

    EXPECT_EQ (savedValue (home, "shouldMuteInput"), "1");
    EXPECT_TRUE (savedValue (home, "audioSetup").contains ("deviceType=\"JACK\"")) << savedValue (home, "audioSetup");

    // Unmuted in its settings, it plays: the 800 Hz band at +15 dB, both channels.
    writeSettings (home, false);
    {
        Pedal pedal (VO3_CHECKED_STANDALONE, home);
        expectTheBoostOnBothChannels (pedal);

        EXPECT_EQ (pedal.quit(), 0) << pedal.output();
        EXPECT_FALSE (pedal.output().contains ("Leaked objects")) << pedal.output();
    }

    EXPECT_EQ (savedValue (home, "shouldMuteInput"), "0") << "remembered between runs";

    juce::MemoryBlock kept;
    ASSERT_TRUE (kept.fromBase64Encoding (savedValue (home, "filterState")));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (kept.getData(), (int) kept.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("id", "band800")->getDoubleAttribute ("value"), 15.0);
}

TEST (StandalonePedal, KeepsItsSoundWhenTheSessionEndsByASignal)
{
    // Ctrl-C, SIGTERM (a logout, a shutdown), SIGHUP (its terminal closed):
    // each ends the session as the window's close button does, saving.
    Server server;
    ASSERT_TRUE (server.running);
    const TemporaryHome temporary;
    const auto& home = temporary.folder;

    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signalNumber));
        writeSettings (home, false);
        Pedal pedal (VO3_STANDALONE, home);
        Probe probe;
        ASSERT_TRUE (probe.waitForPort ("VO-3 EQ:out_2")) << pedal.output();

        // What it read is gone: only what it saves as it ends can be there.
        ASSERT_TRUE (settingsIn (home).deleteFile());
        EXPECT_EQ (pedal.quit (signalNumber), 0) << pedal.output();

        juce::MemoryBlock kept;
        ASSERT_TRUE (kept.fromBase64Encoding (savedValue (home, "filterState"))) << savedValue (home, "filterState");
        const auto xml = juce::AudioProcessor::getXmlFromBinary (kept.getData(), (int) kept.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getChildByAttribute ("id", "band800")->getDoubleAttribute ("value"), 15.0);
    }
}

TEST_F (PedalOnJack, PicksFactoryPresetsFromItsMenuAndByPageKeysAndSavesThemAsItPlays)
{
    // The Options menu lists the factory presets; Page Down and Page Up (what
    // a page-turner foot controller sends) step through them, round the list.
    // Each sound is in the settings file within seconds, while it plays: a
    // pedal killed outright (a crash, the power cut) comes back with it.

    {
        Pedal pedal (VO3_CHECKED_STANDALONE, home);
        Player player;
        ASSERT_EQ (player.waitForWindow ("VO-3 EQ"), "VO-3 EQ") << pedal.output();

        ASSERT_TRUE (player.openOptions());
        player.press ({ XK_Down, XK_Down, XK_Down, XK_Return });   // past the audio settings and Flat
        EXPECT_TRUE (waitForSavedSound (home, presetSound ("Solo Boost"))) << pedal.output();

        player.pointAtThePedal();
        player.press ({ XK_Next });
        EXPECT_TRUE (waitForSavedSound (home, presetSound ("Mid Scoop")));

        player.press ({ XK_Prior, XK_Prior, XK_Prior });   // Solo Boost, Flat, round to the last
        EXPECT_TRUE (waitForSavedSound (home, presetSound ("Warm Jazz")));
        EXPECT_FALSE (pedal.output().contains ("JUCE Assertion failure")) << pedal.output();
    }   // killed, with no chance to save as it ends

    EXPECT_EQ (savedSound (home), presetSound ("Warm Jazz"));

    Pedal again (VO3_STANDALONE, home);
    Player player;
    ASSERT_FALSE (player.waitForWindow ("VO-3 EQ").isEmpty()) << again.output();
    player.pointAtThePedal();
    player.press ({ XK_Next });   // from Warm Jazz, the list's last, round to the first
    EXPECT_TRUE (waitForSavedSound (home, presetSound ("Flat")));
    EXPECT_EQ (again.quit(), 0);
}

TEST_F (PedalOnJack, AsksBeforeAResetAndResetsOnlyWhenTold)
{

    Pedal pedal (VO3_CHECKED_STANDALONE, home);
    Player player;
    ASSERT_FALSE (player.waitForWindow ("VO-3 EQ").isEmpty()) << pedal.output();
    Probe probe;
    ASSERT_TRUE (probe.waitForPort ("VO-3 EQ:out_2")) << pedal.output();

    // The menu's last entry asks first; Escape answers Cancel, and the sound stays.
    ASSERT_TRUE (player.openOptions());
    player.press ({ XK_Up, XK_Return });
    EXPECT_TRUE (player.answer ("Reset the pedal?", XK_Escape)) << pedal.output();

    const auto [left, right] = playThrough (probe);
    EXPECT_NEAR (left, 15.0, 0.1);
    EXPECT_NEAR (right, 15.0, 0.1);

    // Return answers Reset: every band flat, heard and saved.
    ASSERT_TRUE (player.openOptions());
    player.press ({ XK_Up, XK_Return });
    EXPECT_TRUE (player.answer ("Reset the pedal?", XK_Return)) << pedal.output();
    EXPECT_TRUE (waitForSavedSound (home, presetSound ("Flat")));

    probe.record (0.3);
    const auto recorded = probe.record (1.0);
    EXPECT_NEAR (levelDb (recorded[0], 800.0, probe.level), 0.0, 0.05);
    EXPECT_EQ (pedal.quit(), 0) << pedal.output();
    EXPECT_FALSE (pedal.output().contains ("Leaked objects")) << pedal.output();
}

TEST (StandalonePedal, SaysWhenNoAudioDeviceOpensAndPlaysThroughTheOneThere)
{
    const TemporaryHome temporary;
    const auto& home = temporary.folder;

    // ALSA with no configuration has no device at all; JACK's server is not there.
    std::map<std::string, std::string> nothingThere { { "ALSA_CONFIG_PATH", "/dev/null" },
                                                      { "JACK_DEFAULT_SERVER", "vo3-not-running-" + std::to_string (getpid()) } };
    {
        Pedal pedal (VO3_CHECKED_STANDALONE, home, nothingThere);
        Player player;
        EXPECT_EQ (player.waitForWindow ("VO-3 EQ"), "VO-3 EQ - no audio device") << pedal.output();
        EXPECT_FALSE (player.waitForWindow ("No audio device").isEmpty()) << "a message on screen";
        EXPECT_EQ (pedal.quit(), 0);
        EXPECT_TRUE (pedal.output().contains ("vo3-pedal: no audio device could be opened, so nothing plays: "
                                              "start JACK or connect a sound card")) << pedal.output();
    }

    // Saved: an ALSA device no longer there. JACK runs: it plays through JACK,
    // says so, and keeps the saved choice for when the device is back.
    Server server;
    ASSERT_TRUE (server.running);
    writeSettings (home, false);
    auto settings = juce::parseXML (settingsIn (home));
    auto* setup = settings->getChildByAttribute ("name", "audioSetup")->getChildByName ("DEVICESETUP");
    setup->setAttribute ("deviceType", "ALSA");
    setup->setAttribute ("audioOutputDeviceName", "USB Audio; unplugged");
    setup->setAttribute ("audioInputDeviceName", "USB Audio; unplugged");
    ASSERT_TRUE (settings->writeTo (settingsIn (home)));

    Pedal pedal (VO3_STANDALONE, home, { { "ALSA_CONFIG_PATH", "/dev/null" } });
    Player player;
    EXPECT_EQ (player.waitForWindow ("VO-3 EQ"), "VO-3 EQ - through JACK (ALSA would not open)") << pedal.output();
    expectTheBoostOnBothChannels (pedal);
    EXPECT_EQ (pedal.quit(), 0);
    EXPECT_TRUE (pedal.output().contains ("vo3-pedal: ALSA would not open (is it running?): playing through JACK")) << pedal.output();
    EXPECT_TRUE (savedValue (home, "audioSetup").contains ("deviceType=\"ALSA\"")) << savedValue (home, "audioSetup");
}

TEST (StandalonePedal, AnswersHelpAndVersionAndSaysWhenThereIsNoDisplay)
{
    // As typed in a terminal: its output and its exit status.
    const auto run = [] (const std::string& environment, const std::string& arguments)
    {
        std::string output;
        const auto command = "env " + environment + " '" VO3_STANDALONE "' " + arguments + " 2>&1; echo \"exit $?\"";

        if (auto* pipe = popen (command.c_str(), "r"))
        {
            char buffer[4096];

            for (size_t got; (got = fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
                output.append (buffer, got);

            pclose (pipe);
        }

        return output;
    };

    EXPECT_EQ (run ("", "--version"), "vo3-pedal 1.0.0, the VO-3 EQ pedal by Dezovod Vovuda\nexit 0\n");

    const auto help = run ("-u DISPLAY", "--help");
    EXPECT_EQ (help.rfind ("usage: vo3-pedal [--help | --version]\n", 0), 0u) << help;
    EXPECT_NE (help.find ("Ctrl-C, SIGTERM or SIGHUP"), std::string::npos) << help;
    EXPECT_NE (help.find ("\nexit 0\n"), std::string::npos) << help;

    EXPECT_EQ (run ("-u DISPLAY", ""), "vo3-pedal: no display to open its window on (DISPLAY is not set): run it in a desktop session\nexit 1\n");
    EXPECT_EQ (run ("DISPLAY=:987", ""), "vo3-pedal: no display to open its window on (DISPLAY cannot be opened): run it in a desktop session\nexit 1\n");
}

TEST_F (PedalOnJack, TheShippedProgramPlaysThroughJack)
{

    Pedal pedal (VO3_STANDALONE, home);
    expectTheBoostOnBothChannels (pedal);
    EXPECT_EQ (pedal.quit(), 0) << pedal.output();
}

//==============================================================================
TEST (Jalv, TakesTheBandsControlPortByItsSymbolAndPlaysTheBoost)
{
    // Debian's jalv, a JACK host for LV2 plug-ins, with a control port set on
    // its command line by the parameter's own ID, as a user types it.
    Server server;
    ASSERT_TRUE (server.running);
    setenv ("LV2_PATH", juce::File (VO3_LV2_BUNDLE_PATH).getParentDirectory().getFullPathName().toRawUTF8(), 1);

    const auto log = juce::File::createTempFile ("jalv.log");
    const juce::ScopeGuard removeLog { [&] { log.deleteFile(); } };
    int input[2];
    ASSERT_EQ (pipe (input), 0);
    const auto jalv = fork();

    if (jalv == 0)
    {
        dup2 (input[0], 0);   // jalv reads commands from here until it closes
        const auto fd = open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
        dup2 (fd, 1);
        dup2 (fd, 2);
        execlp ("jalv", "jalv", "-x", "-n", "VO-3 EQ", "-c", "band800=15", VO3_LV2_URI, (char*) nullptr);
        _exit (127);
    }

    close (input[0]);
    const juce::ScopeGuard stopJalv { [&]
    {
        close (input[1]);
        kill (jalv, SIGTERM);
        waitpid (jalv, nullptr, 0);
    } };

    Probe probe;
    ASSERT_TRUE (probe.waitForPort ("VO-3 EQ:out_r")) << log.loadFileAsString();

    EXPECT_TRUE (probe.connect ("vo3-probe:out", "VO-3 EQ:in_l"));
    EXPECT_TRUE (probe.connect ("vo3-probe:out", "VO-3 EQ:in_r"));
    EXPECT_TRUE (probe.connect ("VO-3 EQ:out_l", "vo3-probe:in_1"));
    EXPECT_TRUE (probe.connect ("VO-3 EQ:out_r", "vo3-probe:in_2"));
    probe.record (0.3);
    const auto recorded = probe.record (1.0);

    EXPECT_NEAR (levelDb (recorded[0], 800.0, probe.level), 15.0, 0.1) << log.loadFileAsString();
    EXPECT_NEAR (levelDb (recorded[1], 800.0, probe.level), 15.0, 0.1);
}
