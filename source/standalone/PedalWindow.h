// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class Vo3Processor;

//==============================================================================
/** The standalone pedal's window: JUCE's standalone window with the pedal's
    own Options menu (the factory presets, the next and previous preset that
    Page Down and Page Up reach, as a foot controller's page turner sends
    them, and a reset that asks first), the sound saved whenever it changes,
    and a word in its title and on screen when no audio device plays.
*/
class PedalWindow : public juce::StandaloneFilterWindow,
                    private juce::ChangeListener,
                    private juce::Timer
{
public:
    PedalWindow (const juce::String& title, juce::PropertySet* settings);
    ~PedalWindow() override;

    bool keyPressed (const juce::KeyPress&) override;

private:
    enum MenuItem
    {
        audioSettings = 1,
        nextPreset,
        previousPreset,
        saveState,
        loadState,
        reset,
        firstPreset = 100
    };

    void buttonClicked (juce::Button*) override;
    void chosen (int item);
    void stepPreset (int step);
    void askToReset();

    void playThroughWhatIsThere();
    void showWhetherItPlays();
    juce::String chosenDeviceType() const;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void timerCallback() override;

    Vo3Processor* pedal() const;

    const juce::String title;
    juce::MemoryBlock savedSound;
    int presetIndex = -1;
    bool toldNoDevice = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalWindow)
};
