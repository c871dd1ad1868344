#include "PluginEditor.h"
#include "PedalFont.h"
#include "PedalLayout.h"

//==============================================================================
Vo3Editor::Vo3Editor (Vo3Processor& p)
    : AudioProcessorEditor (p),
      processorRef (p)
{
    setSize (PedalLayout::width, PedalLayout::height);

    auto setUpFader = [this] (juce::Slider& slider, const juce::String& parameterId)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setDoubleClickReturnValue (true, 0.0);
        slider.setLookAndFeel (&pedalLookAndFeel);
        addAndMakeVisible (slider);
        return std::make_unique<SliderAttachment> (processorRef.apvts, parameterId, slider);
    };

    for (size_t band = 0; band < bandSliders.size(); ++band)
        bandAttachments[band] = setUpFader (bandSliders[band], Vo3Processor::bandIds[band]);

    levelAttachment = setUpFader (levelSlider, "level");

    lastBypassed = isBypassed();
    startTimerHz (15);
}

Vo3Editor::~Vo3Editor()
{
    for (auto& slider : bandSliders)
        slider.setLookAndFeel (nullptr);

    levelSlider.setLookAndFeel (nullptr);
}

//==============================================================================
bool Vo3Editor::isBypassed() const
{
    // Looked up on every call rather than cached: the poll, the footswitch and
    // paint must all agree on one reading of the parameter.
    const auto* bypass = processorRef.apvts.getRawParameterValue ("bypass");
    return bypass != nullptr && bypass->load() > 0.5f;
}

juce::Rectangle<int> Vo3Editor::footswitchArea() const
{
    return { getWidth() / 2 - PedalLayout::footswitchSize / 2, PedalLayout::footswitchTop,
             PedalLayout::footswitchSize, PedalLayout::footswitchSize };
}

void Vo3Editor::mouseDown (const juce::MouseEvent& e)
{
    if (! footswitchArea().contains (e.getPosition()))
        return;

    if (auto* bypass = processorRef.apvts.getParameter ("bypass"))
        bypass->setValueNotifyingHost (isBypassed() ? 0.0f : 1.0f);

    repaint();
}

void Vo3Editor::resized()
{
    for (size_t band = 0; band < bandSliders.size(); ++band)
        bandSliders[band].setBounds (PedalLayout::faderBounds ((int) band));

    levelSlider.setBounds (PedalLayout::faderBounds (Vo3Processor::numBands));
}

void Vo3Editor::timerCallback()
{
    const auto bypassed = isBypassed();

    if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        repaint();
    }
}

//==============================================================================
void Vo3Editor::paint (juce::Graphics& g)
{
    using namespace PedalPalette;

    const auto bypassed = isBypassed();
    const auto width = getWidth();
    const auto height = getHeight();

    g.fillAll (background);

    // Enclosure, its outline and the sheen across its upper part.
    const auto body = getLocalBounds().toFloat().reduced (PedalLayout::enclosureMargin);
    setLinearGradient (g, enclosureTop, body.getX(), body.getY(), enclosureBottom, body.getRight(), body.getBottom());
    g.fillRoundedRectangle (body, PedalLayout::enclosureCorner);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (body, PedalLayout::enclosureCorner, 1.5f);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.fillRoundedRectangle ({ body.getX() + 6.0f, body.getY() + 6.0f,
                              juce::jmax (0.0f, body.getWidth() - 12.0f),
                              juce::jmax (0.0f, 0.42f * body.getHeight()) }, 14.0f);

    // Four corner screws, each slot turned its own way.
    const auto inset = PedalLayout::screwInset;
    drawScrew (g, inset, inset, 0.6f);
    drawScrew (g, (float) width - inset, inset, 2.1f);
    drawScrew (g, inset, (float) height - inset, 1.2f);
    drawScrew (g, (float) width - inset, (float) height - inset, 2.8f);

    // Maker, model and kind.
    const auto centred = juce::Justification::centred;

    g.setColour (ink);
    g.setFont (pedalFont (14.0f, juce::Font::bold));
    g.drawText ("D E Z O V O D   P E D A L S", 0, 16, width, 20, centred, false);

    g.setColour (ink);
    g.setFont (pedalFont (30.0f, juce::Font::bold));
    g.drawText ("VO-3", 0, 38, width, 36, centred, false);

    g.setColour (inkSub);
    g.setFont (pedalFont (11.0f, juce::Font::bold));
    g.drawText ("G R A P H I C   E Q", 0, 76, width, 16, centred, false);

    // Status LED and its legend.
    drawLed (g, ! bypassed);

    g.setColour (ink.withAlpha (0.75f));
    g.setFont (pedalFont (8.5f, juce::Font::bold));
    g.drawText (bypassed ? "BYPASS" : "ON", width / 2 + PedalLayout::legendOffset, PedalLayout::legendTop,
                PedalLayout::legendWidth, PedalLayout::legendHeight, juce::Justification::centredLeft, false);

    // The range of the faders, and a label under each.
    g.setColour (ink.withAlpha (0.55f));
    g.setFont (pedalFont (8.5f, juce::Font::bold));
    g.drawText ("+15", 0, 122, 30, 12, centred, false);
    g.drawText ("-15", 0, 258, 30, 12, centred, false);

    g.setColour (ink);

    for (int column = 0; column < PedalLayout::numFaders; ++column)
    {
        const auto isLevel = column == Vo3Processor::numBands;
        const auto fader = PedalLayout::faderBounds (column);
        g.setFont (pedalFont (isLevel ? 9.0f : 10.5f, juce::Font::bold));
        g.drawText (isLevel ? "LEVEL" : vo3::bands[(size_t) column].label,
                    fader.getCentreX() - 20, PedalLayout::labelTop, 40, PedalLayout::labelHeight, centred, false);
    }

    drawFootswitch (g, bypassed);

    // Small print.
    g.setColour (ink.withAlpha (0.65f));
    g.setFont (pedalFont (9.0f, juce::Font::bold));
    g.drawText ("T R U E   B Y P A S S", 0, 366, width, 12, centred, false);

    g.setColour (ink.withAlpha (0.45f));
    g.setFont (pedalFont (8.5f, juce::Font::plain));
    g.drawText ("Dezovod Vovuda VO-3 EQ", 0, 382, width, 12, centred, false);
}

