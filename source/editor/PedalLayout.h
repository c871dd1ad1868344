// SPDX-License-Identifier: GPL-3.0-or-later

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

    constexpr float enclosureMargin = 5.0f, enclosureCorner = 18.0f, enclosureOutline = 1.5f;

    // The sheen across the enclosure's upper part, inset from its edge.
    constexpr float sheenInset = 6.0f, sheenHeightShare = 0.42f, sheenCorner = 14.0f;

    // A screw in each corner, its slot turned its own way (radians, clockwise
    // on screen): top left, top right, bottom left, bottom right.
    constexpr float screwInset = 22.0f;
    constexpr float screwSlotAngles[4] = { 0.6f, 2.1f, 1.2f, 2.8f };
    constexpr float screwDiameter = 11.0f, screwShade = 5.0f, screwRim = 0.8f;
    constexpr float screwSlotHalfLength = 4.0f, screwSlotThickness = 1.6f;

    // The LED's discs, concentric on its centre: bezel, ring, two glows (lit
    // only) and the lens; then a small highlight above the lens' centre.
    constexpr float ledBezelDiameter = 19.0f, ledRingDiameter = 16.0f, ledOuterGlowDiameter = 29.4f, ledInnerGlowDiameter = 21.0f, ledLensDiameter = 14.0f;
    constexpr float ledHighlightLeft = -3.15f, ledHighlightTop = 102.15f, ledHighlightWidth = 3.85f, ledHighlightHeight = 2.8f;

    // The footswitch: a shadow a little below, the body, and the cap with its
    // highlight, which go down when bypassed.
    constexpr float footswitchShadow = 54.0f, footswitchShadowDrop = 3.0f, footswitchBody = 52.0f, footswitchCap = 38.0f;
    constexpr float footswitchCapTravel = 1.5f;
    constexpr float capHighlightLeft = -11.0f, capHighlightTop = -14.0f, capHighlightWidth = 13.0f, capHighlightHeight = 8.0f;

    // Lettering. A line spans the window's width unless it has a width of its own.
    struct TextLine
    {
        int top, height;
        float fontHeight;
        int width = 0;   // 0: the window's width
    };

    constexpr TextLine maker { 16, 20, 14.0f }, model { 38, 36, 30.0f }, kind { 76, 16, 11.0f };
    constexpr TextLine legend { legendTop, legendHeight, 8.5f, legendWidth };
    constexpr TextLine scaleTop { 122, 12, 8.5f, 30 }, scaleBottom { 258, 12, 8.5f, 30 };
    constexpr TextLine trueBypass { 366, 12, 9.0f }, smallPrint { 382, 12, 8.5f };

    // The label under each fader, centred on it.
    constexpr int labelWidth = 40;
    constexpr float bandLabelFontHeight = 10.5f, levelLabelFontHeight = 9.0f;
}

/** Every colour of the face and the faders. */
namespace PedalPalette
{
    // How strongly the lettering shows, line by line.
    constexpr float legendAlpha = 0.75f, scaleAlpha = 0.55f, trueBypassAlpha = 0.65f, smallPrintAlpha = 0.45f;
    constexpr float sheenAlpha = 0.1f, screwRimAlpha = 0.35f, footswitchShadowAlpha = 0.5f, capHighlightAlpha = 0.5f;
    constexpr float ledGlowAlphas[2] = { 0.3f, 0.35f };   // outer, inner
    constexpr float ledHighlightAlphaLit = 0.85f, ledHighlightAlphaUnlit = 0.18f;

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
