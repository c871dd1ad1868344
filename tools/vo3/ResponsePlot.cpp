// SPDX-License-Identifier: GPL-3.0-or-later

#include "ResponsePlot.h"
#include "editor/PedalFont.h"
#include "Parameters.h"

#include <cmath>

namespace
{
    const juce::Colour background { 0xff16161a }, plotArea { 0xff1d1d22 }, grid { 0xff303038 },
                       text { 0xffc9c9cf }, curve { 0xffffb340 }, bandMark { 0xffff5147 };

    // The ends of the frequency axis. xFor() does not clamp, so a point beyond them would land
    // outside the plot area.
    constexpr double lowestHz = 20.0, highestHz = 20000.0;

    juce::Font plotFont (float height, int style = juce::Font::plain) { return pedalFont (height, style); }

    juce::String frequencyLabel (double hz)
    {
        return hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String ((int) hz);
    }
}

// Everything is laid out on a 960 by 540 canvas and painted back to front: grid, band marks,
// curve, then frame and captions. An empty response still gives a complete plot, only without a
// curve.
juce::Image drawResponsePlot (const std::vector<ResponsePoint>& response, const juce::String& title, const juce::String& subtitle,
                              float scale)
{
    constexpr int width = 960, height = 540;
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    // Enlarges text and line widths along with positions, so the code below ignores scale: at 2
    // the image is 1920 by 1080 with the same layout.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (background);

    // Spans x 70 to 930 and y 56 to 486, leaving margins for the dB labels, the captions and the
    // frequency labels.
    const juce::Rectangle<float> area (70.0f, 56.0f, (float) width - 100.0f, (float) height - 110.0f);

    // Symmetric dB range in 6 dB steps, at least +-18, with room above the curve.
    double largest = 0.0;

    for (const auto& point : response)
        largest = std::max (largest, std::abs (point.gainDb));

    // The 2 dB added before rounding up is the room above the curve. A peak of 16 dB still fits in
    // 18, while 17 dB gives 19 / 6, rounded up to 4 steps, so 24.
    const auto rangeDb = std::max (18.0, 6.0 * std::ceil ((largest + 2.0) / 6.0));

    auto xFor = [&] (double hz)
    {
        // Logarithmic, so each decade takes a third of the width: 20 Hz falls at x 70, 200 Hz at
        // about 357 and 20 kHz at 930. The frequency must be above zero.
        return area.getX() + area.getWidth() * (float) (std::log (hz / lowestHz) / std::log (highestHz / lowestHz));
    };
    auto yFor = [&] (double db)
    {
        // Subtracted because y grows downwards: 0 dB sits at 271, +rangeDb at the top edge and
        // -rangeDb at the bottom.
        return area.getCentreY() - area.getHeight() * 0.5f * (float) (db / rangeDb);
    };

    g.setColour (plotArea);
    g.fillRect (area);

    g.setFont (plotFont (12.0f));

    for (double decade = 10.0; decade <= highestHz; decade *= 10.0)
        for (double multiple : { 1.0, 2.0, 5.0 })
        {
            const auto hz = decade * multiple;

            // The decades start at 10 so that 20 and 50 come out of the same 1-2-5 pattern; this
            // drops 10 Hz at one end and 50 kHz at the other.
            if (hz < lowestHz || hz > highestHz)
                continue;

            const auto x = xFor (hz);
            g.setColour (grid);
            g.drawVerticalLine ((int) std::round (x), area.getY(), area.getBottom());
            g.setColour (text);
            g.drawText (frequencyLabel (hz), juce::Rectangle<float> (x - 30.0f, area.getBottom() + 6.0f, 60.0f, 16.0f),
                        juce::Justification::centred, false);
        }

    for (double db = -rangeDb; db <= rangeDb + 0.01; db += 6.0)
    {
        const auto y = yFor (db);
        // The exact comparison works because rangeDb is a whole multiple of 6, so the steps from
        // -rangeDb land on zero without rounding error.
        g.setColour (db == 0.0 ? text.withAlpha (0.5f) : grid);
        g.drawHorizontalLine ((int) std::round (y), area.getX(), area.getRight());
        g.setColour (text);
        g.drawText ((db > 0 ? "+" : "") + juce::String ((int) db), juce::Rectangle<float> (area.getX() - 56.0f, y - 8.0f, 48.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }

    const float dashes[] = { 4.0f, 4.0f };

    for (const auto& band : vo3::bands)
    {
        const auto hz = (double) band.frequencyHz;
        const auto x = xFor (hz);
        g.setColour (bandMark.withAlpha (0.6f));
        g.drawDashedLine ({ x, area.getY(), x, area.getBottom() }, dashes, 2, 1.0f);
        g.setColour (bandMark);
        // Band labels sit inside the top edge, clear of the grid's frequency labels below the
        // plot.
        g.drawText (frequencyLabel (hz), juce::Rectangle<float> (x - 30.0f, area.getY() + 4.0f, 60.0f, 14.0f),
                    juce::Justification::centred, false);
    }

    juce::Path path;

    // Points are joined in the order given, so the response must be sorted by frequency or the
    // curve would double back.
    for (size_t i = 0; i < response.size(); ++i)
    {
        const juce::Point<float> p (xFor (response[i].frequencyHz), yFor (response[i].gainDb));

        if (i == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }

    g.setColour (curve);
    g.strokePath (path, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (text);
    g.drawRect (area, 1.0f);
    g.setFont (plotFont (17.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (0.0f, 6.0f, (float) width, 24.0f), juce::Justification::centred, false);
    g.setFont (plotFont (13.0f));
    // The subtitle can be long, so it may be squeezed to 80 percent of its width to stay on one
    // line.
    g.drawFittedText (subtitle, juce::Rectangle<int> (10, 28, width - 20, 20), juce::Justification::centred, 1, 0.8f);
    g.setFont (plotFont (13.0f));
    g.drawText ("frequency (Hz)", juce::Rectangle<float> (area.getX(), (float) height - 30.0f, area.getWidth(), 18.0f),
                juce::Justification::centred, false);
    g.drawText ("dB", juce::Rectangle<float> (8.0f, area.getY() - 24.0f, 40.0f, 16.0f), juce::Justification::centredLeft, false);

    return image;
}
