// SPDX-License-Identifier: GPL-3.0-or-later

#include "editor/PluginEditor.h"
#include "editor/PedalLayout.h"
#include "helpers/ProcessorDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

using namespace processorDriver;

namespace
{
    /** Counts the editor's whole-window repaints. A component with a cached
        image hands every repaint() of itself to that image first; repaints
        that only concern a child (a moving fader) arrive as partial ones. */
    struct RepaintCounter : juce::CachedComponentImage
    {
        // Reset by countRepaints() once the counter is installed; tests then read it directly or
        // as a difference.
        int wholeRepaints = 0;

        void paint (juce::Graphics&) override {}
        // Returning true lets JUCE carry on with its normal repaint handling, so counting does not
        // alter what the editor does.
        bool invalidateAll() override { ++wholeRepaints; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}
    };

    juce::Image render (juce::Component& component)
    {
        // Whole bounds at scale 1, so pixel (x, y) of the image is point (x, y) of the component.
        // The probes and regions below rely on that.
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    void saveForInspection (const juce::Image& image, const juce::String& name)
    {
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots").getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // A FileOutputStream appends to an existing file, so without this a second run would add
        // its PNG behind the old one.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    /** The colour a linear gradient between two points has at (x, y). */
    juce::Colour gradientAt (juce::Colour from, juce::Point<float> start, juce::Colour to, juce::Point<float> end,
                             float x, float y)
    {
        // Projects the point onto the line from start to end, so t is 0 at start and 1 at end. The
        // two points must differ, or this divides by zero. For the enclosure from (5, 5) to (355,
        // 395), the point (60.5, 330.5) gives (55.5 * 350 + 325.5 * 390) / (350 * 350 + 390 *
        // 390), about 0.53.
        const auto direction = end - start;
        const auto t = ((x - start.x) * direction.x + (y - start.y) * direction.y)
                       / (direction.x * direction.x + direction.y * direction.y);
        // Beyond either end the gradient keeps its end colour, hence the limit.
        return from.interpolatedWith (to, juce::jlimit (0.0f, 1.0f, t));
    }

    // Puts the upper layer first, as the probes read; overlaidWith takes it the other way round,
    // as the argument of the lower colour.
    juce::Colour over (juce::Colour top, juce::Colour bottom) { return bottom.overlaidWith (top); }

    ::testing::AssertionResult closeTo (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        // The largest difference of any channel decides, alpha included. The 8-bit values are
        // promoted to int before the subtraction, so a negative difference does not wrap.
        const auto worst = juce::jmax (std::abs (actual.getRed() - expected.getRed()),
                                       std::abs (actual.getGreen() - expected.getGreen()),
                                       std::abs (actual.getBlue() - expected.getBlue()),
                                       std::abs (actual.getAlpha() - expected.getAlpha()));

        if (worst <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " instead of 0x"
                                             << expected.toDisplayString (true);
    }

    // Builds a press without a real mouse. The position is local to the component, and the down
    // and current positions and times are equal, so the event is a press and not a drag.
    juce::MouseEvent pressAt (juce::Component& component, juce::Point<float> position, int clicks = 1,
                              juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, position, now, clicks, false };
    }

    class EditorFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            editor = std::make_unique<Vo3Editor> (processor);
            // The editor is never put on the desktop here. JUCE ignores repaint() on an invisible
            // component, so without this the repaint counts would stay at 0.
            editor->setVisible (true);
        }

        // Removes the editor while the processor it was built on is still alive.
        void TearDown() override { editor.reset(); }

        // Relies on the faders being the editor's children 0 to 7 in column order. A child that is
        // not a slider throws std::bad_cast, which fails the test.
        juce::Slider& slider (int column) { return dynamic_cast<juce::Slider&> (*editor->getChildComponent (column)); }

        RepaintCounter& countRepaints()
        {
            // The editor takes ownership of the counter. The returned reference holds until the
            // editor goes or another cached image replaces this one.
            auto* counter = new RepaintCounter();
            editor->setCachedComponentImage (counter);   // installing it repaints once
            counter->wholeRepaints = 0;
            return *counter;
        }

        // Declared before the editor, so it is also destroyed after it.
        Vo3Processor processor;
        std::unique_ptr<Vo3Editor> editor;
    };
}

