#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where everything sits on the pedal's face, in the window's pixels. The
    window never changes size, so these are fixed numbers. */
namespace PedalLayout
{
    constexpr int width = 360, height = 400;

    // The eight faders: seven bands, then the level.
    constexpr int numFaders = 8;
    constexpr int faderLeft = 35, faderPitch = 40, faderTop = 126, faderWidth = 34, faderHeight = 146;
    constexpr int labelTop = 278, labelHeight = 14;

    inline juce::Rectangle<int> faderBounds (int column) { return { faderLeft + faderPitch * column, faderTop, faderWidth, faderHeight }; }

    // The footswitch: a press anywhere in its square toggles bypass.
    constexpr int footswitchSize = 64, footswitchTop = 298;
    constexpr float footswitchCentreY = 330.0f;

    // The status LED, and the legend beside it.
    constexpr float ledCentreY = 106.0f;
    constexpr int legendOffset = 18, legendTop = 100, legendWidth = 60, legendHeight = 12;

    constexpr float enclosureMargin = 5.0f, enclosureCorner = 18.0f;
    constexpr float screwInset = 22.0f;
}

/** Every colour of the face and the faders. */
namespace PedalPalette
{
    const juce::Colour background { 0xff101013 };
    const juce::Colour enclosureTop { 0xff43434a }, enclosureBottom { 0xff131316 };

    const juce::Colour ink { 0xffffffff };      // lettering
    const juce::Colour inkSub { 0xffc9c9cf };   // the subtitle, and the LED's bezel
    const juce::Colour amber { 0xffffb340 };    // the faders' deviation bars

    const juce::Colour screwLight { 0xffe8e8ec }, screwDark { 0xff7d7d85 }, screwSlot { 0xff3a3a40 };

    const juce::Colour ledRing { 0xff55555c }, ledGlow { 0xffff3b30 };
    const juce::Colour ledLit { 0xffff5147 }, ledUnlit { 0xff57120e };

    const juce::Colour metalLight { 0xfff0f0f4 }, metalDark { 0xff83838c };   // footswitch body, fader caps
    const juce::Colour capLight { 0xffdcdce1 }, capDark { 0xff8f8f98 };       // footswitch cap

    const juce::Colour faderSlot { 0xff0a0a0c }, faderCapLine { 0xff2a2a2e };
}
