-- Without a device a WAV file still loads and plays on the simulated clock.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

local sound
local states

function main()
  local f = io.open("click.wav", "wb")
  -- 8-bit mono at 8000 Hz: 8000 bytes per second, 4000 bytes of data.
  f:write("RIFF", string.char(0xC4, 0x0F, 0, 0), "WAVE",
          "fmt ", string.char(16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0),
          "data", string.char(0xA0, 0x0F, 0, 0), string.rep(string.char(128), 4000))
  f:close()
  sound = audio.load("click.wav")
  sound:loop(false)
  sound:play()
  states = {sound:state()}
end

function perframe()
  local state = sound:state()
  if states[#states] ~= state then states[#states + 1] = state end
  if state == "" or engine.frame > 100000 then
    endWithResults("states.txt", {table.concat(states, ",")})
  end
end