//==============================================================================
TEST_F (EditorFixture, OpensAtItsFixedSizeWithEightFadersInPlace)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 360, 400));
    EXPECT_FALSE (editor->isResizable());
    ASSERT_EQ (editor->getNumChildComponents(), 8);

    for (int column = 0; column < 8; ++column)
    {
        auto& fader = slider (column);
        // A pitch of 40 leaves 6 px between faders 34 px wide: column 0 covers x = 35 to 68,
        // column 7 x = 315 to 348.
        EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (35 + 40 * column, 126, 34, 146)) << column;
        EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (fader.getDoubleClickReturnValue(), 0.0);
        EXPECT_TRUE (fader.isDoubleClickReturnEnabled());
        EXPECT_NE (dynamic_cast<PedalLookAndFeel*> (&fader.getLookAndFeel()), nullptr);
        EXPECT_FALSE (fader.getBounds().intersects (editor->footswitchArea()));
    }

    EXPECT_EQ (editor->footswitchArea(), juce::Rectangle<int> (148, 298, 64, 64));
    EXPECT_TRUE (editor->isTimerRunning());
    // Integer division: the interval is 66 ms, slightly faster than 15 Hz.
    EXPECT_EQ (editor->getTimerInterval(), 1000 / 15);
}

TEST (EditorLifecycle, TheProcessorMakesAnEditorForItselfAsOftenAsAsked)
{
    Vo3Processor processor;

    for (int i = 0; i < 3; ++i)
    {
        // createEditor() hands ownership to the caller. The unique_ptr deletes the editor at the
        // end of the pass, so the next one is made after the last has gone.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (dynamic_cast<Vo3Editor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getAudioProcessor(), &processor);
    }
}

