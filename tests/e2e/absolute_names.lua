-- Every function that takes a file name, given the absolute name of a file in game/ while the
-- player runs in run/, a folder beside it; the start file is named absolutely too. Each case
-- writes "<function> ok" into results.txt, or what went wrong; a call that reports its failure
-- only as a message leaves it in logs/script.log, which the check reads.
engine.window.size.x = 160
engine.window.size.y = 120
engine.widescreen.on = false

local where = assert(io.open("where.txt")):read("*l")  -- the case's folder, absolutely
local game = where .. "/game"
dofile(where .. "/results.lua")
dofile(where .. "/bmp_file.lua")
dofile(where .. "/sound_file.lua")
dofile(where .. "/avi_clip.lua")
dofile(where .. "/block_font.lua")

local function at(name) return game .. "/" .. name end

local function readAll(file)
  local f = io.open(file, "rb")
  if not f then return nil end
  local s = f:read("*a")
  f:close()
  return s
end

local function exists(file) return readAll(file) ~= nil end

local function writeText(file, text)
  local f = assert(io.open(file, "wb"))
  f:write(text)
  f:close()
end

-- A 2 x 2 uncompressed 24-bit TGA of one colour.
local function writeTga(file, r, g, b)
  writeText(file, string.char(0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0) ..
                  string.rep(string.char(b, g, r), 4))
end

-- A texture library of one entry, the picture `entry` under the name `name`.
local function writeLibrary(file, name, entry)
  local function u32(n)
    return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216))
  end
  local picture = readAll(entry)
  writeText(file, "QZT1" .. string.rep("\0", 256) .. u32(1) .. u32(#name) .. name .. "\0" .. u32(#picture) .. picture)
end

writeBmp(at("pics/red.bmp"), 2, 2, 255, 0, 0)
writeTga(at("pics/green.tga"), 0, 255, 0)
writeSound(at("sounds/beep.wav"))
writeAviClip(at("clips/clip.avi"), 16, 16, 4, 25)
writeBlockFont(at("fonts/block.qzf"), 8)
writeLibrary(at("pics/pack.qzt"), "packed.bmp", at("pics/red.bmp"))
writeText(at("scripts/more.lua"), "moreRan = true\n")
writeText(at("shapes/tri.obj"), "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")

local results = {}
local frameSaved = at("out/frame.bmp")

local cases = {
  {"os.fileExists", function() return os.fileExists(at("pics/red.bmp")) end},
  {"os.folderExists", function() return os.folderExists(at("pics")) end},
  {"os.mkdir", function() os.mkdir(at("made")) return os.folderExists(at("made")) and exists(at("made/../pics/red.bmp")) end},
  {"os.folderContents", function()
    for _, name in ipairs(os.folderContents(at("pics")) or {}) do
      if name == "red.bmp" then return true end
    end
    return false, "red.bmp not listed"
  end},
  {"dofile", function() dofile(at("scripts/more.lua")) return moreRan == true end},
  {"md5File", function() local d = md5File(at("pics/red.bmp")) return type(d) == "string" and #d == 32, tostring(d) end},
  {"fileSerialize", function()
    fileSerialize({a = 1, b = "two"}, at("out/saved.lua"), "serialized")
    serialized = nil
    dofile(at("out/saved.lua"))
    return serialized ~= nil and serialized.b == "two"
  end},
  {"texture.load bmp", function() return texture.load(at("pics/red.bmp"), "red") and image.red.size.x == 2 end},
  {"texture.load jpg", function() return texture.load(at("pics/blue.jpg"), "blue") and image.blue.size.x == 8 end},
  {"texture.load tga", function() return texture.load(at("pics/green.tga"), "green") and image.green.size.x == 2 end},
  {"texture.loadLibrary", function() texture.loadLibrary(at("pics/pack.qzt")) obj.panel:load("packed.bmp") return obj.panel.scale.x == 2 end},
  {"image save", function() image.red:save(at("out/red-copy.tga")) return exists(at("out/red-copy.tga")) end},
  {"imageTools.thumbnail", function()
    imageTools.thumbnail(at("pics/red.bmp"), at("out/thumb.bmp"), 16)
    return exists(at("out/thumb.bmp"))
  end},
  {"imageTools.bmpAToTga", function()
    imageTools.bmpAToTga(1, 0, 0, at("pics/red.bmp"), at("out/alpha.tga"))
    return exists(at("out/alpha.tga"))
  end},
  {"m:addTexture", function() mat.stone:addTexture("diffuse", at("pics/red.bmp")) return true end},
  {"m:addTexture bump", function() mat.stone:addTexture("bump", at("pics/green.tga")) return true end},
  {"m:lightmap", function() obj.quad:lightmap(at("pics/blue.jpg")) return true end},
  {"p:load", function() obj.panel:load(at("pics/green.tga")) return obj.panel.scale.x == 2 end},
  {"p:loadMouseover", function() obj.panel:loadMouseover(at("pics/red.bmp")) return true end},
  {"mouse.load", function() mouse.load(at("pics/red.bmp")) return true end},
  {"particle load", function() obj.sparks:load(at("pics/red.bmp")) return true end},
  {"particle2d load", function() obj.dust:load(at("pics/green.tga")) return true end},
  {"hair loadWindMap", function() obj.grass:loadWindMap(at("pics/red.bmp")) return true end},
  {"hair loadDensityMap", function() obj.grass:loadDensityMap(at("pics/blue.jpg")) return true end},
  {"thumbnails add", function() obj.thumbs:add(at("pics/red.bmp")) return true end},
  {"videopanel load", function() obj.video:load(1, "file:" .. at("clips/clip.avi")) return true end},
  {"text.loadFont", function() text.loadFont("block", at("fonts/block.qzf")) return text.getSize("block", "A").x > 0 end},
  {"audio.load wav", function() return audio.load(at("sounds/beep.wav")) ~= nil end},
  {"audio.load ogg", function() return audio.load(at("sounds/tone.ogg")) ~= nil end},
  {"level.save", function() level.save(at("out/level.qzl"), true) return exists(at("out/level.qzl")) end},
  {"level.load", function() level.load(at("out/level.qzl")) return obj.quad0 ~= nil end},
  {"level.load obj", function() level.load(at("shapes/tri.obj")) return obj.tri ~= nil end},
  {"engine.saveFramebuffer", function() engine.saveFramebuffer(frameSaved) return true end},
}

function main()
  camera.freeze = true
  mouse.visible = false
  level.add("stone", "material")
  level.add("quad", "mesh")
  obj.quad:addPolygon({{pos = {x = -1, y = -1, z = -4}, uv = {x = 0, y = 0}},
                       {pos = {x = 1, y = -1, z = -4}, uv = {x = 1, y = 0}},
                       {pos = {x = 0, y = 1, z = -4}, uv = {x = 0.5, y = 1}}})
  obj.quad:material("stone")
  level.add("panel", "panel")
  level.add("sparks", "particle")
  level.add("dust", "particle2d")
  level.add("grass", "hair")
  level.add("thumbs", "thumbnails")
  level.add("video", "videopanel")
  for _, case in ipairs(cases) do
    local ok, good, detail = pcall(case[2])
    results[#results + 1] = case[1] .. ((ok and good) and " ok" or (" FAIL " .. tostring(detail or good)))
  end
end

local frames = 0
function perframe()
  frames = frames + 1
  -- The frame is saved as the next frame is drawn.
  if frames == 3 then
    results[#results + 1] = "engine.saveFramebuffer" .. (exists(frameSaved) and " saved" or " FAIL not saved")
    endWithResults("results.txt", results)
  end
end
