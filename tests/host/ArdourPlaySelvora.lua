-- Run by ardour7-lua: creates a session on Ardour's dummy audio backend,
-- adds a MIDI track with the Selvora VST 2 instrument, plays one note into
-- the track's input and prints the audio peak level before, during and
-- after the note, one "peak <phase> <dB>" line each.
--
--   ardour7-lua ArdourPlaySelvora.lua <new session folder>

local folder = arg[1]
assert (folder, "usage: ArdourPlaySelvora.lua <new session folder>")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (folder, "selvora", 48000), "cannot create a session")

local instrument = ARDOUR.LuaAPI.new_plugin_info ("Selvora", ARDOUR.PluginType.LXVST)
assert (not instrument:isnil (), "Ardour does not know the Selvora VST 2 plug-in")

local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                       true, instrument, nil, nil, 1, "instrument",
                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
print ("instrument " .. track:nth_plugin (0):display_name ())

local midiTrack = track:to_track ():to_midi_track ()
local parser = ARDOUR.RawMidiParser ()

local function send (bytes)
  for _, byte in ipairs (bytes) do
    if parser:process_byte (byte) then
      midiTrack:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
    end
  end
end

-- The track's meter lists the MIDI channel first, then the two audio channels.
local function peakOver (seconds)
  local peak = -math.huge
  for _ = 1, seconds * 100 do
    ARDOUR.LuaAPI.usleep (10000)
    for channel = 1, 2 do
      peak = math.max (peak, track:peak_meter ():meter_level (channel, ARDOUR.MeterType.MeterPeak))
    end
  end
  return peak
end

print ("peak before " .. peakOver (0.5))
send ({ 0x90, 60, 100 })
print ("peak during " .. peakOver (1.0))
send ({ 0x80, 60, 0 })
print ("peak after " .. peakOver (1.5))

close_session ()
