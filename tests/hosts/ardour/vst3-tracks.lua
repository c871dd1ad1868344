-- SPDX-License-Identifier: GPL-3.0-or-later

-- The VO-3 EQ VST3 on a mono and on a stereo track of a headless Ardour
-- session, strict I/O as new tracks have it: an 800 Hz tone from Ardour's
-- SinGen through the pedal with its 800 Hz band at +15 dB, and beside each a
-- track with the tone alone. Prints each track's peak level.

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("VO3_SESSION_DIR"), "vo3", 48000)
assert (session, "no session")

local function addTrack (channels, name, withPedal)
    local track = session:new_audio_track (channels, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    track:set_strict_io (true)

    local tone = ARDOUR.LuaAPI.new_luaproc (session, "SinGen")
    assert (not tone:isnil (), "no SinGen")
    ARDOUR.LuaAPI.set_processor_param (tone, 0, 800)
    ARDOUR.LuaAPI.set_processor_param (tone, 1, -30)
    track:add_processor_by_index (tone, 0, nil, true)

    if withPedal then
        local pedal = ARDOUR.LuaAPI.new_plugin (session, "VO-3 EQ", ARDOUR.PluginType.VST3, "")
        assert (not pedal:isnil (), "no VO-3 EQ")
        track:add_processor_by_index (pedal, 1, nil, true)
        ARDOUR.LuaAPI.set_processor_param (pedal, 3, 1.0)   -- 800 Hz, normalised: +15 dB
    end

    return track
end

local tracks = { addTrack (1, "mono-tone", false), addTrack (1, "mono-pedal", true),
                 addTrack (2, "stereo-tone", false), addTrack (2, "stereo-pedal", true) }
sleep (2)

for _, track in ipairs (tracks) do
    print ("LEVEL", track:name (), track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak))
end

close_session ()
quit ()
