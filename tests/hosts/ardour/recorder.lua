-- SPDX-License-Identifier: GPL-3.0-or-later

-- Keeps what passes through it at each of the timeline's first 48000 samples
-- while the transport rolls, in its shared memory, for the session's script
-- to read back: the track's own audio, as its processors made it. Installed
-- in the test's own Ardour configuration.

ardour {
	["type"]    = "dsp",
	name        = "VO3 Test Recorder",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "VO-3 EQ tests",
	description = [[Keeps the audio passing through at each of the timeline's first 48000 samples.]]
}

local length = 48000

function dsp_ioconfig ()
	return { { audio_in = 1, audio_out = 1 } }
end

function dsp_configure (ins, outs)
	self:shmem ():allocate (length)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local input = ins[1]:array ()
	local output = outs[1]:array ()
	local kept = self:shmem ():to_float (0):array ()
	local position = Session:transport_sample ()
	local rolling = Session:transport_rolling ()

	for i = 1, n_samples do
		local at = position + i - 1

		if rolling and at < length then
			kept[at + 1] = input[i]
		end

		output[i] = input[i]
	end
end
