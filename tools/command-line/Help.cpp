// SPDX-License-Identifier: GPL-3.0-or-later

#include "Help.h"
#include "Identity.h"
#include "Parameters.h"

#include <iomanip>
#include <sstream>

namespace vo3cli
{
    namespace
    {
        // The four named options here are copied into each command that lists them, so one edit
        // changes the help and the man page of all those commands. The fields are name, short
        // letter, value name and help text; a 0 letter means there is no short form. This one goes
        // to render, response and preset, but not to snapshot.
        const OptionSpec pluginOption { "plugin", 0, "PATH",
            "the " VO3_PRODUCT_NAME ".vst3 bundle to load: by default the one installed beside vo3 (../lib/vst3), else "
            "~/.vst3/" VO3_PRODUCT_NAME ".vst3, else the system's (/usr/lib/vst3); a vo3 still in its build folder tries that "
            "build's own first" };
        // Shared by render, response, snapshot and preset. The closing words state the order of
        // precedence: the preset is the starting point and settings given on the command line
        // replace its values, so code that reads both must apply them in that order.
        const OptionSpec presetOption { "preset", 0, "PRESET",
            "start from the settings in a preset: a factory preset by name, in any letter case ('vo3 preset list' "
            "shows them), else a preset file (the plug-in's own .preset, or a .vstpreset saved by a VST3 host; "
            "write ./NAME for a file named like a factory preset); settings given on the command line apply over it" };
        // Listed by render and response. The words "only when the command succeeds" are a promise
        // to the user, so the command must save the preset after its main work and not before it.
        const OptionSpec savePresetOption { "save-preset", 0, "FILE",
            "also save the settings used, as a .vstpreset if FILE ends so, else as the plug-in's own preset; "
            "written only when the command succeeds" };
        // The empty value name is what makes this a flag: flagsOf prints it as "-h, --help" with
        // nothing after it.
        const OptionSpec helpOption { "help", 'h', "", "show this help" };

        /** What the settings options are, from the band table. */
        std::string settingsText()
        {
            // Joins the option names into one readable list: nothing goes before the first, ", "
            // before the middle ones and " and " before the last. With eight settings, k = 0 adds
            // "--NAME DB", k = 1 to 6 add ", --NAME DB" and k = 7 adds " and --NAME DB".
            std::string options;

            for (int k = 0; k < numSettings; ++k)
                options += std::string (k == 0 ? "" : (k == numSettings - 1 ? " and " : ", ")) + "--" + settingOption (k) + " DB";

            // The range comes from settingRange(), but "the seven bands and the output level" is
            // fixed wording, so a change in the number of settings must be made here by hand.
            return options + " set the seven bands and the output level, each from " + settingRange()
                   + " (a plain decimal number such as -4.5); --bypass switches the pedal to bypass. What is not given "
                     "stays at 0 dB, or at the preset's value.";
        }

        /** A setting as an example gives it: "--band800 -4". */
        std::string setting (int k, const char* value) { return std::string ("--") + settingOption (k) + " " + value; }

