-- SPDX-License-Identifier: GPL-3.0-or-later

-- The VO-3 EQ Mono LV2 loaded on a track with one of its presets, by name, as
-- Ardour's plug-in selector does, after the test programme; the session then
-- exported, two seconds of it, as 32-bit float WAV. Prints the values.

AudioEngine:set_backend ("None (Dummy)", "", "")
local folder = os.getenv ("VO3_SESSION_DIR")

local session = create_session (folder, "vo3", 48000)
assert (session, "no session")
local track = session:new_audio_track (1, 1, nil, 1, "pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

local programme = ARDOUR.LuaAPI.new_luaproc (session, "VO3 Test Programme")
assert (not programme:isnil (), "no test programme")
track:add_processor_by_index (programme, 0, nil, true)

local pedal = ARDOUR.LuaAPI.new_plugin (session, os.getenv ("VO3_LV2_URI") .. "#mono", ARDOUR.PluginType.LV2, os.getenv ("VO3_PRESET"))
assert (not pedal:isnil (), "no VO-3 EQ Mono")
track:add_processor_by_index (pedal, 1, nil, true)

for index = 0, 9 do
    print ("VALUE", index, ARDOUR.LuaAPI.get_processor_param (pedal, index))
end

-- The pedal glides to the preset from its defaults, on silence: a second of
-- audio run (however long the engine takes on a busy machine) settles it.
local settled = session:engine ():processed_samples () + 48000

while session:engine ():processed_samples () < settled do
    ARDOUR.LuaAPI.usleep (20000)
end

local export = session:simple_export ()
export:set_folder (folder)
export:set_name ("exported")
export:set_range (0, 96000)
assert (export:set_preset ("6b0e3c1e-5d6a-4f43-9c1c-7a0e8f3d2b11"), "no float WAV export preset")
assert (export:check_outputs (), "nothing to export")
assert (export:run_export (), "the export failed")
print ("EXPORTED", folder .. "/exported.wav")

close_session ()
quit ()
