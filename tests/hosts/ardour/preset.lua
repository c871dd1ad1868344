-- SPDX-License-Identifier: GPL-3.0-or-later

-- The VO-3 EQ loaded on a track with one of its presets, by name, as
-- Ardour's plug-in selector does, between the test programme and the test
-- recorder; the transport rolled over the first second and the recorder's
-- samples printed, exactly (hexadecimal floats). Prints the values too, as
-- Ardour's controls show them once the preset is loaded.
--
-- VO3_FORMAT is LV2 (the mono plug-in on a mono track, the stereo one on a
-- stereo track) or VST3; VO3_CHANNELS the track's channels, 1 or 2.
--
-- The session is not exported: Ardour 7.3's export, run headless, ends the
-- program with a corrupted heap in one run of three or four, whichever
-- plug-ins the track holds (its own alone too). The recorder keeps the same
-- audio the export would have written (the first channel's).

AudioEngine:set_backend ("None (Dummy)", "", "")
local folder = os.getenv ("VO3_SESSION_DIR")

local session = create_session (folder, "vo3", 48000)
assert (session, "no session")
local channels = tonumber (os.getenv ("VO3_CHANNELS"))
local track = session:new_audio_track (channels, channels, nil, 1, "pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

local programme = ARDOUR.LuaAPI.new_luaproc (session, "VO3 Test Programme")
assert (not programme:isnil (), "no test programme")
track:add_processor_by_index (programme, 0, nil, true)

local pedal

if os.getenv ("VO3_FORMAT") == "VST3" then
    pedal = ARDOUR.LuaAPI.new_plugin (session, "VO-3 EQ", ARDOUR.PluginType.VST3, os.getenv ("VO3_PRESET"))
else
    local uri = os.getenv ("VO3_LV2_URI") .. (channels == 1 and "#mono" or "")
    pedal = ARDOUR.LuaAPI.new_plugin (session, uri, ARDOUR.PluginType.LV2, os.getenv ("VO3_PRESET"))
end

assert (not pedal:isnil (), "no VO-3 EQ")
track:add_processor_by_index (pedal, 1, nil, true)

-- As Ardour's controls show them the moment the preset is picked.
for index = 0, 9 do
    print ("VALUE", index, ARDOUR.LuaAPI.get_processor_param (pedal, index))
end

local recorder = ARDOUR.LuaAPI.new_luaproc (session, "VO3 Test Recorder")
assert (not recorder:isnil (), "no test recorder")
track:add_processor_by_index (recorder, 2, nil, true)

-- Waits for the engine to run so many samples, however long that takes on a busy machine.
local function runAudio (samples)
    local target = session:engine ():processed_samples () + samples

    while session:engine ():processed_samples () < target do
        ARDOUR.LuaAPI.usleep (20000)
    end
end

-- The pedal glides to the preset from its defaults, on silence: a second of audio settles it.
runAudio (48000)

session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

while session:transport_sample () < 48000 + 4800 do
    ARDOUR.LuaAPI.usleep (20000)
end

session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)

while session:transport_rolling () do
    ARDOUR.LuaAPI.usleep (20000)
end

local kept = recorder:to_insert ():plugin (0):to_luaproc ():shmem ():to_float (0):array ()

for i = 1, 48000 do
    print ("SAMPLE", string.format ("%a", kept[i]))
end

close_session ()
quit ()