//==============================================================================
TEST_F (EditorFixture, FadersAndParametersFollowEachOtherBothWays)
{
    const auto ids = allIds();

    for (int column = 0; column < 8; ++column)
    {
        const auto& id = ids[(size_t) column];
        auto& fader = slider (column);
        EXPECT_EQ (fader.getMinimum(), -15.0);
        EXPECT_EQ (fader.getMaximum(), 15.0);

        // Runs from 7.5 in column 0 down to 0.5 in column 7. The values differ and none is 0, so a
        // fader tied to the wrong parameter would show.
        setPlain (processor, id, 7.5f - (float) column);
        EXPECT_DOUBLE_EQ (fader.getValue(), 7.5 - column) << id;

        // The synchronous notification reaches the parameter before the next line reads it; no
        // message loop runs in this test.
        fader.setValue (-4.25, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain (processor, id), -4.25f) << id;

        // A double-click, or an Alt-click, returns the fader to 0 dB.
        fader.mouseDoubleClick (pressAt (fader, { 17.0f, 40.0f }, 2));
        EXPECT_EQ (plain (processor, id), 0.0f) << id;

        // Moves away from 0 first, otherwise the Alt-click check would pass without any effect.
        fader.setValue (3.0, juce::sendNotificationSync);
        fader.mouseDown (pressAt (fader, { 17.0f, 40.0f }, 1,
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
        EXPECT_EQ (plain (processor, id), 0.0f) << id;
    }
}

//==============================================================================
namespace
{
    // Collects the values reported for parameter index 8, in order and with duplicates. The tests
    // compare them with plain bypass values, which works because bypass runs from 0 to 1 in both
    // forms.
    struct BypassWrites : juce::AudioProcessorListener
    {
        std::vector<float> values;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == 8)
                values.push_back (value);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };

    struct PressCase
    {
        juce::Point<float> position;
        bool toggles;
    };
}

TEST_F (EditorFixture, FootswitchPressesToggleBypassOnlyInsideItsSquare)
{
    // The square includes its left and top edges and excludes the right and bottom ones: x from
    // 148 to below 212, y from 298 to below 362. The first two cases are its extreme corner
    // pixels; the next four lie just outside one side each.
    const PressCase cases[] = {
        { { 148.0f, 298.0f }, true },
        { { 211.0f, 361.0f }, true },
        { { 147.0f, 300.0f }, false },
        { { 212.0f, 300.0f }, false },
        { { 180.0f, 297.0f }, false },
        { { 180.0f, 362.0f }, false },
        { { 180.0f, 200.0f }, false },
    };

    BypassWrites writes;
    processor.addListener (&writes);
    auto& repaints = countRepaints();

    for (const auto& press : cases)
    {
        // Read anew for each press, because a toggle stays in force: the second press starts from
        // what the first one left.
        const auto before = plain (processor, "bypass");
        const auto repaintsBefore = repaints.wholeRepaints;
        writes.values.clear();

        editor->mouseDown (pressAt (*editor, press.position));

        SCOPED_TRACE (press.position.toString());
        EXPECT_EQ (plain (processor, "bypass"), press.toggles ? 1.0f - before : before);
        // Exactly one repaint per toggle. A handler that repainted twice, or repainted after a
        // miss, would fail here.
        EXPECT_EQ (repaints.wholeRepaints - repaintsBefore, press.toggles ? 1 : 0);
        // Comparing the whole list also catches a repeated write of the right value, which the
        // final parameter value alone would hide.
        EXPECT_EQ (writes.values, press.toggles ? std::vector<float> { 1.0f - before } : std::vector<float> {});
    }

    // The listener lives on this function's stack and the processor outlives it, so it has to be
    // unregistered before returning.
    processor.removeListener (&writes);
}

TEST_F (EditorFixture, DoubleClickOnTheFootswitchTogglesTwice)
{
    BypassWrites writes;
    processor.addListener (&writes);
    auto& repaints = countRepaints();

    // A double-click reaches a component as two presses, the second with a click count of 2. The
    // second must toggle as well, so bypass ends where it began.
    editor->mouseDown (pressAt (*editor, { 180.0f, 330.0f }, 1));
    editor->mouseDown (pressAt (*editor, { 180.0f, 330.0f }, 2));

    EXPECT_EQ (writes.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (plain (processor, "bypass"), 0.0f);
    EXPECT_EQ (repaints.wholeRepaints, 2);
    processor.removeListener (&writes);
}

TEST_F (EditorFixture, ARawBypassOfExactlyOneHalfReadsAsEngaged)
{
    // Storing into the raw value skips the parameter object and its listeners, and leaves exactly
    // 0.5 for the editor to read.
    processor.apvts.getRawParameterValue ("bypass")->store (0.5f);
    EXPECT_FALSE (editor->isBypassed());

    // The toggle must use the same reading as isBypassed(): 0.5 counts as engaged, so the press
    // goes to 1 and not to 0.
    editor->mouseDown (pressAt (*editor, { 180.0f, 330.0f }));
    EXPECT_EQ (plain (processor, "bypass"), 1.0f);
    EXPECT_TRUE (editor->isBypassed());
}

TEST_F (EditorFixture, ThePollRepaintsOncePerBypassChangeMadeElsewhere)
{
    auto& repaints = countRepaints();

    // Each call stands for one tick of the 15 Hz poll.
    editor->timerCallback();
    editor->timerCallback();
    // The first ticks must already agree with the state the editor opened in.
    EXPECT_EQ (repaints.wholeRepaints, 0) << "nothing changed";

    setPlain (processor, "bypass", 1.0f);   // as host automation would
    // The count is checked only after this tick, so the change and the tick together may cause one
    // repaint.
    editor->timerCallback();
    EXPECT_EQ (repaints.wholeRepaints, 1);

    // The poll has to remember the state it last showed; comparing with a fixed state would
    // repaint on every tick while bypassed.
    editor->timerCallback();
    editor->timerCallback();
    EXPECT_EQ (repaints.wholeRepaints, 1) << "still bypassed";

    setPlain (processor, "bypass", 0.0f);
    editor->timerCallback();
    EXPECT_EQ (repaints.wholeRepaints, 2);

    // Moving a band changes nothing the poll cares about.
    setPlain (processor, "band800", 5.0f);
    editor->timerCallback();
    EXPECT_EQ (repaints.wholeRepaints, 2);
}

//==============================================================================
namespace
{
    // A pixel to check on the rendered face. The tolerance is the largest difference allowed per
    // 8-bit channel, as closeTo() measures it.
    struct Probe
    {
        const char* what;
        int x, y;
        std::function<juce::Colour()> expected;
        int tolerance;
    };

    // Takes pixel centres, hence the .5 in the callers: pixel (60, 330) is sampled at (60.5,
    // 330.5).
    juce::Colour enclosureAt (float x, float y)
    {
        return gradientAt (PedalPalette::enclosureTop, { 5.0f, 5.0f }, PedalPalette::enclosureBottom, { 355.0f, 395.0f }, x, y);
    }
}

TEST_F (EditorFixture, TheEngagedFaceHasItsColoursWhereTheyBelong)
{
    // Sends the first fader's cap to the top, which uncovers its bar. That fader starts at (35,
    // 126), so the bar covers x = 50 to 53 and runs from y = 138 to 198; the probe at (51, 180)
    // lies inside it.
    setPlain (processor, "band100", 15.0f);
    const auto image = render (*editor);
    saveForInspection (image, "engaged");

    // Probes sit at pixel centres, away from anti-aliased edges.
    const Probe probes[] = {
        { "background, top-left margin", 2, 2, [] { return PedalPalette::background; }, 0 },
        { "background, right margin", 358, 200, [] { return PedalPalette::background; }, 0 },
        { "enclosure, lower half", 60, 330, [] { return enclosureAt (60.5f, 330.5f); }, 2 },
        { "enclosure under the sheen", 20, 100,
          [] { return over (juce::Colours::white.withAlpha (0.1f), enclosureAt (20.5f, 100.5f)); }, 2 },
        { "LED lens, lit", 180, 107, [] { return PedalPalette::ledLit; }, 0 },
        { "top-left screw slot", 23, 23, [] { return PedalPalette::screwSlot; }, 40 },
        { "footswitch body", 157, 330,
          [] { return gradientAt (PedalPalette::metalLight, { 154.0f, 304.0f }, PedalPalette::metalDark, { 206.0f, 356.0f }, 157.5f, 330.5f); }, 2 },
        { "footswitch cap", 185, 340,
          [] { return gradientAt (PedalPalette::capLight, { 161.0f, 311.0f }, PedalPalette::capDark, { 199.0f, 349.0f }, 185.5f, 340.5f); }, 2 },
        { "level fader slot", 331, 160, [] { return PedalPalette::faderSlot; }, 0 },
        { "100 Hz fader amber bar at +15 dB", 51, 180, [] { return PedalPalette::amber; }, 0 },
        { "level fader cap at 0 dB", 335, 194,
          [] { return gradientAt (PedalPalette::metalLight, { 317.0f, 192.5f }, PedalPalette::metalDark, { 347.0f, 205.5f }, 335.5f, 194.5f); }, 2 },
    };

    // Flat colours must match exactly, gradients may be off by 2, and the screw slot has a wide
    // margin of 40. EXPECT lets the remaining probes run after a miss, so one run lists all the
    // wrong spots.
    for (const auto& probe : probes)
        EXPECT_TRUE (closeTo (image.getPixelAt (probe.x, probe.y), probe.expected(), probe.tolerance))
            << probe.what << " at (" << probe.x << ", " << probe.y << ")";
}

TEST_F (EditorFixture, BypassChangesOnlyTheLedTheLegendAndTheFootswitchCap)
{
    // Taken before bypass changes and from the same editor, so any difference between the two
    // images comes from that change.
    const auto engaged = render (*editor);
    setPlain (processor, "bypass", 1.0f);
    const auto bypassed = render (*editor);
    saveForInspection (bypassed, "bypassed");

    // The three areas do not overlap: the LED's ends at x = 195, the legend's starts at 198, and
    // the cap's lies far below. A changed pixel is therefore counted once.
    const juce::Rectangle<int> regions[] = {
        { 165, 91, 31, 31 },    // LED with its glow
        { 198, 100, 60, 12 },   // state legend
        { 160, 310, 41, 42 },   // footswitch cap and highlight, both positions
    };
    int differencesIn[3] = {};

    for (int y = 0; y < 400; ++y)
    {
        for (int x = 0; x < 360; ++x)
        {
            if (engaged.getPixelAt (x, y) == bypassed.getPixelAt (x, y))
                continue;

            bool explained = false;

            for (int r = 0; r < 3; ++r)
                if (regions[r].contains (x, y))
                {
                    ++differencesIn[r];
                    explained = true;
                }

            // Stops at the first stray pixel; going on could produce a message for each of up to
            // 144000 pixels.
            ASSERT_TRUE (explained) << "pixel (" << x << ", " << y << ") changed outside the bypass indicators";
        }
    }

    // Guards the other direction: a region without any change means that its indicator no longer
    // reacts to bypass.
    for (int r = 0; r < 3; ++r)
        EXPECT_GT (differencesIn[r], 0) << regions[r].toString();

    EXPECT_EQ (bypassed.getPixelAt (180, 107), PedalPalette::ledUnlit);

    // Exactly one half is not bypassed: the face is the engaged one, bit for bit.
    processor.apvts.getRawParameterValue ("bypass")->store (0.5f);
    // Rendered while the raw value is 0.5, after a bypassed picture, so this also shows that the
    // engaged face comes back completely.
    const auto half = render (*editor);

    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 360; ++x)
            ASSERT_EQ (half.getPixelAt (x, y), engaged.getPixelAt (x, y)) << x << ", " << y;
}

//==============================================================================
namespace
{
    /** Pixel rows in `column` that are fully opaque: on a transparent
        background only the cap (and the slot) cover a pixel completely. */
    std::vector<int> opaqueRows (const juce::Image& image, int column)
    {
        // Filled from top to bottom, so front() is the highest opaque row and back() the lowest.
        std::vector<int> rows;

        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (column, y).getAlpha() == 255)
                rows.push_back (y);

        return rows;
    }

    // Matches the exact colour, so rows where amber is blended with an edge or the cap's shadow
    // are left out.
    std::vector<int> amberRows (const juce::Image& image, int column)
    {
        std::vector<int> rows;

        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (column, y) == PedalPalette::amber)
                rows.push_back (y);

        return rows;
    }

    /** The software renderer, also noting every float rectangle it fills and
        with which colour: the fader's bar is the only such rectangle. */
    struct RecordingRenderer : juce::LowLevelGraphicsSoftwareRenderer
    {
        using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;
        using LowLevelGraphicsSoftwareRenderer::fillRect;

        void setFill (const juce::FillType& newFill) override
        {
            // fillRect() receives only an area, so the colour has to be remembered from the fill
            // set before it.
            fill = newFill;
            LowLevelGraphicsSoftwareRenderer::setFill (newFill);
        }

        void fillRect (const juce::Rectangle<float>& area) override
        {
            // Recorded as passed in, before the renderer clips or rounds anything.
            filledRects.push_back ({ fill.colour, area });
            LowLevelGraphicsSoftwareRenderer::fillRect (area);
        }

        juce::FillType fill;
        std::vector<std::pair<juce::Colour, juce::Rectangle<float>>> filledRects;
    };

    std::vector<juce::Rectangle<float>> amberBars (const RecordingRenderer& renderer)
    {
        std::vector<juce::Rectangle<float>> bars;

        for (const auto& [colour, area] : renderer.filledRects)
            if (colour == PedalPalette::amber)
                bars.push_back (area);

        return bars;
    }

    struct DrawnFader
    {
        // The size of a fader on the editor, cleared to transparent so that leftover memory cannot
        // pass for drawing.
        juce::Image image { juce::Image::ARGB, 34, 146, true };
        std::vector<juce::Rectangle<float>> bars;
    };

    // Draws through the look-and-feel alone, without editor or parameter, so any cap position can
    // be tried. The area spans y = 12 to 134, and 134 is the minimum's position, 12 the maximum's:
    // a smaller sliderPos is a higher cap.
    DrawnFader drawFader (float sliderPos, juce::Slider::SliderStyle style = juce::Slider::LinearVertical)
    {
        PedalLookAndFeel look;
        juce::Slider slider;
        DrawnFader drawn;
        // Draws into the image inside drawn, which is why drawn is declared first.
        RecordingRenderer renderer { drawn.image };
        juce::Graphics g (renderer);
        look.drawLinearSlider (g, 0, 12, 34, 122, sliderPos, 134.0f, 12.0f, style, slider);
        drawn.bars = amberBars (renderer);
        return drawn;
    }
}

