// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginEditor.h"
#include "Identity.h"
#include "PedalFont.h"
#include "PedalLayout.h"

//==============================================================================
Vo3Editor::Vo3Editor (Vo3Processor& p)
    : AudioProcessorEditor (p),
      processorRef (p)
{
    // setSize calls resized() straight away, before the faders below are configured. That works
    // because resized() only places slider members, which already exist by now.
    setSize (PedalLayout::width, PedalLayout::height);

    auto setUpFader = [this] (juce::Slider& slider, const juce::String& parameterId)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setDoubleClickReturnValue (true, 0.0);
        // The slider only refers to the look and does not own it, so the destructor has to detach
        // it again.
        slider.setLookAndFeel (&pedalLookAndFeel);
        addAndMakeVisible (slider);
        // The attachment gives the slider its range and current value from the parameter, then
        // keeps both in step. The link lasts only as long as the returned object, so the caller
        // must store it.
        return std::make_unique<SliderAttachment> (processorRef.apvts, parameterId, slider);
    };

    // One index picks the slider, its attachment and its entry in vo3::bands, so all three must
    // keep the same order.
    for (size_t band = 0; band < bandSliders.size(); ++band)
        bandAttachments[band] = setUpFader (bandSliders[band], vo3::bands[band].id);

    levelAttachment = setUpFader (levelSlider, vo3::levelId);

    // Taken before the timer starts, so that the first tick repaints only for a real change.
    lastBypassed = isBypassed();
    startTimerHz (15);
}

Vo3Editor::~Vo3Editor()
{
    // Detaches every slider from pedalLookAndFeel while both still exist. A slider added to the
    // editor with this look needs the same treatment here.
    for (auto& slider : bandSliders)
        slider.setLookAndFeel (nullptr);

    levelSlider.setLookAndFeel (nullptr);
}

//==============================================================================
bool Vo3Editor::isBypassed() const
{
    // Looked up on every call rather than cached: the poll, the footswitch and
    // paint must all agree on one reading of the parameter.
    const auto* bypass = processorRef.apvts.getRawParameterValue (vo3::bypassId);
    // A missing parameter reads as not bypassed. The comparison is strict, as in Switch::isOn: 0.5
    // is still off.
    return bypass != nullptr && bypass->load() > 0.5f;
}

juce::Rectangle<int> Vo3Editor::footswitchArea() const
{
    // Centred across the window, with each half rounded down on its own: a width of 300 and a size
    // of 60 would give a left edge of 150 - 30 = 120.
    return { getWidth() / 2 - PedalLayout::footswitchSize / 2, PedalLayout::footswitchTop,
             PedalLayout::footswitchSize, PedalLayout::footswitchSize };
}

void Vo3Editor::mouseDown (const juce::MouseEvent& e)
{
    // The whole square counts as the switch, including the corners outside the round drawing.
    // Presses elsewhere on the face do nothing.
    if (! footswitchArea().contains (e.getPosition()))
        return;

    // One gesture, so that a host recording automation in touch or latch
    // mode takes the press.
    if (auto* bypass = processorRef.apvts.getParameter (vo3::bypassId))
    {
        bypass->beginChangeGesture();
        // Writes the opposite of the current reading, as a normalised value: 1 is bypassed, 0 is
        // playing.
        bypass->setValueNotifyingHost (isBypassed() ? 0.0f : 1.0f);
        bypass->endChangeGesture();
    }

    // Shows the press at once instead of at the next poll. lastBypassed is left alone, so the next
    // tick sees the change too and paints once more.
    repaint();
}

void Vo3Editor::resized()
{
    for (size_t band = 0; band < bandSliders.size(); ++band)
        bandSliders[band].setBounds (PedalLayout::faderBounds ((int) band));

    // The bands fill columns 0 to numBands - 1, so the level fader takes the next one.
    // drawFaderLegends relies on the same numbering.
    levelSlider.setBounds (PedalLayout::faderBounds (Vo3Processor::numBands));
}

void Vo3Editor::timerCallback()
{
    const auto bypassed = isBypassed();

    // Comparing with the last reading avoids fifteen repaints a second. If automation switches
    // bypass on and off again between two ticks, the readings match and nothing is redrawn.
    if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        repaint();
    }
}

//==============================================================================
namespace
{
    void drawTextLine (juce::Graphics& g, const juce::String& text, const PedalLayout::TextLine& line, int left, int windowWidth,
                       juce::Colour colour, int style, juce::Justification justification = juce::Justification::centred)
    {
        g.setColour (colour);
        g.setFont (pedalFont (line.fontHeight, style));
        // A line without a width of its own spans windowWidth, so text centred from a left edge of
        // 0 lands in the middle of the window.
        g.drawText (text, left, line.top, line.width > 0 ? line.width : windowWidth, line.height, justification, false);
    }
}