        // Builds the whole table. Each entry follows the field order of CommandSpec: name, action,
        // synopsis, summary, description, takesSettings, options, examples. In the synopsis a
        // single newline separates alternative forms, and in the description a blank line
        // separates paragraphs; lines() and paragraphs() split on exactly these. Examples are
        // built with setting() where they name a setting, so that they follow a renamed option.
        std::vector<CommandSpec> makeCommands()
        {
            return {
                { "render", Action::render,
                  "render IN OUT [settings] [options]\nrender IN... -o FOLDER [settings] [options]",
                  "process audio files through the pedal",
                  "Reads IN (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and whatever else libsndfile reads, mono or "
                  "stereo, at its own rate), runs it through the plug-in as a DAW would, and writes OUT. The "
                  "settings apply from the first sample, as if the pedal had been running with them.\n\n"
                  "OUT takes the format its extension names (.wav, .aif/.aiff, .flac, .ogg/.oga, .opus, .mp3), "
                  "or --type; without either, the input's. The input's encoding is kept where OUT's format "
                  "holds it: its bit depth, or mu-law, A-law or ADPCM as it was; --bits says otherwise. "
                  "Reducing the depth adds TPDF dither. Where the audio passes unchanged (--bypass), integer "
                  "input comes out bit for bit. Samples beyond full scale in an integer or lossy output are "
                  "clipped, and counted on standard error. Title, artist and the other text tags, and a WAV "
                  "file's broadcast (bext) and cue chunks, are carried over where OUT's format can hold them.\n\n"
                  "OUT is written to a temporary file beside it and moved into place only once complete. An "
                  "existing OUT must be a regular file you may write (a symbolic link is followed to it); it "
                  "keeps its permissions. Anything else at OUT is left alone.\n\n"
                  "- reads standard input or writes standard output. From a pipe, WAV, AIFF, AU, W64, Ogg "
                  "Vorbis, Opus and MP3 are processed as they arrive, so that a recording can be played "
                  "through the pedal live; other formats (FLAC, RF64, CAF) are read whole first, since they "
                  "can only be decoded from something that can seek. A file redirected to standard input is "
                  "read directly, in any format. Standard output streams WAV, FLAC, Ogg Vorbis, Opus and "
                  "MP3.\n\n"
                  "With -o, every IN is rendered into FOLDER under its own name, several at once (--jobs); "
                  "each file is reported in the order given, a file that fails is reported and the others "
                  "go on, and a summary follows. Two inputs that would write the same file in FOLDER (the "
                  "same name, or the same stem under --type) are never let overwrite each other: the later "
                  "one is refused, as is an output that is another input of the batch, and one that would "
                  "replace a file already in FOLDER (unless --overwrite).\n\n"
                  "A render that takes over a second shows its progress on standard error when that is a "
                  "terminal: the file, how far it is and the time left.",
                  true,
                  { { "output-folder", 'o', "FOLDER", "render each IN into FOLDER, under its own name" },
                    { "type", 't', "TYPE", "the output format: wav, aiff, flac, ogg, opus or mp3" },
                    { "bits", 'b', "DEPTH", "the output's bit depth: 8, 16, 24 or 32 (integer), or float (32-bit)" },
                    { "no-dither", 0, "", "reduce the bit depth by rounding alone, without dither" },
                    { "quality", 0, "Q", "Ogg Vorbis, Opus or MP3 quality, 0 (smallest) to 10 (best)" },
                    { "compression", 0, "N", "FLAC compression level, 0 (fastest) to 8 (smallest); default 5" },
                    { "tail", 0, "", "go on after the input ends until the filters' ring-out falls below -120 dBFS" },
                    { "block", 0, "N", "the host block size, 1 to 65536 samples; default 512" },
                    { "jobs", 'j', "N", "with -o, render N files at once; default: one per processor core" },
                    { "overwrite", 0, "", "with -o, replace files of the same names already in FOLDER" },
                    { "quiet", 'q', "", "show no progress" },
                    presetOption, savePresetOption, pluginOption, helpOption },
                  { "vo3 render guitar.wav guitar-eq.wav " + setting (3, "-4") + " " + setting (5, "6") + " "
                        + setting (vo3::levelParameter, "-2"),
                    "vo3 render *.flac -o processed/ --preset warm.vstpreset",
                    "vo3 render take.wav - --type flac --bits 16 | flac -d -c - | aplay" } },

                { "response", Action::response,
                  "response --png FILE [--scale S] [--csv FILE] [--rate R] [settings] [options]",
                  "measure the pedal's magnitude response",
                  "Measures what the plug-in does with sines from 20 Hz to 20 kHz (1/48 octave apart, and at "
                  "each band's centre), once its settings have settled, and draws it as a plot and/or writes it "
                  "as CSV (frequency_hz,gain_db). - writes to standard output.",
                  true,
                  { { "png", 0, "FILE", "the plot, 960 x 540 (times --scale)" },
                    { "scale", 0, "S", "the plot's scale factor, 0.25 to 4; default 1" },
                    { "csv", 0, "FILE", "the numbers" },
                    { "rate", 0, "R", "the sample rate to measure at, 8000 to 384000 Hz; default 48000" },
                    presetOption, savePresetOption, pluginOption, helpOption },
                  { "vo3 response " + setting (2, "-6") + " " + setting (6, "9") + " --png response.png --csv response.csv" } },

                { "snapshot", Action::snapshot,
                  "snapshot --png FILE [settings] [--preset PRESET] [--scale S]",
                  "draw the pedal's window",
                  "Draws the plug-in's own 360 x 400 window at the given settings into a PNG, without a display.",
                  true,
                  { { "png", 0, "FILE", "the picture" },
                    { "scale", 0, "S", "scale factor, 0.5 to 4; default 1" },
                    presetOption, helpOption },
                  { "vo3 snapshot " + setting (0, "15") + " --" + vo3::bypassId + " --png pedal.png" } },

                { "preset", Action::preset,
                  "preset list\npreset show PRESET [--plugin PATH]\npreset save FILE [settings] [--preset PRESET] [--plugin PATH]",
                  "list, show, make and convert presets",
                  "list prints the factory presets: each one's name, its seven bands and level in dB, and what it "
                  "is for. show prints the nine settings a preset holds: a factory preset by name, or a preset file. "
                  "save writes the given settings (over --preset, if given) to FILE: a .vstpreset, which VST3 hosts "
                  "load, if FILE ends so, else the plug-in's own preset. Together they convert either kind into the "
                  "other, and make a file of a factory preset.\n\n"
                  "The factory presets, the same in the VST3 and the LV2 plug-ins: " + factoryPresetNames() + ".",
                  true,
                  { presetOption, pluginOption, helpOption },
                  { "vo3 preset list", "vo3 preset show \"Solo Boost\"", "vo3 preset show warm.vstpreset",
                    "vo3 preset save warm.vstpreset --preset warm.preset",
                    "vo3 preset save lead.vstpreset --preset \"solo boost\" --level 3" } },

                { "help", Action::help,
                  "help [COMMAND]",
                  "show help",
                  "Shows what vo3 does, or what COMMAND does and takes.",
                  false,
                  { helpOption },
                  {} },
            };
        }

