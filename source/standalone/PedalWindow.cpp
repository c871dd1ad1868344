// SPDX-License-Identifier: GPL-3.0-or-later

#include "standalone/PedalWindow.h"

#include "plugin/PluginProcessor.h"

#include <cstdio>
#include <tuple>
#include <utility>

namespace
{
    /** How often the sound is looked at, and saved when it changed: the
        settings file follows a few seconds later (the properties file waits
        for changes to settle), so a crash or a power cut loses little. */
    constexpr int checkForChangesMs = 1000;

    // A free function, since the colour is needed as an argument to the base class constructor,
    // before the window exists to look up a colour of its own.
    juce::Colour windowBackground()
    {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    }
}

//==============================================================================
PedalWindow::PedalWindow (const juce::String& windowTitle, juce::PropertySet* settings)
    : StandaloneFilterWindow (windowTitle, windowBackground(), settings, false),
      title (windowTitle)
{
    // Comes before the first report: that way the title and any warning tell of the device finally
    // settled on, not of a saved choice that failed while another kind of device would open.
    playThroughWhatIsThere();
    getDeviceManager().addChangeListener (this);
    showWhetherItPlays();

    // The sound as it starts is the baseline for timerCallback. Against an empty block the first
    // tick would see a change and save for nothing.
    if (auto* processor = getAudioProcessor())
        processor->getStateInformation (savedSound);

    startTimer (checkForChangesMs);
}

// Both callbacks are cut off while the base class, and with it the device manager, still stands.
PedalWindow::~PedalWindow()
{
    stopTimer();
    getDeviceManager().removeChangeListener (this);
}

Vo3Processor* PedalWindow::pedal() const
{
    // Null both when there is no processor and when it is of another class, so callers test the
    // result before using it.
    return dynamic_cast<Vo3Processor*> (getAudioProcessor());
}

//==============================================================================
void PedalWindow::buttonClicked (juce::Button* optionsButton)
{
    // Points into vo3::factoryPresets itself, so comparing addresses below ticks at most one item,
    // and none when the sound matches no preset.
    const auto* inUse = pedal() != nullptr ? pedal()->factoryPresetInUse() : nullptr;

    juce::PopupMenu menu;
    menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    menu.addSectionHeader (TRANS ("Factory presets"));

    // The item number carries the index: the third preset is firstPreset + 2, and chosen()
    // subtracts firstPreset to get 2 back.
    for (size_t i = 0; i < vo3::factoryPresets.size(); ++i)
        menu.addItem (firstPreset + (int) i, vo3::factoryPresets[i].name, true, &vo3::factoryPresets[i] == inUse);

    menu.addSeparator();

    for (auto [item, text, key] : { std::tuple { nextPreset, "Next preset", "Page Down" },
                                    std::tuple { previousPreset, "Previous preset", "Page Up" } })
    {
        juce::PopupMenu::Item entry (TRANS (text));
        entry.itemID = item;
        // Only text shown beside the item. The keys themselves are handled in keyPressed.
        entry.shortcutKeyDescription = key;
        menu.addItem (std::move (entry));
    }

    menu.addSeparator();
    menu.addItem (saveState, TRANS ("Save current state..."));
    menu.addItem (loadState, TRANS ("Load a saved state..."));
    menu.addSeparator();
    menu.addItem (reset, TRANS ("Reset to default state..."));

    // The call returns at once and the answer comes later. The window may have closed by then,
    // which turns the safe pointer null.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (optionsButton),
                        [window = SafePointer<PedalWindow> (this)] (int item)
                        {
                            if (window != nullptr)
                                window->chosen (item);
                        });
}

// Presets take a run of numbers, tested first as a range; the fixed items go through the switch. A
// menu dismissed without a choice gives 0 and ends in the default case.
void PedalWindow::chosen (int item)
{
    auto* holder = getPluginHolder();

    if (item >= firstPreset && item < firstPreset + (int) vo3::factoryPresets.size())
    {
        presetIndex = item - firstPreset;

        if (auto* processor = pedal())
            processor->applyFactoryPreset (vo3::factoryPresets[(size_t) presetIndex]);

        return;
    }

    switch (item)
    {
        case audioSettings:  holder->showAudioSettingsDialog(); break;
        case nextPreset:     stepPreset (1); break;
        case previousPreset: stepPreset (-1); break;
        case saveState:      holder->askUserToSaveState(); break;
        case loadState:      holder->askUserToLoadState(); break;
        case reset:          askToReset(); break;
        default:             break;
    }
}

bool PedalWindow::keyPressed (const juce::KeyPress& key)
{
    // Returning true marks the key as used, so it travels no further; other keys keep the base
    // window's handling.
    if (key == juce::KeyPress::pageDownKey)
    {
        stepPreset (1);
        return true;
    }

    if (key == juce::KeyPress::pageUpKey)
    {
        stepPreset (-1);
        return true;
    }

    return StandaloneFilterWindow::keyPressed (key);
}

