-- The video libraries are mapped only once a video opens: the maps of the process are read
-- before the window exists and after the example's clip has opened in its panel.
local function videoLibrariesMapped()
  local maps = io.open("/proc/self/maps", "r")
  local text = maps:read("*a")
  maps:close()
  return text:find("libavcodec", 1, true) ~= nil
end

local before = videoLibrariesMapped()
dofile("video.lua")
dofile("results.lua")

local examplePerframe = perframe

function perframe()
  examplePerframe()
  if engine.frame == 3 then
    endWithResults("mapped.txt", {tostring(before) .. " " .. tostring(videoLibrariesMapped())})
  end
end