void Vo3Editor::paint (juce::Graphics& g)
{
    // Read once, so that the LED, the legend and the footswitch always agree.
    const auto bypassed = isBypassed();

    // The face is painted from back to front, so later calls cover earlier ones. This fill shows
    // in the margin and around the rounded corners.
    g.fillAll (PedalPalette::background);
    drawEnclosure (g);
    drawScrews (g);
    drawHeader (g);
    drawLed (g, ! bypassed);
    drawStateLegend (g, bypassed);
    drawFaderLegends (g);
    drawFootswitch (g, bypassed);
    drawSmallPrint (g);
}

void Vo3Editor::drawEnclosure (juce::Graphics& g) const
{
    using namespace PedalLayout;

    // The enclosure, its outline and the sheen across its upper part.
    const auto body = getLocalBounds().toFloat().reduced (enclosureMargin);
    setLinearGradient (g, PedalPalette::enclosureTop, body.getX(), body.getY(), PedalPalette::enclosureBottom, body.getRight(), body.getBottom());
    g.fillRoundedRectangle (body, enclosureCorner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (body, enclosureCorner, enclosureOutline);

    g.setColour (juce::Colours::white.withAlpha (PedalPalette::sheenAlpha));
    // The clamps keep the sheen from getting a negative size when the body is narrower than its
    // two insets.
    g.fillRoundedRectangle ({ body.getX() + sheenInset, body.getY() + sheenInset,
                              juce::jmax (0.0f, body.getWidth() - 2.0f * sheenInset),
                              juce::jmax (0.0f, sheenHeightShare * body.getHeight()) }, sheenCorner);
}

void Vo3Editor::drawScrews (juce::Graphics& g) const
{
    const auto inset = PedalLayout::screwInset;
    const auto right = (float) getWidth() - inset, bottom = (float) getHeight() - inset;
    const juce::Point<float> corners[] { { inset, inset }, { right, inset }, { inset, bottom }, { right, bottom } };

    // Angles are matched to corners by index: top left, top right, bottom left, bottom right.
    for (size_t corner = 0; corner < std::size (corners); ++corner)
        drawScrew (g, corners[corner].x, corners[corner].y, PedalLayout::screwSlotAngles[corner]);
}

void Vo3Editor::drawHeader (juce::Graphics& g) const
{
    // Maker, model and kind.
    drawTextLine (g, "D E Z O V O D   P E D A L S", PedalLayout::maker, 0, getWidth(), PedalPalette::ink, juce::Font::bold);
    drawTextLine (g, "VO-3", PedalLayout::model, 0, getWidth(), PedalPalette::ink, juce::Font::bold);
    drawTextLine (g, "G R A P H I C   E Q", PedalLayout::kind, 0, getWidth(), PedalPalette::inkSub, juce::Font::bold);
}

void Vo3Editor::drawStateLegend (juce::Graphics& g, bool bypassed) const
{
    // Left-justified from a fixed offset beside the centre line, so both words start at the same
    // place.
    drawTextLine (g, bypassed ? "BYPASS" : "ON", PedalLayout::legend, getWidth() / 2 + PedalLayout::legendOffset, getWidth(),
                  PedalPalette::ink.withAlpha (PedalPalette::legendAlpha), juce::Font::bold, juce::Justification::centredLeft);
}

void Vo3Editor::drawFaderLegends (juce::Graphics& g) const
{
    using namespace PedalLayout;

    // The range of the faders, and a label under each.
    const auto scaleColour = PedalPalette::ink.withAlpha (PedalPalette::scaleAlpha);
    // The first parameter's range stands for the whole scale. The plus sign is added by hand
    // because juce::String writes only a minus: 15 becomes "+15".
    const auto& gain = vo3::parameters[0];
    drawTextLine (g, "+" + juce::String ((int) gain.maximum), scaleTop, 0, getWidth(), scaleColour, juce::Font::bold);
    drawTextLine (g, juce::String ((int) gain.minimum), scaleBottom, 0, getWidth(), scaleColour, juce::Font::bold);

    for (int column = 0; column < numFaders; ++column)
    {
        const auto isLevel = column == Vo3Processor::numBands;
        const TextLine label { labelTop, labelHeight, isLevel ? levelLabelFontHeight : bandLabelFontHeight, labelWidth };
        // Centres the label under its fader: a centre of 100 and a label width of 40 would give a
        // left edge of 80.
        drawTextLine (g, vo3::parameters[(size_t) column].label, label, faderBounds (column).getCentreX() - labelWidth / 2,
                      getWidth(), PedalPalette::ink, juce::Font::bold);
    }
}

void Vo3Editor::drawSmallPrint (juce::Graphics& g) const
{
    drawTextLine (g, "T R U E   B Y P A S S", PedalLayout::trueBypass, 0, getWidth(),
                  PedalPalette::ink.withAlpha (PedalPalette::trueBypassAlpha), juce::Font::bold);
    // The names are joined at compile time, so both macros must be string literals.
    drawTextLine (g, VO3_COMPANY_NAME " " VO3_PRODUCT_NAME, PedalLayout::smallPrint, 0, getWidth(),
                  PedalPalette::ink.withAlpha (PedalPalette::smallPrintAlpha), juce::Font::plain);
}

void Vo3Editor::drawScrew (juce::Graphics& g, float x, float y, float angle) const
{
    using namespace PedalLayout;

    const auto radius = screwDiameter * 0.5f;
    setLinearGradient (g, PedalPalette::screwLight, x - screwShade, y - screwShade, PedalPalette::screwDark, x + screwShade, y + screwShade);
    g.fillEllipse (x - radius, y - radius, screwDiameter, screwDiameter);

    g.setColour (juce::Colours::black.withAlpha (PedalPalette::screwRimAlpha));
    g.drawEllipse (x - radius, y - radius, screwDiameter, screwDiameter, screwRim);

    // Half the slot as a vector, drawn both ways from the centre. The angle is in radians: 0 lies
    // flat, and a positive one turns clockwise because y grows downwards.
    const auto dx = screwSlotHalfLength * std::cos (angle);
    const auto dy = screwSlotHalfLength * std::sin (angle);
    g.setColour (PedalPalette::screwSlot);
    g.drawLine (x - dx, y - dy, x + dx, y + dy, screwSlotThickness);
}

void Vo3Editor::drawLed (juce::Graphics& g, bool lit) const
{
    using namespace PedalLayout;
    using namespace PedalPalette;

    const auto cx = (float) getWidth() * 0.5f;
    const auto cy = ledCentreY;

    // Concentric discs around (cx, cy): bezel, ring, glow when lit, lens.
    auto disc = [&] (juce::Colour colour, float diameter)
    {
        g.setColour (colour);
        g.fillEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
    };

    // Each disc paints over the ones before it, so the order of these calls matters.
    disc (inkSub, ledBezelDiameter);
    disc (ledRing, ledRingDiameter);

    if (lit)
    {
        disc (ledGlow.withAlpha (ledGlowAlphas[0]), ledOuterGlowDiameter);
        disc (ledGlow.withAlpha (ledGlowAlphas[1]), ledInnerGlowDiameter);
    }

    disc (lit ? ledLit : ledUnlit, ledLensDiameter);

    g.setColour (juce::Colours::white.withAlpha (lit ? ledHighlightAlphaLit : ledHighlightAlphaUnlit));
    // The left edge is an offset from cx, but the top is a window coordinate: moving ledCentreY
    // does not move the highlight.
    g.fillEllipse (cx + ledHighlightLeft, ledHighlightTop, ledHighlightWidth, ledHighlightHeight);
}

void Vo3Editor::drawFootswitch (juce::Graphics& g, bool pressed) const
{
    using namespace PedalLayout;
    using namespace PedalPalette;

    // The drawing takes its horizontal centre from the click area, but its height from
    // footswitchCentreY, which must be kept in line with footswitchTop.
    const auto cx = (float) footswitchArea().getCentreX();
    const auto cy = footswitchCentreY;
    const auto drop = pressed ? footswitchCapTravel : 0.0f;   // the cap goes down when bypassed

    auto disc = [&] (float centreY, float diameter)
    {
        // Fills with whatever colour or gradient was set last, so each fill is chosen just before
        // its disc.
        g.fillEllipse (cx - diameter * 0.5f, centreY - diameter * 0.5f, diameter, diameter);
    };

    g.setColour (juce::Colours::black.withAlpha (footswitchShadowAlpha));
    disc (cy + footswitchShadowDrop, footswitchShadow);

    const auto body = footswitchBody * 0.5f;
    setLinearGradient (g, metalLight, cx - body, cy - body, metalDark, cx + body, cy + body);
    disc (cy, footswitchBody);

    const auto cap = footswitchCap * 0.5f;
    // The gradient moves by the same drop as the cap, so the shading travels with it while the
    // shadow and body stay put.
    setLinearGradient (g, capLight, cx - cap, cy - cap + drop, capDark, cx + cap, cy + cap + drop);
    disc (cy + drop, footswitchCap);

    g.setColour (juce::Colours::white.withAlpha (capHighlightAlpha));
    g.fillEllipse (cx + capHighlightLeft, cy + capHighlightTop + drop, capHighlightWidth, capHighlightHeight);
}
