-- SPDX-License-Identifier: GPL-3.0-or-later

-- The VO-3 EQ Mono LV2 in a headless Ardour session: set through Ardour's own
-- controls, played, saved; the session reopened, its controls read back and
-- played again. Prints the levels and the values.

AudioEngine:set_backend ("None (Dummy)", "", "")
local folder = os.getenv ("VO3_SESSION_DIR")

local function printLevels (session, when)
    sleep (2)

    for track in session:get_tracks ():iter () do
        print ("LEVEL", when, track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak))
    end
end

local session = create_session (folder, "vo3", 48000)
assert (session, "no session")
local track = session:new_audio_track (1, 2, nil, 1, "pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:set_strict_io (true)

local tone = ARDOUR.LuaAPI.new_luaproc (session, "SinGen")
ARDOUR.LuaAPI.set_processor_param (tone, 0, 800)
ARDOUR.LuaAPI.set_processor_param (tone, 1, -30)
track:add_processor_by_index (tone, 0, nil, true)

local pedal = ARDOUR.LuaAPI.new_plugin (session, os.getenv ("VO3_LV2_URI") .. "#mono", ARDOUR.PluginType.LV2, "")
assert (not pedal:isnil (), "no VO-3 EQ Mono")
track:add_processor_by_index (pedal, 1, nil, true)
ARDOUR.LuaAPI.set_processor_param (pedal, 3, 15)     -- 800 Hz
ARDOUR.LuaAPI.set_processor_param (pedal, 0, 4.5)    -- 100 Hz
ARDOUR.LuaAPI.set_processor_param (pedal, 7, -3)     -- level

printLevels (session, "saved")
session:save_state ("", false, false, false, false, false)
close_session ()

session = load_session (folder, "vo3")
assert (session, "not reopened")

for track in session:get_tracks ():iter () do
    local reopened = track:nth_plugin (1)

    for index = 0, 9 do
        print ("VALUE", index, ARDOUR.LuaAPI.get_processor_param (reopened, index))
    end
end

printLevels (session, "reopened")
close_session ()
quit ()
