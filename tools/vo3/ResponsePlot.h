// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

struct ResponsePoint
{
    double frequencyHz, gainDb;
};

/** Draws a magnitude response on a log-frequency, dB grid with the seven band
    centres marked, and the title and subtitle above it: 960 x 540 pixels
    times `scale`. */
juce::Image drawResponsePlot (const std::vector<ResponsePoint>& response, const juce::String& title, const juce::String& subtitle,
                              float scale = 1.0f);