void PedalWindow::stepPreset (int step)
{
    auto* processor = pedal();

    if (processor == nullptr)
        return;

    // From the preset the sound is (a player may have dialled one in by
    // hand), else from the one picked last; round the list either way.
    const auto count = (int) vo3::factoryPresets.size();

    // The distance from the start of the list is the index, as the pointer is to an element of
    // that same list.
    if (const auto* inUse = processor->factoryPresetInUse())
        presetIndex = (int) (inUse - vo3::factoryPresets.data());

    // A negative index means none picked yet: stepping forward starts at the first preset,
    // backward at the last. Otherwise count is added before the remainder, because in C++ -1 % 5
    // is -1. With five presets, 4 forward gives 10 % 5 = 0, and 0 backward gives 4 % 5 = 4.
    presetIndex = presetIndex < 0 ? (step > 0 ? 0 : count - 1) : (presetIndex + step + count) % count;
    processor->applyFactoryPreset (vo3::factoryPresets[(size_t) presetIndex]);
}

void PedalWindow::askToReset()
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle (TRANS ("Reset the pedal?"))
                             .withMessage (TRANS ("Every band, the level and the switch go back to where the pedal starts. "
                                                  "The sound it has now is lost unless it was saved."))
                             .withButton (TRANS ("Reset"))
                             .withButton (TRANS ("Cancel"))
                             .withAssociatedComponent (this);

    // Result 1 is the first button, Reset; Cancel gives 0 and changes nothing. The pedal is looked
    // up when the answer comes, not when the question is asked.
    juce::AlertWindow::showAsync (options, [window = SafePointer<PedalWindow> (this)] (int result)
    {
        if (window != nullptr && result == 1)
            if (auto* processor = window->pedal())
                processor->resetParameters();
    });
}

//==============================================================================
void PedalWindow::playThroughWhatIsThere()
{
    // A saved choice that is not there now (JACK not running, a sound card
    // unplugged) leaves JUCE on another kind of device if one has devices,
    // or on none: then the other kinds are tried. Either way it is for this
    // session only: the saved choice comes back when it can.
    auto& devices = getDeviceManager();

    if (devices.getCurrentAudioDevice() == nullptr)
    {
        const auto current = devices.getCurrentAudioDeviceType();

        // The device is asked for again on each pass, so the first kind that opens one ends the
        // switching. Passing false keeps the change from being recorded as the user's choice.
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() != current && devices.getCurrentAudioDevice() == nullptr)
                devices.setCurrentAudioDeviceType (type->getTypeName(), false);

        // Nothing opened, so the manager goes back to the kind it began with, not the last one
        // tried.
        if (devices.getCurrentAudioDevice() == nullptr)
            devices.setCurrentAudioDeviceType (current, false);
    }

    // Empty when no choice was ever recorded; whatever plays is then no substitute, and nothing is
    // printed.
    const auto wanted = chosenDeviceType();

    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && wanted.isNotEmpty() && device->getTypeName() != wanted)
        std::fprintf (stderr, "vo3-pedal: %s would not open (is it running?): playing through %s \"%s\" for now\n",
                      wanted.toRawUTF8(), device->getTypeName().toRawUTF8(), device->getName().toRawUTF8());
}

juce::String PedalWindow::chosenDeviceType() const
{
    const auto chosen = getDeviceManager().createStateXml();
    return chosen != nullptr ? chosen->getStringAttribute ("deviceType") : juce::String();
}

void PedalWindow::showWhetherItPlays()
{
    auto* device = getDeviceManager().getCurrentAudioDevice();

    if (device != nullptr && device->isOpen())
    {
        const auto wanted = chosenDeviceType();
        // With JACK wanted and ALSA playing, the title ends in "through ALSA (JACK would not
        // open)". The numbers are placeholders, so a translation may put the two names in either
        // order.
        setName (wanted.isEmpty() || device->getTypeName() == wanted
                     ? title
                     : title + " - " + TRANS ("through 123 (456 would not open)").replace ("123", device->getTypeName())
                                                                               .replace ("456", wanted));
        return;
    }

    setName (title + " - " + TRANS ("no audio device"));

    // Sets the flag and reads its old value in one step: the first call goes on to the message and
    // the dialog, later ones change the title only.
    if (std::exchange (toldNoDevice, true))
        return;

    std::fputs ("vo3-pedal: no audio device could be opened, so nothing plays: start JACK or connect a sound card, "
                "then choose it under Options, Audio/MIDI Settings\n", stderr);

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (TRANS ("No audio device"))
                                      .withMessage (TRANS ("The pedal plays nothing: no audio device could be opened "
                                                           "(JACK is not running and no sound card answers). "
                                                           "Start JACK or connect a sound card, then choose it under "
                                                           "Options, Audio/MIDI Settings."))
                                      .withButton (TRANS ("OK"))
                                      .withAssociatedComponent (this),
                                  nullptr);
}

// The device manager calls this when its setup changes, so the title follows a device chosen in
// the settings dialog.
void PedalWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    showWhetherItPlays();
}

//==============================================================================
void PedalWindow::timerCallback()
{
    auto* processor = getAudioProcessor();

    if (processor == nullptr)
        return;

    juce::MemoryBlock sound;
    processor->getStateInformation (sound);

    // Whole saved states are compared byte for byte, so a knob turned and put back between two
    // ticks causes no save.
    if (sound == savedSound)
        return;

    // The new baseline, so one change is saved once; a knob still moving is saved again at each
    // tick.
    savedSound = sound;
    getPluginHolder()->savePluginState();
}