        // Fills lines greedily up to `width` columns, counting the indent, and ends each with a
        // newline. Reading by words turns any run of spaces or newlines into one space, so
        // paragraphs must be split before they come here. Text without words gives an empty
        // string.
        std::string wrap (const std::string& text, size_t indent, size_t width = 79)
        {
            std::istringstream words (text);
            std::string word, line, result;

            while (words >> word)
            {
                // The 1 is the space before the word. With indent 2 and 70 characters in the line,
                // a word of 6 makes 79 and stays, while one of 7 makes 80 and starts a new line.
                // The check for an empty line lets a word wider than the page stand alone and
                // stick out, instead of printing a blank line before it.
                if (! line.empty() && indent + line.size() + 1 + word.size() > width)
                {
                    result += std::string (indent, ' ') + line + "\n";
                    line.clear();
                }

                line += (line.empty() ? "" : " ") + word;
            }

            // The loop writes a line only when the next word does not fit, so the last one is
            // still pending here.
            if (! line.empty())
                result += std::string (indent, ' ') + line + "\n";

            return result;
        }

        // Cuts the text at each blank line and leaves the separators out. For "ab\n\ncd" the first
        // search finds 2, giving "ab" and a new start of 4; the second finds nothing and gives
        // "cd". Empty text gives no paragraphs.
        std::vector<std::string> paragraphs (const std::string& text)
        {
            std::vector<std::string> result;
            size_t start = 0;

            while (start < text.size())
            {
                const auto end = text.find ("\n\n", start);
                result.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));
                // The last paragraph needs its own case: npos + 2 would wrap round to 1, and the
                // loop would go on from there without end.
                start = end == std::string::npos ? text.size() : end + 2;
            }

