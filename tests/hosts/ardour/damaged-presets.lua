-- SPDX-License-Identifier: GPL-3.0-or-later

-- The VO-3 EQ VST3 on a stereo track of its own for each preset named in
-- VO3_PRESETS (separated by "|"), each picked by name as Ardour's preset menu
-- picks it: presets the tests damaged. Prints each pedal's values ("VALUE
-- track index value", tracks from 1), saves the session and says so.

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (os.getenv ("VO3_SESSION_DIR"), "vo3", 48000)
assert (session, "no session")

local pedals = {}

for name in string.gmatch (os.getenv ("VO3_PRESETS"), "[^|]+") do
    local track = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    local pedal = ARDOUR.LuaAPI.new_plugin (session, "VO-3 EQ", ARDOUR.PluginType.VST3, name)
    assert (not pedal:isnil (), "no VO-3 EQ")
    track:add_processor_by_index (pedal, 0, nil, true)
    pedals[#pedals + 1] = pedal
end

for track, pedal in ipairs (pedals) do
    for index = 0, 9 do
        print ("VALUE", track, index, ARDOUR.LuaAPI.get_processor_param (pedal, index))
    end
end

assert (session:save_state ("", false, false, false, false, false) == 0, "the session did not save")
print ("SAVED")

close_session ()
quit ()