void Vo3Editor::drawScrew (juce::Graphics& g, float x, float y, float angle) const
{
    setLinearGradient (g, PedalPalette::screwLight, x - 5.0f, y - 5.0f, PedalPalette::screwDark, x + 5.0f, y + 5.0f);
    g.fillEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f, 0.8f);

    const auto dx = 4.0f * std::cos (angle);
    const auto dy = 4.0f * std::sin (angle);
    g.setColour (PedalPalette::screwSlot);
    g.drawLine (x - dx, y - dy, x + dx, y + dy, 1.6f);
}

void Vo3Editor::drawLed (juce::Graphics& g, bool lit) const
{
    using namespace PedalPalette;

    const auto cx = (float) getWidth() * 0.5f;
    const auto cy = PedalLayout::ledCentreY;

    // Concentric discs around (cx, cy): bezel, ring, glow when lit, lens.
    auto disc = [&] (juce::Colour colour, float diameter)
    {
        g.setColour (colour);
        g.fillEllipse (cx - diameter * 0.5f, cy - diameter * 0.5f, diameter, diameter);
    };

    disc (inkSub, 19.0f);
    disc (ledRing, 16.0f);

    if (lit)
    {
        disc (ledGlow.withAlpha (0.3f), 29.4f);
        disc (ledGlow.withAlpha (0.35f), 21.0f);
    }

    disc (lit ? ledLit : ledUnlit, 14.0f);

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.85f : 0.18f));
    g.fillEllipse (cx - 3.15f, 102.15f, 3.85f, 2.8f);
}

void Vo3Editor::drawFootswitch (juce::Graphics& g, bool pressed) const
{
    using namespace PedalPalette;

    const auto cx = (float) footswitchArea().getCentreX();
    const auto cy = PedalLayout::footswitchCentreY;
    const auto drop = pressed ? 1.5f : 0.0f;   // the cap goes down when bypassed

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (cx - 27.0f, cy - 24.0f, 54.0f, 54.0f);

    setLinearGradient (g, metalLight, cx - 26.0f, cy - 26.0f, metalDark, cx + 26.0f, cy + 26.0f);
    g.fillEllipse (cx - 26.0f, cy - 26.0f, 52.0f, 52.0f);

    setLinearGradient (g, capLight, cx - 19.0f, cy - 19.0f + drop, capDark, cx + 19.0f, cy + 19.0f + drop);
    g.fillEllipse (cx - 19.0f, cy - 19.0f + drop, 38.0f, 38.0f);

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillEllipse (cx - 11.0f, cy - 14.0f + drop, 13.0f, 8.0f);
}
