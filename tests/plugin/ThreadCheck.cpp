// SPDX-License-Identifier: GPL-3.0-or-later

/*  The plug-in as a busy host drives it, on four threads at once: one
    processes audio, one automates every parameter, one saves and restores the
    state, and the message thread opens, shows and closes the editor. Built
    with ThreadSanitizer, any data race ends the run with a report; races
    inside JUCE itself are listed, with the reason for each, in
    tsan-suppressions.txt beside this file.
*/

#include "plugin/PluginProcessor.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace
{
    int reportXError (Display*, XErrorEvent*) { return 0; }

    juce::AudioProcessor::BusesLayout stereo()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return layout;
    }
}

int main()
{
    XInitThreads();
    XSetErrorHandler (reportXError);
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    Vo3Processor processor;
    processor.setBusesLayout (stereo());
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, moves { 0 }, restores { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::mt19937 random { 1 };
        std::uniform_real_distribution<float> noise { -0.5f, 0.5f };

        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, noise (random));

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        std::mt19937 random { 2 };
        const auto& parameters = processor.getParameters();

        while (running)
        {
            parameters[(int) (random() % 9)]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
            ++moves;
            std::this_thread::yield();
        }
    });

    std::thread state ([&]
    {
        while (running)
        {
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            ++restores;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The message thread's part, driven by its own loop: open and show an
    // editor, let it paint and poll for a while, close it, 25 times.
    struct EditorRounds : juce::Timer
    {
        explicit EditorRounds (Vo3Processor& p) : processor (p) { startTimer (10); }

        void timerCallback() override
        {
            if (editor != nullptr)
            {
                editor.reset();

                if (++round == 25)
                {
                    stopTimer();
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                }

                return;
            }

            editor.reset (processor.createEditorIfNeeded());
            editor->setTopLeftPosition (30, 30);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            startTimer (round % 5 == 0 ? 150 : 40);
        }

        Vo3Processor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int round = 0;
    };

    {
        EditorRounds rounds (processor);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    running = false;
    audio.join();
    automation.join();
    state.join();
    processor.releaseResources();

    std::printf ("%ld blocks, %ld parameter moves and %ld state restores beside 25 editors\n",
                 blocks.load(), moves.load(), restores.load());

    return blocks > 0 && moves > 0 && restores > 0 ? 0 : 1;
}
