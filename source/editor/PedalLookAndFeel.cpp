// SPDX-License-Identifier: GPL-3.0-or-later

#include "PedalLookAndFeel.h"
#include "PedalLayout.h"

PedalLookAndFeel::~PedalLookAndFeel() = default;

void PedalLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                         float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    // Every linear slider is drawn as the same vertical fader, whatever its
    // style or state: sliderPos is the y of the cap's centre.
    const auto left = (float) x;
    const auto upper = (float) y;
    const auto w = (float) width;
    const auto h = (float) height;

    const auto cx = left + w * 0.5f;
    const auto top = upper + 6.0f;
    const auto bottom = upper + h - 6.0f;
    const auto length = bottom - top;
    const auto capX = cx - 15.0f;
    const auto capY = sliderPos - 6.5f;

    // Back plate and slot.
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (left + 2.0f, upper, w - 4.0f, h, 5.0f);

    g.setColour (PedalPalette::faderSlot);
    g.fillRoundedRectangle (cx - 3.0f, top, 6.0f, length, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.drawRoundedRectangle (cx - 3.0f, top, 6.0f, length, 3.0f, 0.8f);

    // Scale: eleven pairs of ticks, the middle pair longer.
    g.setColour (juce::Colours::white.withAlpha (0.45f));

    for (int i = 0; i <= 10; ++i)
    {
        const auto tickY = top + ((float) i / 10.0f) * length;
        const auto reach = i == 5 ? 17.0f : 13.0f;
        g.drawLine (cx - reach, tickY, cx - 8.0f, tickY, 1.0f);
        g.drawLine (cx + 8.0f, tickY, cx + reach, tickY, 1.0f);
    }

    // Deviation bar, from the middle of the slot to the cap.
    const auto mid = (top + bottom) * 0.5f;
    const auto barTop = juce::jmin (sliderPos, mid);
    const auto barBottom = juce::jmax (sliderPos, mid);

    if (barBottom - barTop > 1.0f)
    {
        g.setColour (PedalPalette::amber);
        g.fillRect (cx - 2.0f, barTop, 4.0f, barBottom - barTop);
    }

    // Cap: shadow, metal body, centre line and grips.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (capX, capY + 2.0f, 30.0f, 13.0f, 3.0f);

    setLinearGradient (g, PedalPalette::metalLight, capX, capY, PedalPalette::metalDark, capX + 30.0f, capY + 13.0f);
    g.fillRoundedRectangle (capX, capY, 30.0f, 13.0f, 3.0f);

    g.setColour (PedalPalette::faderCapLine);
    g.drawLine (capX + 5.0f, sliderPos, capX + 25.0f, sliderPos, 1.6f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawLine (capX + 5.0f, sliderPos - 3.0f, capX + 25.0f, sliderPos - 3.0f, 1.0f);
    g.drawLine (capX + 5.0f, sliderPos + 3.0f, capX + 25.0f, sliderPos + 3.0f, 1.0f);
}
