// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Identity.h"

#include <string>

/** The pedal's face on MOD-style pedalboards (a "modgui"): mod-ui, the
    boards' web page, draws each plug-in from an HTML template, a stylesheet
    and images in its bundle, declared in a .ttl. The template and the
    stylesheet are plain files (source/lv2/modgui); what comes from the port
    table is written here, by the program that writes the bundle's other
    descriptions. */
namespace vo3modgui
{
    /** The folder in the bundle, and the files the description names. */
    inline constexpr const char* folder = "modgui";
    inline constexpr const char* description = "modgui.ttl";
    inline constexpr const char* faderStrip = "fader.svg";

    /** How mod-ui shows the plug-ins in its lists: at most 11 and 16 characters. */
    inline constexpr const char* brand = VO3_SHORT_COMPANY_NAME;

    /** modgui.ttl: each plug-in's face, with the faders it binds and their labels. */
    std::string describeFaces();

    /** The face's template (icon.html) with what it takes from the parameter
        table and the identity filled in: every @NAME@ the source holds (the
        range, the grid, the unit, the pedal's own bypass, the maker). mod-ui
        then fills in its own {{names}} as it draws the face. */
    std::string faceTemplate (std::string source);

    /** The faders' film strip: one frame for every 0.25 dB from -15 to +15 dB,
        side by side. mod-ui shows the frame of a port's value; the face's
        script has a drag move a frame a pixel, and the cap, drawn a pixel
        further along in each frame, stays under the pointer. A vector image:
        sharp on any screen. */
    std::string faderFilmStrip();

    /** The size of one frame, in CSS pixels: the stylesheet sizes the faders
        so. The cap's travel, the height but for its margins, is a pixel a frame. */
    inline constexpr int faderWidth = 28, faderHeight = 130, faderFrames = 121, faderMargin = 5;
    static_assert (faderHeight - 2 * faderMargin == faderFrames - 1);
}
