// SPDX-License-Identifier: GPL-3.0-or-later

#include "lv2/Modgui.h"
#include "lv2/Lv2Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vo3modgui
{
    namespace
    {
        // Writes at most two decimals, without trailing zeros: 0.25 stays "0.25", 2.5 gives "2.5"
        // and 15 gives "15".
        std::string decimal (double value)
        {
            char text[32];
            // Anything that would round to zero is made exactly zero first, or a tiny negative
            // value would come out as "-0".
            std::snprintf (text, sizeof (text), "%.2f", std::abs (value) < 0.005 ? 0.0 : value);
            std::string written = text;

            // Two decimals are always written, so the loop stops at the point at the latest:
            // "10.00" becomes "10." and keeps the zero of its ten. The point is then dropped.
            while (written.back() == '0')
                written.pop_back();

            if (written.back() == '.')
                written.pop_back();

            return written;
        }

        /** A file of the face, as the description names it: one per plug-in
            where the two differ (each picture names its plug-in). */
        std::string file (const char* name, const vo3lv2::Variant& variant, const char* extension)
        {
            // Gives "modgui/screenshot.png" for the stereo plug-in and
            // "modgui/screenshot-mono.png" for the mono one.
            return std::string (folder) + "/" + name + (variant.numChannels == 1 ? "-mono." : ".") + extension;
        }

        /** What mod-ui lists the plug-in as: the window's name. */
        const char* label (const vo3lv2::Variant& variant) { return variant.name; }

    }

    // Writes one block for each plug-in, with paths relative to the bundle. The two share the
    // template, stylesheet and script; the pictures and the label differ.
    std::string describeFaces()
    {
        std::ostringstream out;
        out << "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix mod:    <http://moddevices.com/ns/mod#> .\n"
               "@prefix modgui: <http://moddevices.com/ns/modgui#> .\n";

        // MOD's own vocabulary, which other hosts do not know, stays in this file.
        for (const auto& variant : vo3lv2::variants)
        {
            out << "\n<" << variant.uri << ">\n"
                << "\tmod:brand \"" << brand << "\" ;\n"
                << "\tmod:label \"" << label (variant) << "\" ;\n"
                << "\tmodgui:gui [\n"
                << "\t\tmodgui:resourcesDirectory <" << folder << "> ;\n"
                << "\t\tmodgui:iconTemplate <" << folder << "/icon.html> ;\n"
                << "\t\tmodgui:stylesheet <" << folder << "/stylesheet.css> ;\n"
                << "\t\tmodgui:javascript <" << folder << "/script.js> ;\n"
                << "\t\tmodgui:screenshot <" << file ("screenshot", variant, "png") << "> ;\n"
                << "\t\tmodgui:thumbnail <" << file ("thumbnail", variant, "png") << "> ;\n"
                << "\t\tmodgui:brand \"" << brand << "\" ;\n"
                << "\t\tmodgui:label \"" << label (variant) << "\" ;\n"
                << "\t\tmodgui:port [\n";

            // The template draws a fader for each of these, in this order; the
            // pedal's bypass has a switch of its own.
            for (int parameter = 0; parameter <= vo3::levelParameter; ++parameter)
                out << (parameter > 0 ? "\t\t] , [\n" : "")
                    << "\t\t\tlv2:index " << parameter << " ;\n"
                    << "\t\t\tlv2:symbol \"" << vo3lv2::controlPorts[(size_t) parameter].symbol << "\" ;\n"
                    << "\t\t\tlv2:name \"" << vo3::parameters[(size_t) parameter].label << "\"\n";

            // Each port after the first closes the one before it, so the last is still open here.
            // This closes it, then the gui node and the plug-in's statement.
            out << "\t\t]\n\t] .\n";
        }

        return out.str();
    }

    // Works on its own copy of the source. A placeholder may occur many times or not at all, and
    // text that matches none is left as it is.
    std::string faceTemplate (std::string source)
    {
        // The range, step and unit come from the first parameter alone; a parameter with a
        // different range would have no placeholder of its own.
        const auto& gain = vo3::parameters[0];
        const auto& bypass = vo3::parameters[vo3::bypassParameter];
        // The maximum gets its plus sign here, since decimal writes a sign for negative values
        // only: 15 reads "+15", and -15 keeps its minus.
        const std::pair<const char*, std::string> fields[] {
            { "@MAXIMUM@", "+" + decimal (gain.maximum) }, { "@MINIMUM@", decimal (gain.minimum) },
            { "@STEP@", decimal (gain.step) }, { "@UNIT@", gain.unit },
            { "@BYPASS_ID@", bypass.id }, { "@BYPASS_LABEL@", bypass.label },
            { "@COMPANY@", VO3_COMPANY_NAME },
        };

        // The search resumes after the inserted value, so a value that held its own placeholder
        // could not loop forever. The fields are replaced in the order of the table.
        for (const auto& [name, value] : fields)
            for (auto at = source.find (name); at != std::string::npos; at = source.find (name, at + value.size()))
                source.replace (at, std::string (name).size(), value);

        return source;
    }

    // Draws the still parts once as a pattern and the cap once as a symbol, then places a cap in
    // each frame. With the header's sizes a frame has its centre at x = 14 and the cap travels
    // from y = 125 up to y = 5, a length of 120.
    std::string faderFilmStrip()
    {
        // The window's fader, drawn for a frame of faderWidth × faderHeight.
        constexpr double centre = faderWidth / 2.0, top = faderMargin, bottom = faderHeight - faderMargin, length = bottom - top;
        constexpr double capWidth = 24.0, capHeight = 10.0;
        // 28 × 121 = 3388 pixels.
        const auto stripWidth = faderWidth * faderFrames;

        std::ostringstream out;
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" << stripWidth
            << "\" height=\"" << faderHeight << "\" viewBox=\"0 0 " << stripWidth << " " << faderHeight << "\">\n"
            << "<defs>\n"
            << "<linearGradient id=\"metal\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
               "<stop offset=\"0\" stop-color=\"#f0f0f4\"/><stop offset=\"1\" stop-color=\"#83838c\"/></linearGradient>\n";

        // What stays still: the back plate, the slot and the scale of eleven
        // pairs of ticks, the middle pair longer. A pattern repeats it under every frame.
        out << "<pattern id=\"slot\" width=\"" << faderWidth << "\" height=\"" << faderHeight << "\" patternUnits=\"userSpaceOnUse\">\n"
            << "<rect x=\"2\" y=\"0\" width=\"" << faderWidth - 4 << "\" height=\"" << faderHeight << "\" rx=\"4\" fill=\"#000\" fill-opacity=\"0.28\"/>\n"
            << "<rect x=\"" << decimal (centre - 2.5) << "\" y=\"" << top << "\" width=\"5\" height=\"" << length
            << "\" rx=\"2.5\" fill=\"#0a0a0c\" stroke=\"#fff\" stroke-opacity=\"0.14\" stroke-width=\"0.7\"/>\n"
            << "<path stroke=\"#fff\" stroke-opacity=\"0.45\" stroke-width=\"0.9\" d=\"";

        // The ticks stand 12 pixels apart, from y = 5 to y = 125, so the cap meets one every 12
        // frames, or 3 dB. The middle one, at y = 65, marks 0 dB.
        for (int tick = 0; tick <= 10; ++tick)
        {
            const auto y = decimal (top + tick * length / 10.0);
            const auto reach = tick == 5 ? 13.5 : 10.5;
            // One stroke on each side of the slot, starting 6.5 from the centre: the left one runs
            // from x = 3.5 to 7.5, or from 0.5 for the middle tick.
            out << "M" << decimal (centre - reach) << " " << y << "H" << decimal (centre - 6.5)
                << "M" << decimal (centre + 6.5) << " " << y << "H" << decimal (centre + reach);
        }

        // Ends the path data opened before the loop, then the pattern.
        out << "\"/>\n</pattern>\n";

        // The cap, centred on y = 0: shadow, metal body, centre line and grips.
        const auto capLeft = decimal (centre - capWidth / 2.0), lineLeft = decimal (centre - capWidth / 2.0 + 4.0);
        // Being centred on y = 0, the cap lands where its use element's y says. SVG paints in
        // document order, so the shadow, 1.6 lower, comes before the body and the lines come last.
        // The lines run from x = 6 to 22, 4 short of each edge.
        out << "<g id=\"cap\">"
            << "<rect x=\"" << capLeft << "\" y=\"" << decimal (-capHeight / 2.0 + 1.6) << "\" width=\"" << capWidth << "\" height=\"" << capHeight
            << "\" rx=\"2.5\" fill=\"#000\" fill-opacity=\"0.5\"/>"
            << "<rect x=\"" << capLeft << "\" y=\"" << decimal (-capHeight / 2.0) << "\" width=\"" << capWidth << "\" height=\"" << capHeight
            << "\" rx=\"2.5\" fill=\"url(#metal)\"/>"
            << "<path d=\"M" << lineLeft << " 0h" << capWidth - 8.0 << "\" stroke=\"#2a2a2e\" stroke-width=\"1.4\"/>"
            << "<path d=\"M" << lineLeft << " -2.5h" << capWidth - 8.0 << "M" << lineLeft << " 2.5h" << capWidth - 8.0
            << "\" stroke=\"#000\" stroke-opacity=\"0.35\" stroke-width=\"0.8\"/>"
            << "</g>\n</defs>\n"
            << "<rect width=\"" << stripWidth << "\" height=\"" << faderHeight << "\" fill=\"url(#slot)\"/>\n";

        // Frame k shows the fader at -15 dB + k × 0.25 dB: the deviation bar
        // from the middle to the cap, and the cap.
        const auto middle = (top + bottom) / 2.0;

        // The background is already painted over the whole strip, so each frame adds just its bar
        // and cap on top.
        for (int frame = 0; frame < faderFrames; ++frame)
        {
            const auto left = frame * faderWidth;
            // y grows downwards, so the cap starts at the bottom: frame 0 gives 125, frame 60
            // gives 65 and frame 120 gives 5. The division is by the 120 steps between frames,
            // which makes each step one pixel.
            const auto capY = bottom - length * frame / (faderFrames - 1.0);
            // The bar starts at the higher of the two points, as a rectangle cannot have a
            // negative height. Frame 80 (+5 dB) has its cap at 45 and a bar from 45 to 65; frame
            // 40 (-5 dB) has its cap at 85 and a bar from 65 to 85.
            const auto barTop = std::min (capY, middle), barHeight = std::abs (capY - middle);

            // Leaves the bar out of frames 59 to 61, where it would be at most a pixel high and
            // hidden behind the cap.
            if (barHeight > 1.0)
                out << "<rect x=\"" << decimal (left + centre - 1.7) << "\" y=\"" << decimal (barTop) << "\" width=\"3.4\" height=\""
                    << decimal (barHeight) << "\" fill=\"#ffb340\"/>";

            // Comes after the bar, so that the cap covers the bar's end. The cap is drawn for
            // frame 0, and x moves it into its own frame.
            out << "<use xlink:href=\"#cap\" x=\"" << left << "\" y=\"" << decimal (capY) << "\"/>\n";
        }

        out << "</svg>\n";
        return out.str();
    }
}