            return result;
        }

        // Splits on single newlines. A newline at the very end adds no empty line, and empty text
        // gives an empty list. The render synopsis yields two lines, the preset one three.
        std::vector<std::string> lines (const std::string& text)
        {
            std::vector<std::string> result;
            std::istringstream in (text);

            for (std::string line; std::getline (in, line);)
                result.push_back (line);

            return result;
        }

        // The form both the help and the man page show: "-o, --output-folder FOLDER" with a letter
        // and a value, "--tail" with neither.
        std::string flagsOf (const OptionSpec& option)
        {
            std::string flags = option.shortName != 0 ? std::string ("-") + option.shortName + ", " : "";
            flags += "--" + option.name;
            return option.valueName.empty() ? flags : flags + " " + option.valueName;
        }

        /** Roff text with its own special characters made plain. */
        std::string roff (const std::string& text)
        {
            std::string result;

            for (const auto c : text)
            {
                // In roff a backslash starts an escape, and a bare dash may be set as a
                // typographic hyphen, which would not work when an option is copied from the page.
                // "--png" therefore becomes "\-\-png".
                if (c == '\\')
                    result += "\\e";
                else if (c == '-')
                    result += "\\-";
                else
                    result += c;
            }

            // A line starting with a dot or an apostrophe is read by roff as a request and would
            // vanish from the page; the zero-width \& in front makes it ordinary text. Only the
            // start of the whole string is checked, so text of several lines must be passed in
            // line by line, as manPage() does with the synopses.
            if (! result.empty() && (result[0] == '.' || result[0] == '\''))
                result = "\\&" + result;

            return result;
        }
    }

    const std::vector<CommandSpec>& commands()
    {
        // Built on the first call and kept until the program ends, so references to it and
        // pointers from findCommand() stay valid. makeCommands() must not call commands() or
        // anything that does, since entering this initialisation again from within itself is
        // undefined.
        static const auto all = makeCommands();
        return all;
    }

    // The name must match exactly, letter case included. An unknown name gives nullptr, which the
    // caller has to check; the table keeps ownership of what is returned.
    const CommandSpec* findCommand (const std::string& name)
    {
        for (const auto& command : commands())
            if (command.name == name)
                return &command;

        return nullptr;
    }

    // makeCommands() calls this while the table is being built, so it must read the presets alone
    // and stay clear of commands().
    std::string factoryPresetNames()
    {
        std::string names;

        for (const auto& preset : vo3::factoryPresets)
            names += (names.empty() ? "" : ", ") + std::string (preset.name);

        return names;
    }

    std::string factoryPresetList()
    {
        std::ostringstream text;
        // setw holds for the next item alone, whereas left and right last until changed. That is
        // why the width is repeated for each column and the alignment is switched back after the
        // name.
        text << std::left << std::setw (vo3::maximumPresetNameLength + 1) << "name" << std::right;

        // The bands come first and the level last, the same order as the values below, so each
        // heading stands over its own column.
        for (int k = 0; k < numSettings; ++k)
            text << std::setw (7) << (k < vo3::numBands ? vo3::bands[(size_t) k].label : vo3::levelId);

        text << "\n";

        for (const auto& preset : vo3::factoryPresets)
        {
            // Sign and two decimals make the widest value in the settings' range, such as
            // "+15.00", six characters, which leaves one space in a column of seven. Zero prints
            // as "+0.00".
            text << std::left << std::setw (vo3::maximumPresetNameLength + 1) << preset.name << std::right
                 << std::showpos << std::fixed << std::setprecision (2);

            for (int k = 0; k < numSettings; ++k)
                text << std::setw (7) << preset.parameterValue (k);

            // The purpose goes on a line of its own, indented by the width of the name column so
            // that it starts where the values do.
            text << std::noshowpos << "\n" << std::string (vo3::maximumPresetNameLength + 1, ' ') << preset.purpose << "\n";
        }

        return text.str();
    }

    std::string versionText()
    {
        // VO3_PRODUCT_NAME and VO3_COMPANY_NAME are joined to their neighbours by the compiler, so
        // they must be defined as string literals. The text ends with its own newline.
        return std::string ("vo3 ") + VO3_VERSION + ", for the " VO3_PRODUCT_NAME " plug-in by " VO3_COMPANY_NAME "\n";
    }

    std::string exitStatusText()
    {
        // Codes 1 and 2 match the default of Failure and the one usageError() sets, and must
        // change along with them. The others follow the shell's custom of 128 plus the signal
        // number: 128 + 1 for SIGHUP, 128 + 2 for SIGINT, 128 + 15 for SIGTERM.
        return "0 when everything asked for was done; 1 when something failed (in a batch, when any file failed); "
               "2 for a mistake in the command line; 129, 130 or 143 when interrupted by SIGHUP, Ctrl-C (SIGINT) or "
               "SIGTERM, in which case nothing half-written is left behind.";
    }

    std::string overviewHelp()
    {
        std::string text = "usage: vo3 COMMAND [ARGUMENTS]\n\n";
        text += wrap ("vo3 uses the " VO3_PRODUCT_NAME " pedal without a DAW: it loads the plug-in through its VST3 entry "
                      "points, as a host does.", 0);
        text += "\ncommands:\n";

        // Pads the name to a column of ten: "response" has 8 characters and gets 2 spaces. A
        // command's name must stay shorter than that, because the subtraction is unsigned and a
        // longer name would ask for a huge string.
        for (const auto& command : commands())
            text += "  " + command.name + std::string (10 - command.name.size(), ' ') + command.summary + "\n";

        text += "\nsettings:\n" + wrap (settingsText(), 2);
        text += "\nexit status:\n" + wrap (exitStatusText(), 2);
        text += "\n'vo3 help COMMAND' or 'vo3 COMMAND --help' tells more; 'man vo3' tells all.\n"
                "vo3 --version shows the version.\n";
        return text;
    }

    std::string commandHelp (const CommandSpec& command)
    {
        std::string text;

        // Both prefixes are 11 characters wide, so further forms of the command line up under the
        // first.
        for (const auto& synopsis : lines (command.synopsis))
            text += (text.empty() ? "usage: vo3 " : "       vo3 ") + synopsis + "\n";

        text += "\n";

        // wrap() ends the paragraph's last line, and the extra newline puts a blank line after it.
        for (const auto& paragraph : paragraphs (command.description))
            text += wrap (paragraph, 0) + "\n";

        if (command.takesSettings)
            text += "settings:\n" + wrap (settingsText(), 2) + "\n";

        text += "options:\n";

        for (const auto& option : command.options)
        {
            // Flags and examples are printed unwrapped, so that they stay whole; the option's
            // explanation is wrapped, four columns further in than its flags.
            text += "  " + flagsOf (option) + "\n";
            text += wrap (option.help, 6);
        }

        if (! command.examples.empty())
        {
            text += "\nexamples:\n";

            for (const auto& example : command.examples)
                text += "  " + example + "\n";
        }

        return text;
    }

    // Walks the same table as the help, but leaves line filling to roff. Requests such as .SH must
    // start a line, so each piece of text ends with a newline before the next one. Text from the
    // table goes through roff(); literals written straight into the page carry their escapes
    // already.
    std::string manPage()
    {
        // The empty third argument is the date, so the page does not depend on the day it is made.
        // VO3_VERSION is placed inside the quotes as it is, and so must hold no quote mark.
        std::string page = ".TH VO3 1 \"\" \"vo3 " VO3_VERSION "\" \"User Commands\"\n";
        page += ".SH NAME\nvo3 \\- use the VO\\-3 EQ pedal plug\\-in from the command line\n";
        page += ".SH SYNOPSIS\n";

        // Without .br after each form, roff would fill them all into one paragraph.
        for (const auto& command : commands())
            for (const auto& synopsis : lines (command.synopsis))
                page += ".B vo3\n" + roff (synopsis) + "\n.br\n";

        page += ".B vo3\n\\-\\-version | \\-\\-help\n";
        page += ".SH DESCRIPTION\n" + roff ("vo3 uses the " VO3_PRODUCT_NAME " pedal, a seven-band graphic equaliser by " VO3_COMPANY_NAME ", "
                                            "without a DAW: it loads the plug-in through its VST3 entry points, as a host does, "
                                            "and renders audio files through it, measures its response, draws its window and "
                                            "handles its presets.") + "\n";

        for (const auto& command : commands())
        {
            // The help command's heading is plain "HELP"; the others read like "COMMAND: render".
            page += ".SH " + roff (command.action == Action::help ? "HELP" : "COMMAND: " + command.name) + "\n";

            for (const auto& paragraph : paragraphs (command.description))
                page += ".PP\n" + roff (paragraph) + "\n";

            // .TP takes the next line as the tag and what follows as its indented body, so the
            // flags must stay on one line and come before the help text.
            for (const auto& option : command.options)
                page += ".TP\n.B " + roff (flagsOf (option)) + "\n" + roff (option.help) + "\n";

            // .nf turns filling off so that the example keeps its own line, and .fi must turn it
            // on again or the text after it would stay unfilled.
            for (const auto& example : command.examples)
                page += ".PP\n.nf\n" + roff (example) + "\n.fi\n";
        }

        page += ".SH SETTINGS\n" + roff (settingsText()) + "\n";
        // The lowest band's name is read from the band table, so this sentence follows a change
        // there.
        page += ".SH FACTORY PRESETS\n" + roff (std::string ("--preset takes these by name; bypass is off in each. The values are in dB, "
                                                              "the seven bands from ") + vo3::bands.front().name + " up, then the level.") + "\n";

        for (const auto& preset : vo3::factoryPresets)
        {
            // A fresh stream for each preset starts empty. The format is that of
            // factoryPresetList(), but the values are separated by one space instead of being set
            // in columns, since roff fills the line.
            std::ostringstream values;
            values << std::showpos << std::fixed << std::setprecision (2);

            for (int k = 0; k < numSettings; ++k)
                values << preset.parameterValue (k) << " ";

            // The full stop after the purpose is added here, so the presets' own texts should end
            // without one. The values pass through roff() too, which turns the dash of a negative
            // one into a real minus sign.
            page += ".TP\n.B " + roff (preset.name) + "\n" + roff (preset.purpose) + ".\n.br\n" + roff (values.str()) + "\n";
        }

        page += ".SH EXIT STATUS\n" + roff (exitStatusText()) + "\n";
        page += ".SH SEE ALSO\n" + roff ("The " VO3_PRODUCT_NAME " plug-in itself: VST3 in /usr/lib/vst3 or ~/.vst3, LV2 in /usr/lib/lv2 "
                                         "or ~/.lv2, and the standalone pedal vo3-pedal.") + "\n";
        return page;
    }
}
