/*
 * Draws the plug-in's window as a guitar pedal and connects it to the processor's parameters. The
 * eight faders are child sliders, each tied to its parameter by an attachment and drawn by
 * PedalLookAndFeel; the rest is painted by the editor itself. Bypass has no component of its own:
 * a click in footswitchArea sets the parameter, paint reads it back, and a timer catches changes
 * made elsewhere. Positions are fixed numbers for a 360 by 400 window, so resized, footswitchArea
 * and the drawing code have to be changed together.
 */
#include "PluginEditor.h"
#include "PedalFont.h"

namespace
{
    const juce::Colour ink { 0xffffffff };
    const juce::Colour inkSub { 0xffc9c9cf };
    const juce::Colour amber { 0xffffb340 };

    // Sets the fill for the shapes drawn next, until another colour or fill is set. The last
    // argument asks for a linear gradient rather than a radial one.
    void fillLinearGradient (juce::Graphics& g, juce::Colour from, float x1, float y1, juce::Colour to, float x2, float y2)
    {
        g.setGradientFill (juce::ColourGradient (from, x1, y1, to, x2, y2, false));
    }
}

//==============================================================================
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
    // The groove stops 6 pixels short of either end: a fader 146 high has a groove of 134.
    const auto top = upper + 6.0f;
    const auto bottom = upper + h - 6.0f;
    const auto length = bottom - top;
    // Half of the cap's 30 by 13 pixels, so that the cap is centred on the groove and on
    // sliderPos.
    const auto capX = cx - 15.0f;
    const auto capY = sliderPos - 6.5f;

    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (left + 2.0f, upper, w - 4.0f, h, 5.0f);

    g.setColour (juce::Colour (0xff0a0a0c));
    g.fillRoundedRectangle (cx - 3.0f, top, 6.0f, length, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.drawRoundedRectangle (cx - 3.0f, top, 6.0f, length, 3.0f, 0.8f);

    g.setColour (juce::Colours::white.withAlpha (0.45f));

    // Eleven ticks split the groove into ten equal parts; the sixth, at the middle, is longer to
    // mark the centre.
    for (int i = 0; i <= 10; ++i)
    {
        const auto tickY = top + ((float) i / 10.0f) * length;
        const auto reach = i == 5 ? 17.0f : 13.0f;
        g.drawLine (cx - reach, tickY, cx - 8.0f, tickY, 1.0f);
        g.drawLine (cx + 8.0f, tickY, cx + reach, tickY, 1.0f);
    }

    // The amber bar runs from the groove's middle to the cap. Taking the smaller and larger y
    // keeps its height positive on both sides: in a fader 146 high at y = 0 the middle is 73, so a
    // cap at 40 gives a bar from 40 to 73. Within one pixel of the middle no bar is drawn.
    const auto mid = (top + bottom) * 0.5f;
    const auto barTop = juce::jmin (sliderPos, mid);
    const auto barBottom = juce::jmax (sliderPos, mid);

    if (barBottom - barTop > 1.0f)
    {
        g.setColour (amber);
        g.fillRect (cx - 2.0f, barTop, 4.0f, barBottom - barTop);
    }

    // The shadow, two pixels lower, goes first so that the cap covers all but its edge. The cap
    // also hides the end of the amber bar.
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (capX, capY + 2.0f, 30.0f, 13.0f, 3.0f);

    fillLinearGradient (g, juce::Colour (0xfff0f0f4), capX, capY, juce::Colour (0xff83838c), capX + 30.0f, capY + 13.0f);
    g.fillRoundedRectangle (capX, capY, 30.0f, 13.0f, 3.0f);

    g.setColour (juce::Colour (0xff2a2a2e));
    g.drawLine (capX + 5.0f, sliderPos, capX + 25.0f, sliderPos, 1.6f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawLine (capX + 5.0f, sliderPos - 3.0f, capX + 25.0f, sliderPos - 3.0f, 1.0f);
    g.drawLine (capX + 5.0f, sliderPos + 3.0f, capX + 25.0f, sliderPos + 3.0f, 1.0f);
}

//==============================================================================
Vo3Editor::Vo3Editor (Vo3Processor& p)
    : AudioProcessorEditor (p),
      processorRef (p)
{
    // Calls resized straight away, which already places the sliders, as they are members and exist
    // by now.
    setSize (360, 400);

    // Styles one fader and returns its attachment, which copies changes both ways between slider
    // and parameter while it exists. The caller has to keep it: dropping it would leave the fader
    // moving without effect.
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

    // Read before the timer starts, so the first tick compares with the real state instead of an
    // unset one. At 15 Hz a change from the host shows within about 67 ms.
    lastBypassed = isBypassed();
    startTimerHz (15);
}

Vo3Editor::~Vo3Editor()
{
    // A slider keeps only a plain pointer to its look and feel. Clearing it here means that none
    // can point to pedalLookAndFeel once that is destroyed, whatever the order of the members.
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
    // A missing parameter counts as not bypassed. The switch is held as a float, so anything above
    // one half is on.
    return bypass != nullptr && bypass->load() > 0.5f;
}

juce::Rectangle<int> Vo3Editor::footswitchArea() const
{
    // In a window 360 wide this covers x from 148 to 212 and y from 298 to 362, a square reaching
    // 6 pixels beyond the drawn switch on each side.
    return { getWidth() / 2 - 32, 298, 64, 64 };
}

// Clicks on the faders go to those sliders, so this sees the ones that land on the pedal itself.
void Vo3Editor::mouseDown (const juce::MouseEvent& e)
{
    if (! footswitchArea().contains (e.getPosition()))
        return;

    // Goes through the parameter rather than its raw value, so that the host hears of the change
    // and can record it. The value is normalised, where 0 is off and 1 is on.
    if (auto* bypass = processorRef.apvts.getParameter ("bypass"))
        bypass->setValueNotifyingHost (isBypassed() ? 0.0f : 1.0f);

    // Shows the click at once instead of at the next timer tick. lastBypassed is left alone, so
    // that tick finds a difference and repaints once more, which does no harm.
    repaint();
}

void Vo3Editor::resized()
{
    // Faders are 34 wide at a spacing of 40, the first centred on x = 52. The level fader at 315
    // continues the row as column 7: 35 + 40 * 7.
    for (size_t band = 0; band < bandSliders.size(); ++band)
        bandSliders[band].setBounds (35 + 40 * (int) band, 126, 34, 146);

    levelSlider.setBounds (315, 126, 34, 146);
}

void Vo3Editor::timerCallback()
{
    const auto bypassed = isBypassed();

    // Repaints only on a change, so an idle window costs one parameter read per tick. The faders
    // need no such poll, since their attachments update them.
    if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        repaint();
    }
}

