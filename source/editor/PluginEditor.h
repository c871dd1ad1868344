// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "../plugin/PluginProcessor.h"
#include "PedalLookAndFeel.h"

#include <array>
#include <memory>

//==============================================================================
/** The pedal window: seven band faders and a level fader bound to their
    parameters, a footswitch that toggles bypass, and a poll that repaints the
    face whenever bypass changes from anywhere. The face itself is painted in
    PluginEditor.cpp, the faders by PedalLookAndFeel; PedalLayout.h holds the
    numbers and colours of both. */
class Vo3Editor : public juce::AudioProcessorEditor,
                  public juce::Timer
{
public:
    explicit Vo3Editor (Vo3Processor&);
    ~Vo3Editor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The editor's one reading of the bypass state. */
    bool isBypassed() const;

    /** Where a press toggles bypass, in the editor's coordinates. */
    juce::Rectangle<int> footswitchArea() const;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The face, in the order it is painted (PedalLayout.h holds every position).
    void drawEnclosure (juce::Graphics&) const;
    void drawScrews (juce::Graphics&) const;
    void drawHeader (juce::Graphics&) const;
    void drawLed (juce::Graphics&, bool lit) const;
    void drawStateLegend (juce::Graphics&, bool bypassed) const;
    void drawFaderLegends (juce::Graphics&) const;
    void drawFootswitch (juce::Graphics&, bool pressed) const;
    void drawSmallPrint (juce::Graphics&) const;
    void drawScrew (juce::Graphics&, float x, float y, float angle) const;

    Vo3Processor& processorRef;

    // Declaration order is destruction order in reverse: the look outlives the
    // sliders, and each attachment dies before the slider it listens to.
    PedalLookAndFeel pedalLookAndFeel;
    std::array<juce::Slider, Vo3Processor::numBands> bandSliders;
    juce::Slider levelSlider;
    std::array<std::unique_ptr<SliderAttachment>, Vo3Processor::numBands> bandAttachments;
    std::unique_ptr<SliderAttachment> levelAttachment;
    bool lastBypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vo3Editor)
};
