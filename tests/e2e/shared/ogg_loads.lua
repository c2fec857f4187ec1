-- 1,000 loads of one Ogg file under a limit of 64 descriptors (the case's ulimit), a few of
-- them playing: every load loads, and the script can still open files after them.
--
--   dofile("ogg_loads.lua")   -- defines main() and perframe(); the case writes tone.ogg
engine.window.size.x = 160
engine.window.size.y = 120
dofile("results.lua")

local loaded = 0
local playing = {}

function main()
  for i = 1, 1000 do
    local s = audio.load("tone.ogg")
    if s then
      loaded = loaded + 1
      if i % 100 == 0 then
        s:play()
        playing[#playing + 1] = s
      end
    end
  end
end

function perframe()
  if engine.frame < 5 then return end
  local states = {}
  for _, s in ipairs(playing) do
    states[#states + 1] = s:state()
    s:stop()
  end
  -- Twenty files open at once: the loads left the descriptors to the script.
  local files, opened = {}, 0
  for i = 1, 20 do
    files[i] = io.open("open" .. i .. ".txt", "w")
    if files[i] then opened = opened + 1 end
  end
  for _, f in pairs(files) do f:close() end
  -- Without a descriptor left the results cannot be written: the run ends all the same.
  pcall(writeResults, "results.txt", {"loaded " .. loaded, "states " .. table.concat(states, ","), "opened " .. opened})
  os.exit()
end