//==============================================================================
void Vo3Editor::paint (juce::Graphics& g)
{
    // Read once per paint, so that the lamp, its caption and the footswitch cannot disagree within
    // one picture.
    const auto bypassed = isBypassed();
    const auto width = getWidth();
    const auto height = getHeight();

    // Covers the whole window first; it stays visible around the body and outside its rounded
    // corners.
    g.fillAll (juce::Colour (0xff101013));

    const auto body = getLocalBounds().toFloat().reduced (5.0f);
    fillLinearGradient (g, juce::Colour (0xff43434a), body.getX(), body.getY(),
                        juce::Colour (0xff131316), body.getRight(), body.getBottom());
    g.fillRoundedRectangle (body, 18.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (body, 18.0f, 1.5f);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // A faint sheen over the upper 42 percent of the body. The limits at zero keep the rectangle
    // from getting a negative size if the window is very small.
    g.fillRoundedRectangle ({ body.getX() + 6.0f, body.getY() + 6.0f,
                              juce::jmax (0.0f, body.getWidth() - 12.0f),
                              juce::jmax (0.0f, 0.42f * body.getHeight()) }, 14.0f);

    // Each screw gets its own slot angle, in radians, so that the four do not look stamped from
    // one picture.
    drawScrew (g, 22.0f, 22.0f, 0.6f);
    drawScrew (g, (float) width - 22.0f, 22.0f, 2.1f);
    drawScrew (g, 22.0f, (float) height - 22.0f, 1.2f);
    drawScrew (g, (float) width - 22.0f, (float) height - 22.0f, 2.8f);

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

    drawLed (g, ! bypassed);

    g.setColour (ink.withAlpha (0.75f));
    g.setFont (pedalFont (8.5f, juce::Font::bold));
    g.drawText (bypassed ? "BYPASS" : "ON", width / 2 + 18, 100, 60, 12, juce::Justification::centredLeft, false);

    g.setColour (ink.withAlpha (0.55f));
    g.setFont (pedalFont (8.5f, juce::Font::bold));
    g.drawText ("+15", 0, 122, 30, 12, centred, false);
    g.drawText ("-15", 0, 258, 30, 12, centred, false);

    // Left to right as the faders stand: the bands in the order of bandIds, then the level. The
    // texts repeat the labels in Bands.h and have to be kept equal to them by hand.
    static const char* const labels[] = { "100", "200", "400", "800", "1.6k", "3.2k", "6.4k", "LEVEL" };
    g.setColour (ink);

    // Each label box is 40 wide and shares its centre with the fader above: column 0 spans 32 to
    // 72, centred on 52, and column 7 spans 312 to 352, centred on 332.
    for (int column = 0; column < 8; ++column)
    {
        g.setFont (pedalFont (column < 7 ? 10.5f : 9.0f, juce::Font::bold));
        g.drawText (labels[column], 32 + 40 * column, 278, 40, 14, centred, false);
    }

    drawFootswitch (g, bypassed);

    g.setColour (ink.withAlpha (0.65f));
    g.setFont (pedalFont (9.0f, juce::Font::bold));
    g.drawText ("T R U E   B Y P A S S", 0, 366, width, 12, centred, false);

    g.setColour (ink.withAlpha (0.45f));
    g.setFont (pedalFont (8.5f, juce::Font::plain));
    g.drawText ("Dezovod Vovuda VO-3 EQ", 0, 382, width, 12, centred, false);
}

void Vo3Editor::drawScrew (juce::Graphics& g, float x, float y, float angle) const
{
    fillLinearGradient (g, juce::Colour (0xffe8e8ec), x - 5.0f, y - 5.0f, juce::Colour (0xff7d7d85), x + 5.0f, y + 5.0f);
    g.fillEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f);

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (x - 5.5f, y - 5.5f, 11.0f, 11.0f, 0.8f);

    // Half the slot, 4 pixels along the angle. Drawing from minus to plus this offset centres the
    // slot in the disc of radius 5.5.
    const auto dx = 4.0f * std::cos (angle);
    const auto dy = 4.0f * std::sin (angle);
    g.setColour (juce::Colour (0xff3a3a40));
    g.drawLine (x - dx, y - dy, x + dx, y + dy, 1.6f);
}

