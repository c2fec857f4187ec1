-- Every WAV encoding, and an Ogg Vorbis stream, on OpenAL's wave-file backend, a device that
-- opens as a sound card does and mixes into a file of the run's folder: each plays, its offset
-- moving on and its length given, or is refused.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("wav_encodings.lua")
playEncodings("results.txt")
