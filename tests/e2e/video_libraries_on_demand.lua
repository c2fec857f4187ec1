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

local examplePerframe = perframe

function perframe()
  examplePerframe()
  if engine.frame == 3 then
    local out = io.open("mapped.txt", "w")
    out:write(tostring(before), " ", tostring(videoLibrariesMapped()))
    out:close()
    os.exit()
  end
end
