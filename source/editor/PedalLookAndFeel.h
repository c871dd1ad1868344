// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** Draws every linear slider as one of the pedal's faders: a slot with a
    printed scale, an amber bar from the centre to the cap, and a metal cap. */
class PedalLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PedalLookAndFeel() = default;
    ~PedalLookAndFeel() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PedalLookAndFeel)
};

/** Fills with a linear gradient between two points, lighter colour first. */
inline void setLinearGradient (juce::Graphics& g, juce::Colour from, float x1, float y1, juce::Colour to, float x2, float y2)
{
    g.setGradientFill (juce::ColourGradient (from, x1, y1, to, x2, y2, false));
}
