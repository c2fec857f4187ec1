-- An Ogg file that another program rewrites, cuts and writes over (the check's writer) while
-- the script loads and plays it many times: each load loads or fails with its reason, in
-- bounded time; once the file is whole again it loads and plays.
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

local loads = 400
local loaded, failed = 0, 0
local sounds = {}
local final

local function exists(name)
  local f = io.open(name)
  if f then f:close() end
  return f ~= nil
end

function main()
  for i = 1, loads do
    local s = audio.load("music.ogg")
    if s then
      loaded = loaded + 1
      -- A few play while the file changes under them.
      if #sounds < 8 then
        s:play()
        sounds[#sounds + 1] = s
      end
    else
      failed = failed + 1
    end
  end
  writeResults("loads_done", {loaded, failed})
end

function perframe()
  if not final then
    if exists("whole") then
      final = audio.load("music.ogg")
      if not final then endWithResults("results.txt", {"loads " .. loaded, "failed " .. failed, "whole failed"}) end
      final:play()
      final.start = engine.frame
    end
    return
  end
  if engine.frame > final.start + 10 then
    local states = {}
    for _, s in ipairs(sounds) do states[#states + 1] = s:state() end
    endWithResults("results.txt", {"loads " .. loaded, "failed " .. failed,
      string.format("whole %s %.1f", final:state(), final:length()), "states " .. table.concat(states, ",")})
  end
end