// Stacks discs around one centre at y = 106, from the bezel inwards, level with the middle of the
// ON or BYPASS caption. The order matters, as each disc covers part of the one before.
void Vo3Editor::drawLed (juce::Graphics& g, bool lit) const
{
    const auto cx = (float) getWidth() * 0.5f;

    g.setColour (juce::Colour (0xffc9c9cf));
    g.fillEllipse (cx - 9.5f, 96.5f, 19.0f, 19.0f);

    g.setColour (juce::Colour (0xff55555c));
    g.fillEllipse (cx - 8.0f, 98.0f, 16.0f, 16.0f);

    if (lit)
    {
        // Two translucent discs, the smaller over the larger, make the glow stronger near the
        // lamp. They go over the bezel but under the lens.
        const juce::Colour glow { 0xffff3b30 };
        g.setColour (glow.withAlpha (0.3f));
        g.fillEllipse (cx - 14.7f, 91.3f, 29.4f, 29.4f);
        g.setColour (glow.withAlpha (0.35f));
        g.fillEllipse (cx - 10.5f, 95.5f, 21.0f, 21.0f);
    }

    g.setColour (juce::Colour (lit ? 0xffff5147 : 0xff57120e));
    g.fillEllipse (cx - 7.0f, 99.0f, 14.0f, 14.0f);

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.85f : 0.18f));
    g.fillEllipse (cx - 3.15f, 102.15f, 3.85f, 2.8f);
}

// Draws bypass as a switch held down: the inner cap and its highlight sink by 1.5 pixels while the
// shadow and the outer ring stay. Only x follows footswitchArea; the y values are fixed around
// 330, the middle of that area, and have to move with it.
void Vo3Editor::drawFootswitch (juce::Graphics& g, bool pressed) const
{
    const auto cx = (float) footswitchArea().getCentreX();
    const auto drop = pressed ? 1.5f : 0.0f;

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillEllipse (cx - 27.0f, 306.0f, 54.0f, 54.0f);

    fillLinearGradient (g, juce::Colour (0xfff0f0f4), cx - 26.0f, 304.0f, juce::Colour (0xff83838c), cx + 26.0f, 356.0f);
    g.fillEllipse (cx - 26.0f, 304.0f, 52.0f, 52.0f);

    fillLinearGradient (g, juce::Colour (0xffdcdce1), cx - 19.0f, 311.0f + drop, juce::Colour (0xff8f8f98), cx + 19.0f, 349.0f + drop);
    g.fillEllipse (cx - 19.0f, 311.0f + drop, 38.0f, 38.0f);

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillEllipse (cx - 11.0f, 316.0f + drop, 13.0f, 8.0f);
}
