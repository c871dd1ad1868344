// SPDX-License-Identifier: GPL-3.0-or-later

/*  Writes the LV2 bundle's description, manifest.ttl, vo3-eq.ttl,
    presets.ttl and the pedalboards' modgui.ttl with the faders' strip, from
    the same port table the plug-ins and their window read and the factory
    presets' table (the build runs it).

        vo3-lv2-turtle BUNDLE_FOLDER VERSION [--without-window]

    A bundle built without JUCE has no window: it is left out of the description.
*/

#include "FactoryPresets.h"
#include "Identity.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Modgui.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    const char* const dspBinary = "vo3-eq.so";
    const char* const uiBinary = "vo3-eq-ui.so";
    const char* const description = "vo3-eq.ttl";
    const char* const presetsFile = "presets.ttl";

    const std::string presetPrefixes = "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n";

    /** The one bank all factory presets are in, for the hosts that browse by bank. */
    const std::string factoryBank = VO3_LV2_URI "/presets#factory";

    /** Each preset is a resource of its own for each plug-in (a preset applies
        to one): these URIs are in users' sessions and boards, and never change. */
    std::string presetUri (const vo3lv2::Variant& variant, const vo3::FactoryPreset& preset)
    {
        const bool isMono = variant.numChannels == 1;
        return std::string (VO3_LV2_URI) + (isMono ? "/presets/mono/" : "/presets/stereo/") + preset.id;
    }

    /** What a host needs to list a preset without reading it: the manifest says
        it, and the presets' own file again with the rest. */
    void writePresetHead (std::ostream& out, const vo3lv2::Variant& variant, const vo3::FactoryPreset& preset)
    {
        out << "\n<" << presetUri (variant, preset) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << variant.uri << "> ;\n"
            << "\trdfs:label \"" << preset.name << "\" ;\n";
    }

    void writeBankHead (std::ostream& out)
    {
        out << "\n<" << factoryBank << ">\n"
            << "\ta pset:Bank ;\n"
            << "\trdfs:label \"Factory sounds\" ;\n";
    }

    /** A table value as the decimal it was written as: every one is on the 0.01 dB grid. */
    std::string presetValue (float value)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.2f", (double) value);
        return text;
    }

    /** A float as a Turtle decimal that reads back as the very same float. */
    std::string number (float value)
    {
        char text[48];
        std::snprintf (text, sizeof (text), "%.9g", (double) value);
        std::string written = text;

        if (written.find_first_of (".e") == std::string::npos)
            written += ".0";

        return written;
    }

    /** A release's LV2 version: LV2 reads an odd or zero minor version, or an
        odd micro version, as a development build, so every part is doubled. */
    std::pair<int, int> lv2Version (const std::string& version)
    {
        int major = 0, minor = 0, patch = 0;
        std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &patch);
        return { 2 * (100 * major + minor), 2 * patch };
    }

    std::string manifest (bool withWindow)
    {
        std::ostringstream out;
        out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
            << presetPrefixes;

        for (const auto& variant : vo3lv2::variants)
            out << "\n<" << variant.uri << ">\n"
                << "\ta lv2:Plugin ;\n"
                << "\tlv2:binary <" << dspBinary << "> ;\n"
                << "\trdfs:seeAlso <" << description << "> , <" << vo3modgui::description << "> .\n";

        // Hosts find presets here; their labels too, so that a list shows without reading them.
        writeBankHead (out);
        out << "\trdfs:seeAlso <" << presetsFile << "> .\n";

        for (const auto& variant : vo3lv2::variants)
            for (const auto& preset : vo3::factoryPresets)
            {
                writePresetHead (out, variant, preset);
                out << "\trdfs:seeAlso <" << presetsFile << "> .\n";
            }

        if (withWindow)
            out << "\n<" << vo3lv2::uiUri << ">\n"
                << "\ta ui:X11UI ;\n"
                << "\tui:binary <" << uiBinary << "> ;\n"
                << "\trdfs:seeAlso <" << description << "> .\n";

        return out.str();
    }

    /** What a control port does, in a line: hosts show it as the control's
        tooltip (so does the pedalboards' face). */
    std::string controlComment (int index)
    {
        const auto range = std::to_string ((int) vo3::maximumDb) + " " + vo3::decibels;

        if (index < vo3::numBands)
            return "The " + std::string (vo3::bands[(size_t) index].name) + " band: boost or cut, up to " + range;

        if (index == vo3::levelParameter)
            return "Output level: up to " + range + " up or down";

        if (index == vo3::bypassParameter)
            return "The pedal's own bypass: on, the sound passes unchanged";

        return "The host's bypass: off, the sound passes unchanged";
    }

    void writeControlPort (std::ostream& out, int index)
    {
        const auto& port = vo3lv2::controlPorts[(size_t) index];
        out << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
            << "\t\tlv2:index " << index << " ;\n"
            << "\t\tlv2:symbol \"" << port.symbol << "\" ;\n"
            << "\t\tlv2:name \"" << port.name << "\" ;\n"
            << "\t\trdfs:comment \"" << controlComment (index) << "\" ;\n"
            << "\t\tlv2:default " << number (port.defaultValue) << " ;\n"
            << "\t\tlv2:minimum " << number (port.minimum) << " ;\n"
            << "\t\tlv2:maximum " << number (port.maximum);

        if (port.designation != nullptr)
            out << " ;\n\t\tlv2:designation <" << port.designation << ">";

        if (std::string (port.unit) == vo3::decibels)
            out << " ;\n\t\tunits:unit units:db";

        // The host's own bypass is the host's to show, as its bypass: a
        // generic panel leaves it out.
        if (port.toggled)
            out << " ;\n\t\tlv2:portProperty lv2:integer , lv2:toggled" << (port.designation != nullptr ? " , pprops:notOnGUI" : "");
        else
            out << " ;\n\t\tpprops:rangeSteps " << (int) ((port.maximum - port.minimum) / port.step + 1.5f);

        out << "\n";
    }

    std::string plugins (const std::string& version, bool withWindow)
    {
        const auto [minorVersion, microVersion] = lv2Version (version);
        std::ostringstream out;
        out << "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
               "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
               "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
               "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
               "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
               "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
               "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
               "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
               "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
               "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n";

        for (const auto& variant : vo3lv2::variants)
        {
            out << "\n<" << variant.uri << ">\n"
                << "\ta lv2:Plugin , lv2:MultiEQPlugin , doap:Project ;\n"
                << "\tdoap:name \"" << variant.name << "\" ;\n"
                << "\trdfs:comment \"A seven-band graphic equaliser in the shape of a guitar pedal: bands one octave apart from "
                << vo3::bands.front().name << " to " << vo3::bands.back().name << ", each boosting or cutting by up to "
                << (int) vo3::maximumDb << " " << vo3::decibels << ", an output level and a bypass footswitch.\" ;\n"
                << "\tdoap:maintainer [\n\t\tfoaf:name \"" VO3_COMPANY_NAME "\"\n\t] ;\n"
                << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
                << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" << version << "\"\n\t] ;\n"
                // A new instance stands at the first preset, Flat (every
                // default); MOD-style boards take the first one as the default.
                << "\tpset:preset <" << presetUri (variant, vo3::factoryPresets.front()) << "> ;\n"
                << "\tlv2:minorVersion " << minorVersion << " ;\n"
                << "\tlv2:microVersion " << microVersion << " ;\n"
                << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
                << (withWindow ? "\tui:ui <" + std::string (vo3lv2::uiUri) + "> ;\n" : std::string())
                << "\tpg:mainInput <" << variant.inputGroup << "> ;\n"
                << "\tpg:mainOutput <" << variant.outputGroup << "> ;\n"
                << "\tlv2:port [\n";

            for (int index = 0; index < variant.numPorts(); ++index)
            {
                if (index > 0)
                    out << "\t] , [\n";

                if (index < vo3lv2::numControlPorts)
                {
                    writeControlPort (out, index);
                    continue;
                }

                const auto port = variant.audioPort (index);
                const auto isInput = index < variant.output (0);
                out << "\t\ta lv2:AudioPort , " << (isInput ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
                    << "\t\tlv2:index " << index << " ;\n"
                    << "\t\tlv2:symbol \"" << port.symbol << "\" ;\n"
                    << "\t\tlv2:name \"" << port.name << "\" ;\n"
                    << "\t\tpg:group <" << (isInput ? variant.inputGroup : variant.outputGroup) << "> ;\n"
                    << "\t\tlv2:designation pg:" << port.designation << "\n";
            }

            out << "\t] .\n";

            // The audio ports as the pair (or the single channel) they are.
            const auto* kind = variant.numChannels == 1 ? "pg:MonoGroup" : "pg:StereoGroup";
            out << "\n<" << variant.inputGroup << ">\n"
                << "\ta " << kind << " , pg:InputGroup ;\n"
                << "\tlv2:symbol \"in\" ;\n"
                << "\tlv2:name \"Input\" .\n"
                << "\n<" << variant.outputGroup << ">\n"
                << "\ta " << kind << " , pg:OutputGroup ;\n"
                << "\tlv2:symbol \"out\" ;\n"
                << "\tlv2:name \"Output\" ;\n"
                << "\tpg:source <" << variant.inputGroup << "> .\n";
        }

        if (withWindow)
            out << "\n<" << vo3lv2::uiUri << ">\n"
                << "\ta ui:X11UI ;\n"
                << "\tlv2:requiredFeature ui:idleInterface , ui:parent ;\n"
                << "\tlv2:optionalFeature ui:resize , ui:touch , ui:noUserResize , urid:map , opts:options ;\n"
                << "\tlv2:extensionData ui:idleInterface , opts:interface ;\n"
                << "\topts:supportedOption ui:scaleFactor .\n";

        return out.str();
    }

    /** The factory presets, for both plug-ins: the nine parameters each (the
        host's own bypass, `enabled`, is the host's to set). */
    std::string presets()
    {
        std::ostringstream out;
        out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
            << presetPrefixes;

        writeBankHead (out);
        out << "\trdfs:comment \"The sounds " VO3_PRODUCT_NAME " comes with, the same in every format.\" .\n";

        for (const auto& variant : vo3lv2::variants)
            for (const auto& preset : vo3::factoryPresets)
            {
                writePresetHead (out, variant, preset);
                out << "\trdfs:comment \"" << preset.purpose << "\" ;\n"
                    << "\tpset:bank <" << factoryBank << "> ;\n"
                    << "\tlv2:port [\n";

                for (int index = 0; index < vo3lv2::numParameterPorts; ++index)
                    out << (index > 0 ? "\t] , [\n" : "")
                        << "\t\tlv2:symbol \"" << vo3lv2::controlPorts[(size_t) index].symbol << "\" ;\n"
                        << "\t\tpset:value " << presetValue (preset.parameterValue (index)) << "\n";

                out << "\t] .\n";
            }

        return out.str();
    }

    std::optional<std::string> readFile (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return file ? std::optional (text.str()) : std::nullopt;
    }

    bool writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file << text;
        return static_cast<bool> (file.flush());
    }
}

