-- The player under `ulimit -n 64` (see the check): it starts, and each loader loads its file;
-- with every descriptor then taken by Lua's io, each fails saying "too many open files"; with
-- them given back, each loads again.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false

dofile("results.lua")
dofile("bmp_file.lua")
dofile("block_font.lua")

local results = {}

local function writeText(file, text)
  local f = assert(io.open(file, "wb"))
  f:write(text)
  f:close()
end

local loaders = {
  {"texture.load", function() return texture.load("red.bmp", "red") end},
  {"m:addTexture", function() mat.stone:addTexture("diffuse", "green.bmp") return true end},
  {"m:lightmap", function() obj.quad:lightmap("red.bmp") return true end},
  {"p:load", function() obj.panel:load("red.bmp") return true end},
  {"mouse.load", function() mouse.load("green.bmp") return true end},
  {"hair", function() obj.grass:loadWindMap("red.bmp") return true end},
  {"text.loadFont", function() text.loadFont("block", "block.qzf") return text.getSize("block", "A").x > 0 end},
  {"texture.loadLibrary", function() texture.loadLibrary("red.bmp") return true end},
  {"level.load", function() level.load("tri.qzl") return true end},
  {"level.load obj", function() level.load("tri.obj") return true end},
}

local function runAll(phase)
  for _, loader in ipairs(loaders) do
    local ok, result = pcall(loader[2])
    results[#results + 1] = phase .. " " .. loader[1] .. " " .. tostring(ok and result)
  end
end

function main()
  camera.freeze = true
  mouse.visible = false
  writeBmp("red.bmp", 2, 2, 255, 0, 0)
  writeBmp("green.bmp", 2, 2, 0, 255, 0)
  writeBlockFont("block.qzf", 8)
  writeText("tri.obj", "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
  level.add("stone", "material")
  level.add("quad", "mesh")
  obj.quad:addPolygon({{pos = {x = -1, y = -1, z = -4}}, {pos = {x = 1, y = -1, z = -4}}, {pos = {x = 0, y = 1, z = -4}}})
  level.add("panel", "panel")
  level.add("grass", "hair")
  level.save("tri.qzl", true)
  runAll("before")

  local held = {}
  while true do
    local f = io.open("red.bmp", "rb")
    if not f then break end
    held[#held + 1] = f
  end
  results[#results + 1] = "held " .. #held
  runAll("without")
  for _, f in ipairs(held) do f:close() end

  runAll("after")
  endWithResults("results.txt", results)
end
