// SPDX-License-Identifier: GPL-3.0-or-later

/*  The recipes of docs/hosts.md for the LV2 plug-in in Debian's media tools, run as
    written on a 16-bit stereo WAV of an 800 Hz sine: each must give the
    800 Hz band's +15 dB and the level's -3 dB. Beside each, the trap the
    page warns of, shown to be one: without it the recipe does not work.
*/

#include "hosts/LinuxHosts.h"
#include "helpers/ToolTestSupport.h"
#include "helpers/Signals.h"

using namespace toolTests;
using namespace linuxHosts;

namespace
{
    constexpr double rate = 48000.0;

    /** A folder holding in.wav, where the recipes run. */
    struct Recipe
    {
        Workspace files;

        Recipe()
        {
            std::vector<float> stereo;

            for (const auto sample : signals::sine (800.0, rate, 2 * (size_t) rate, 0.2))
                stereo.insert (stereo.end(), { sample, sample });

            writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, (int) rate, 2, {}, stereo);
        }

        CommandResult run (const std::string& command) { return runCommand (command, files.folder); }

        /** The gain at 800 Hz in out.wav over in.wav, in dB, over its second second (the glide long settled). */
        double gainDb()
        {
            const auto in = readAudio (files["in.wav"]), out = readAudio (files["out.wav"]);

            if (out.frames < 2 * (int64_t) rate || out.channels != 2)
                return NAN;

            auto amplitude = [] (const Audio& audio)
            {
                std::vector<float> left;

                for (int64_t frame = (int64_t) rate; frame < 2 * (int64_t) rate; ++frame)
                    left.push_back (audio.sample (frame, 0));

                return signals::amplitudeAt (left.data(), left.size(), 800.0, rate);
            };

            return signals::decibels (amplitude (out) / amplitude (in));
        }
    };
}

//==============================================================================
TEST (HostRecipes, FfmpegWithTheUrisColonEscaped)
{
    Recipe recipe;
    const auto done = recipe.run (R"(ffmpeg -i in.wav -af "lv2=p=https\\\\://dezovodvovuda.com/plugins/vo3-eq:c=band800=15|level=-3" out.wav)");
    ASSERT_EQ (done.status, 0) << done.output;
    EXPECT_NEAR (recipe.gainDb(), 12.0, 0.05);

    // The trap: ffmpeg splits its filter's options at a colon, the URI's too.
    Recipe unescaped;
    const auto failed = unescaped.run (R"(ffmpeg -i in.wav -af "lv2=p=https://dezovodvovuda.com/plugins/vo3-eq:c=band800=15|level=-3" out.wav)");
    EXPECT_NE (failed.status, 0);
    EXPECT_NE (failed.output.find ("Invalid plugin URI"), std::string::npos) << failed.output;
}

TEST (HostRecipes, FfmpegWithEnabledZeroGivesTheInputFromItsFirstSample)
{
    // ffmpeg sets the ports only after activating the plug-in: bypassed from
    // the start, the stream must still be dry from its first sample, not fade
    // out of the equalised signal.
    Recipe recipe;
    const auto done = recipe.run (R"(ffmpeg -i in.wav -af "lv2=p=https\\\\://dezovodvovuda.com/plugins/vo3-eq:c=band800=15|enabled=0" out.wav)");
    ASSERT_EQ (done.status, 0) << done.output;

    const auto in = readAudio (recipe.files["in.wav"]), out = readAudio (recipe.files["out.wav"]);
    ASSERT_EQ (out.floats.size(), in.floats.size());
    EXPECT_TRUE (out.floats == in.floats) << "first difference at sample "
                                          << std::mismatch (out.floats.begin(), out.floats.end(), in.floats.begin()).first - out.floats.begin();
}

TEST (HostRecipes, GStreamerWithEnabledTrue)
{
    Recipe recipe;
    const auto done = recipe.run ("gst-launch-1.0 filesrc location=in.wav ! wavparse ! audioconvert ! "
                                  "dezovodvovuda-com-plugins-vo3-eq band800=15 level=-3 enabled=true ! "
                                  "audioconvert ! wavenc ! filesink location=out.wav");
    ASSERT_EQ (done.status, 0) << done.output;
    EXPECT_NEAR (recipe.gainDb(), 12.0, 0.05);

    // The trap: GStreamer gives every toggle false by default, the host's bypass included.
    Recipe withoutEnabled;
    const auto dry = withoutEnabled.run ("gst-launch-1.0 filesrc location=in.wav ! wavparse ! audioconvert ! "
                                         "dezovodvovuda-com-plugins-vo3-eq band800=15 level=-3 ! "
                                         "audioconvert ! wavenc ! filesink location=out.wav");
    ASSERT_EQ (dry.status, 0) << dry.output;
    EXPECT_NEAR (withoutEnabled.gainDb(), 0.0, 0.05);
}

TEST (HostRecipes, EcasoundWithEveryPortValueInOrderEnabledLast)
{
    Recipe recipe;
    const auto done = recipe.run ("ecasound -i in.wav -o out.wav -elv2:https://dezovodvovuda.com/plugins/vo3-eq,0,0,0,15,0,0,0,-3,0,1");
    ASSERT_EQ (done.status, 0) << done.output;
    EXPECT_NEAR (recipe.gainDb(), 12.0, 0.05);

    // The trap: a value left out is 0, and the last port is the host's bypass.
    Recipe withoutEnabled;
    const auto dry = withoutEnabled.run ("ecasound -i in.wav -o out.wav -elv2:https://dezovodvovuda.com/plugins/vo3-eq,0,0,0,15,0,0,0,-3");
    ASSERT_EQ (dry.status, 0) << dry.output;
    EXPECT_NEAR (withoutEnabled.gainDb(), 0.0, 0.05);
}
