-- Every WAV encoding, and an Ogg Vorbis stream, on the machine's default sound device, or without
-- one where it has none: each plays, its offset moving on and its length given, or is refused.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("wav_encodings.lua")
playEncodings("results.txt")
