-- SPDX-License-Identifier: GPL-3.0-or-later

-- A session with the VO-3 EQ VST3 on a stereo track, "pedal". VO3_STEP=save
-- makes it, with the pedal's parameters set to VO3_VALUES (in Ardour's
-- normalised form, in host order, separated by spaces), and saves it; VO3_STEP=reopen
-- opens it again (its saved plug-in state perhaps damaged by the test in
-- between), prints the pedal's values once the engine has run ("VALUE index
-- value"), saves it again and says so.

AudioEngine:set_backend ("None (Dummy)", "", "")
local folder = os.getenv ("VO3_SESSION_DIR")
local session

-- Waits for the engine to run so many samples, however long that takes on a busy machine.
local function runAudio (samples)
    local target = session:engine ():processed_samples () + samples

    while session:engine ():processed_samples () < target do
        ARDOUR.LuaAPI.usleep (20000)
    end
end

if os.getenv ("VO3_STEP") == "save" then
    session = create_session (folder, "vo3", 48000)
    assert (session, "no session")
    local track = session:new_audio_track (2, 2, nil, 1, "pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    local pedal = ARDOUR.LuaAPI.new_plugin (session, "VO-3 EQ", ARDOUR.PluginType.VST3, "")
    assert (not pedal:isnil (), "no VO-3 EQ")
    track:add_processor_by_index (pedal, 0, nil, true)

    local index = 0

    for value in string.gmatch (os.getenv ("VO3_VALUES"), "%S+") do
        ARDOUR.LuaAPI.set_processor_param (pedal, index, tonumber (value))
        index = index + 1
    end

    -- The values reach the plug-in with the engine's next cycles: saved after them.
    runAudio (4800)
else
    session = load_session (folder, "vo3")
    assert (session, "the session did not open")
    local pedal = session:route_by_name ("pedal"):nth_plugin (0)
    assert (not pedal:isnil (), "no VO-3 EQ in the session")

    runAudio (4800)

    for index = 0, 9 do
        print ("VALUE", index, ARDOUR.LuaAPI.get_processor_param (pedal, index))
    end
end

assert (session:save_state ("", false, false, false, false, false) == 0, "the session did not save")
print ("SAVED")

close_session ()
quit ()