// What a value must look like in slider coordinates. amberFrom above amberTo is an empty range and
// means no amber at all.
struct FaderCase
{
    float valueDb;
    float capCentre;
    int amberFrom, amberTo;   // rows that must show pure amber: clear of the cap and its shadow
};

// EditorFixture is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class FaderOnTheEditor : public EditorFixture, public ::testing::WithParamInterface<FaderCase> {};

TEST_P (FaderOnTheEditor, CapSitsOnTheValueAndTheBarRunsFromTheCentre)
{
    const auto [valueDb, capCentre, amberFrom, amberTo] = GetParam();
    setPlain (processor, "band400", valueDb);
    // Renders the slider without the editor behind it, so the background stays transparent and
    // opaqueRows() can find the cap.
    const auto image = render (slider (2));

    // Column 22 crosses the cap, clear of its rounded corners, but not the
    // slot: the opaque run there is the cap.
    const auto cap = opaqueRows (image, 22);
    // front() and back() below are undefined on an empty vector, so the test must stop here.
    ASSERT_FALSE (cap.empty());
    EXPECT_EQ (cap.back() - cap.front() + 1, 12);
    // The cap's lower edge is back() + 1, and the centre is halfway between the edges: rows 67 to
    // 78 give (67 + 78 + 1) / 2 = 73.
    EXPECT_FLOAT_EQ ((float) (cap.front() + cap.back() + 1) * 0.5f, capCentre);

    // Column 17 lies within the bar, which covers x = 15 to 18.
    const auto amber = amberRows (image, 17);

    if (amberFrom > amberTo)
    {
        EXPECT_TRUE (amber.empty());
    }
    else
    {
        for (int row = amberFrom; row <= amberTo; ++row)
            EXPECT_TRUE (std::find (amber.begin(), amber.end(), row) != amber.end()) << "row " << row;

        // ...and nothing amber outside the bar, which runs from the middle (73) to the cap.
        EXPECT_GE (amber.front(), (int) juce::jmin (capCentre, 73.0f));
        // The lower end is exclusive: at +15 dB the bar ends at y = 73, so 72 is the last row that
        // may be amber.
        EXPECT_LT (amber.back(), (int) juce::jmax (capCentre, 73.0f));
    }
}

