-- Native functions met by a raising finalizer at each of their allocations in turn: the
-- argument read, every push of a result, the Lua calls of a removal. Each call must leave
-- nothing behind (no leak at exit) and give either its whole result or none.

dofile("sound_file.lua")  -- writeSound(path)

-- Names longer than any text kept inside a string object, so that a copy lost to a
-- raise shows as a leak.
local soundFile = "a_short_sound_with_a_long_file_name.wav"
local meshName = "a_mesh_with_a_long_name"
local materialName = "a_material_with_a_long_name"
local panelName = "a_text_panel_with_a_long_name"
local thumbsName = "thumbnails_with_a_long_name"
local videoName = "a_video_panel_with_a_long_name"
local imageName = "an_image_with_a_long_name"
local thumbFile = "a_thumbnail_file_with_a_long_name.bmp"

local sound
local calls = {}

local function setUp()
  writeSound(soundFile)
  sound = audio.load(soundFile)
  texture.add(imageName, 4, 4, 3)
  level.add(materialName, "material")
  level.add(meshName, "mesh")
  local mesh = obj[meshName]
  mesh:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}},
                   {pos = {x = 0, y = 1, z = 0}}})
  mesh:material(materialName)
  level.add(panelName, "textpanel")
  obj[panelName]:text(string.rep("a text longer than a short string ", 4))
  level.add(thumbsName, "thumbnails")
  obj[thumbsName]:add(thumbFile)
  level.add(videoName, "videopanel")
  local vector = {x = 1, y = 2, z = 3}
  -- Each entry: a name for the report, the call, a test of a whole result, and what
  -- makes the call's object before each call, when it needs one.
  local function isTable(v) return type(v) == "table" end
  local function isText(v) return type(v) == "string" end
  calls = {
    {"mesh:getVertex", function() return mesh:getVertex(1) end,
     function(v) return isTable(v) and isTable(v.pos) and v.pos.x == 0 end},
    {"mesh:material", function() return mesh:material() end,
     function(v) return v == materialName end},
    {"sound:pos", function() return sound:pos() end, function(v) return isTable(v) and v.z ~= nil end},
    {"sound:state", function() return sound:state() end, isText},
    {"physics.trace", function() return physics.trace(vector, vector, vector) end,
     function(v) return isTable(v) and v.z ~= nil end},
    {"image:getValue", function() return image[imageName]:getValue(1, 1) end,
     function(v) return isTable(v) and v.a ~= nil end},
    {"hardware.validateScreenMode", function() return hardware.validateScreenMode(640, 480, 32) end,
     function(v) return isTable(v) and v.bitDepth ~= nil end},
    {"textpanel:text", function() return obj[panelName]:text() end,
     isText},
    {"thumbnails:thumbPos", function() return obj[thumbsName]:thumbPos(thumbFile) end,
     function(v) return isTable(v) and v.y ~= nil end},
    {"thumbnails:getVisibleSet", function() return obj[thumbsName]:getVisibleSet() end, isTable},
    {"videopanel:shaderParameter", function() return obj[videoName]:shaderParameter(1) end,
     function(v) return isTable(v) and v.w ~= nil end},
    {"levelManager.list", function() return levelManager.list() end, isTable},
    {"level.delete", function() level.delete("an_object_to_delete_again") return true end,
     function(v) return v end, function() level.add("an_object_to_delete_again", "mesh") end},
    {"texture.delete", function() texture.delete("an_image_to_delete_again") return true end,
     function(v) return v end, function() texture.add("an_image_to_delete_again", 2, 2, 3) end},
    {"material.delete", function() material.delete("a_material_to_delete_again") return true end,
     function(v) return v end, function() level.add("a_material_to_delete_again", "material") end},
  }
end

-- Finalizers that count the collection steps of a call and raise at the chosen one.
dofile("finalizer_steps.lua")
dofile("results.lua")
local steps = finalizerSteps
local function raise() error("finalizer raised") end

-- How far into a call the raise moves: far enough to pass the argument read and every
-- push of each result here.
local lastStep = 24

function main()
  setUp()
  collectgarbage("setpause", 0)
end

local ran = false

function perframe()
  -- A raise outside the protected calls would end this frame's run and start it again.
  if ran then os.exit(1) end
  ran = true
  local counts = {}
  for i, entry in ipairs(calls) do
    local call, whole, prepare = entry[2], entry[3], entry[4]
    local count = {results = 0, interrupted = 0, odd = 0}
    counts[i] = count
    for step = 1, lastStep do
      if prepare then prepare() end
      steps.arm(step, raise)
      local ok, value = pcall(call)
      steps.disarm()
      if ok and value ~= nil then
        count.results = count.results + 1
        if not whole(value) then count.odd = count.odd + 1 end
      else
        count.interrupted = count.interrupted + 1
      end
    end
  end
  collectgarbage("setpause", 200)
  collectgarbage("setstepmul", 200)
  collectgarbage("restart")
  local lines = {}
  for i, entry in ipairs(calls) do
    local count = counts[i]
    lines[i] = string.format("%s results %d interrupted %d odd %d", entry[1], count.results,
                             count.interrupted, count.odd)
  end
  endWithResults("result.txt", lines)
end
