-- SPDX-License-Identifier: GPL-3.0-or-later

-- A fixed programme for the sessions to play: while the transport rolls,
-- sample n of the timeline is a hash of n, uniform in [-0.25, 0.25), exact in
-- single precision, so that the tests make the very same samples; silence
-- while it stands. Installed in the test's own Ardour configuration.

ardour {
	["type"]    = "dsp",
	name        = "VO3 Test Programme",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "VO-3 EQ tests",
	description = [[Sample n of the timeline is a hash of n while the transport rolls; silence otherwise.]]
}

function dsp_ioconfig ()
	return { { audio_in = 1, audio_out = 1 } }
end

function dsp_run (ins, outs, n_samples)
	local samples = outs[1]:array ()
	local rolling = Session:transport_rolling ()
	local position = Session:transport_sample ()

	for i = 1, n_samples do
		if rolling then
			local hash = ((position + i - 1) * 2654435761) % 4294967296
			samples[i] = (hash / 4294967296 - 0.5) * 0.5
		else
			samples[i] = 0
		end
	end
end