// The travel is linear, 61 px for 15 dB on either side of 73: +15 dB gives 73 - 61 = 12 and -15 dB
// gives 73 + 61 = 134.
INSTANTIATE_TEST_SUITE_P (Positions, FaderOnTheEditor, ::testing::Values (
    FaderCase { 0.0f, 73.0f, 1, 0 },
    FaderCase { 15.0f, 12.0f, 21, 72 },
    FaderCase { -15.0f, 134.0f, 73, 126 }));

TEST (FaderLook, TheBarRunsFromTheMiddleToTheCapAndVanishesWithinAPixelOfTheMiddle)
{
    // A distance of exactly 1 px still draws no bar, while the 1.5 px cases below do.
    for (auto offset : { 0.0f, 0.9f, -0.9f, 1.0f })
        EXPECT_TRUE (drawFader (73.0f + offset).bars.empty()) << offset;

    // The slot of the (0, 12, 34, 122) area spans y = 18 to 128; its middle is 73.
    const std::pair<float, juce::Rectangle<float>> cases[] = {
        { 74.5f, { 15.0f, 73.0f, 4.0f, 1.5f } },
        { 71.5f, { 15.0f, 71.5f, 4.0f, 1.5f } },
        { 12.0f, { 15.0f, 12.0f, 4.0f, 61.0f } },
        { 134.0f, { 15.0f, 73.0f, 4.0f, 61.0f } },
    };

    // Expects exactly one amber rectangle with these exact bounds. Above the middle it starts at
    // the cap, as with 71.5; below, it starts at 73 and its height is the distance to the cap.
    for (const auto& [position, bar] : cases)
        EXPECT_EQ (drawFader (position).bars, std::vector<juce::Rectangle<float>> { bar }) << position;
}

TEST (FaderLook, EveryStyleIsDrawnAsTheSameVerticalFader)
{
    // Both drawings use the same position and area, so the style argument is the only difference
    // between them.
    const auto vertical = drawFader (40.0f).image;
    const auto horizontal = drawFader (40.0f, juce::Slider::LinearHorizontal).image;

    for (int y = 0; y < 146; ++y)
        for (int x = 0; x < 34; ++x)
            ASSERT_EQ (vertical.getPixelAt (x, y), horizontal.getPixelAt (x, y)) << x << ", " << y;

    // The middle ticks span the slider's full width; the others stop 4 px short.
    EXPECT_GT (vertical.getPixelAt (0, 73).getAlpha(), vertical.getPixelAt (0, 60).getAlpha());
}
