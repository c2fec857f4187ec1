-- 5,000 unthrottled frames in a small window. Each frame deletes what the one before made
-- and makes anew one of every kind a script can delete: a mesh with its material and
-- texture, an instance of it, a panel and a particle emitter with their pictures, a light,
-- a null and a blank image. Every 500 frames the Level is saved and loaded into a Level of
-- its own, which is then deleted. A text panel without a font is drawn all along. soak.txt
-- gets the resident memory and the time at frames 500 and 5,000, and the number of lines
-- of every log.
engine.window.size.x = 64
engine.window.size.y = 64
dofile("results.lua")

local logs = {"main", "renderer", "audio", "text", "script", "video"}
local lastFrame = 5000
local notes = {}

local function residentKilobytes()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmRSS:%s*(%d+)")
    if kb then return tonumber(kb) end
  end
end

local function note(frame)
  collectgarbage("collect")
  local parts = {"frame", frame, "rss", residentKilobytes(), "seconds", string.format("%.3f", socket.gettime())}
  for _, name in ipairs(logs) do
    local count = 0
    for _ in io.lines("logs/" .. name .. ".log") do count = count + 1 end
    parts[#parts + 1] = name
    parts[#parts + 1] = count
  end
  notes[#notes + 1] = table.concat(parts, " ")
end

local corners = {
  {pos = {x = -1, y = -1, z = 0}, normal = {x = 0, y = 0, z = 1}, uv = {x = 0, y = 0}},
  {pos = {x = 1, y = -1, z = 0}, normal = {x = 0, y = 0, z = 1}, uv = {x = 1, y = 0}},
  {pos = {x = 0, y = 1, z = 0}, normal = {x = 0, y = 0, z = 1}, uv = {x = 0.5, y = 1}},
}

local function make()
  material.add("paint")
  mat.paint:addTexture("diffuse", "pic.bmp")
  level.add("shape", "mesh")
  obj.shape:addPolygon(corners)
  obj.shape:material("paint")
  obj.shape.pos.z = -5
  level.add("copy", "instance")
  obj.copy:link("shape")
  level.add("badge", "panel")
  obj.badge:load("pic.bmp")
  level.add("rain", "particle")
  obj.rain:load("pic.bmp")
  obj.rain.number = 20
  obj.rain.type = "sprite"
  level.add("lamp", "pointlight")
  level.add("holder", "null")
  -- 16 KiB: an image's cost grows with its pixels (a 256 x 256 one was most of a frame's
  -- time in the sanitizer build), and one left behind every frame still adds 70 MiB.
  texture.add("blank", 64, 64, 4)
end

local function delete()
  level.delete("shape")
  level.delete("copy")
  material.delete("paint")
  texture.delete("pic")
  level.delete("badge")
  level.delete("rain")
  level.delete("lamp")
  level.delete("holder")
  texture.delete("blank")
end

local function saveAndLoad()
  level.save("soak.qzl", true)
  levelManager.new()
  level.name = "loaded"
  level.load("soak.qzl")
  levelManager.show("soak")
  levelManager.delete("loaded")
end

function main()
  camera.freeze = true
  level.name = "soak"
  texture.add("pic", 16, 16, 3)
  image.pic:setValue(3, 3, 1, 0, 0)
  image.pic:save("pic.bmp")
  texture.delete("pic")
  level.add("caption", "textpanel")
  make()
end

function perframe()
  time = 1
  fps = 60
  local frame = engine.frame
  delete()
  make()
  if frame % 500 == 0 then saveAndLoad() end
  if frame == 500 or frame == lastFrame then note(frame) end
  if frame == lastFrame then
    endWithResults("soak.txt", notes)
  end
end