int main (int argc, char* argv[])
{
    bool withWindow = true, understood = argc >= 3;
    std::string facePath;   // the face's template, in the sources
    const std::vector<std::string> options (argv + std::min (argc, 3), argv + argc);

    for (size_t i = 0; i < options.size() && understood; ++i)
        if (options[i] == "--without-window")
            withWindow = false;
        else if (options[i] == "--face" && i + 1 < options.size())
            facePath = options[++i];
        else
            understood = false;

    if (! understood)
    {
        std::cerr << "usage: vo3-lv2-turtle BUNDLE_FOLDER VERSION [--without-window] [--face ICON_TEMPLATE]\n";
        return 2;
    }

    const auto face = facePath.empty() ? std::nullopt : readFile (facePath);

    if (! facePath.empty() && ! face)
    {
        std::cerr << "vo3-lv2-turtle: cannot read " << facePath << "\n";
        return 1;
    }

    const std::string folder = argv[1];
    const auto faceFile = folder + "/" + vo3modgui::folder + "/icon.html";

    if ((face && ! writeFile (faceFile, vo3modgui::faceTemplate (*face)))
        || ! writeFile (folder + "/manifest.ttl", manifest (withWindow))
        || ! writeFile (folder + "/" + description, plugins (argv[2], withWindow))
        || ! writeFile (folder + "/" + presetsFile, presets())
        || ! writeFile (folder + "/" + vo3modgui::description, vo3modgui::describeFaces())
        || ! writeFile (folder + "/" + vo3modgui::folder + "/" + vo3modgui::faderStrip, vo3modgui::faderFilmStrip()))
    {
        std::cerr << "vo3-lv2-turtle: cannot write into " << folder << "\n";
        return 1;
    }

    return 0;
}
