-- A first scene: a textured box turning under a lamp, and a line of text in a font this
-- script writes. The script's top level sets up the window and writes the picture and the
-- font; main() builds the scene once; perframe() turns the box every frame.
-- Close the window to end.

engine.title = "hello"
engine.window.size.x = 800
engine.window.size.y = 600
-- At most 60 frames a second: the engine sleeps out the rest of each frame.
engine.limitFps = 60
engine.widescreen.on = false   -- the whole window, without letterbox bars
fog.color.r, fog.color.g, fog.color.b = 0.08, 0.1, 0.16   -- the background colour

-- The box's picture: a chequer in a dark frame, saved beside this script.
texture.add("crate", 64, 64, 3)
for y = 0, 63 do
  for x = 0, 63 do
    local v = ((math.floor(x / 13) + math.floor(y / 13)) % 2 == 0) and 1 or 0.7
    if x < 5 or y < 5 or x > 58 or y > 58 then v = 0.35 end
    image.crate:setValue(x, y, v, v * 0.75, v * 0.45)
  end
end
image.crate:save("crate.bmp")

-- A font file with the capitals of one line: each glyph five rows of three pixels (4 is
-- the left one, 2 the middle, 1 the right), four texels to a pixel, in 16 x 32 cells.
local glyphs = { H = "55755", E = "74647", L = "44447", O = "25552", W = "55775", R = "65655",
                 D = "65556", [" "] = "00000" }

local function int32(n)
  local b = {}
  for i = 1, 4 do b[i] = string.char(n % 256); n = math.floor(n / 256) end
  return table.concat(b)
end

local function float32(f)   -- 0 or above
  if f == 0 then return int32(0) end
  local m, e = math.frexp(f)
  return int32((e + 126) * 8388608 + math.floor((m * 2 - 1) * 8388608 + 0.5))
end

local function writeFont(file)
  local width, height, alpha, records = 128, 512, {}, {}
  for i = 1, width * height do alpha[i] = "\0" end
  for c = 0, 127 do
    local rows, w, h = glyphs[string.char(c)], 0, 0
    if rows then
      w, h = 12, 28   -- two empty pixel rows below keep lines apart
      for row = 1, 5 do
        for col = 0, 2 do
          if math.floor(tonumber(rows:sub(row, row)) / 2 ^ (2 - col)) % 2 == 1 then
            for y = 0, 3 do
              for x = 0, 3 do
                local ty, tx = math.floor(c / 8) * 32 + (row - 1) * 4 + y, (c % 8) * 16 + col * 4 + x
                alpha[ty * width + tx + 1] = "\255"
              end
            end
          end
        end
      end
    end
    -- Advance x and y, offset x and y, width, height, four texture coordinates (unused).
    records[#records + 1] = float32(w + 4) .. float32(0) .. float32(0) .. float32(h) ..
                            int32(w) .. int32(h) .. string.rep(int32(0), 4)
  end
  local out = assert(io.open(file, "wb"))
  out:write("QZF1", string.rep("\0", 256), int32(width), int32(height), table.concat(records),
            table.concat(alpha))
  out:close()
end
writeFont("hello.qzf")

-- One face of the box: two triangles, corners counter-clockwise seen from outside.
local function face(mesh, a, b, c, d, normal)
  local function corner(p, u, v) return { pos = p, normal = normal, uv = { x = u, y = v } } end
  mesh:addPolygon({ corner(a, 0, 0), corner(b, 1, 0), corner(c, 1, 1) })
  mesh:addPolygon({ corner(a, 0, 0), corner(c, 1, 1), corner(d, 0, 1) })
end

function main()
  mouse.visible = false
  -- The camera stays at the origin, looking down -z: no gravity, no steering.
  camera.fly = true
  camera.freeze = true
  level.ambient.r, level.ambient.g, level.ambient.b = 0.3, 0.3, 0.35

  level.add("crate", "material")
  mat.crate.diffuse.r, mat.crate.diffuse.g, mat.crate.diffuse.b, mat.crate.diffuse.a = 1, 1, 1, 1
  mat.crate:addTexture("diffuse", "crate.bmp")
  level.add("box", "polymesh")
  local function p(x, y, z) return { x = x, y = y, z = z } end
  face(obj.box, p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), p(0, 0, 1))
  face(obj.box, p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(0, 0, -1))
  face(obj.box, p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, 0, 0))
  face(obj.box, p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), p(-1, 0, 0))
  face(obj.box, p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1), p(0, 1, 0))
  face(obj.box, p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), p(0, -1, 0))
  obj.box:material("crate")
  obj.box.pos.z = -4.5

  level.add("lamp", "pointlight")
  obj.lamp.pos.x, obj.lamp.pos.y, obj.lamp.pos.z = -4, 5, 2

  text.loadFont("hello", "hello.qzf")
  level.add("greeting", "textpanel")
  obj.greeting:text("HELLO WORLD")
  obj.greeting.scale.x, obj.greeting.scale.y = obj.greeting.scale.x * 2, obj.greeting.scale.y * 2
  obj.greeting.align = "center"   -- centred on its position
  obj.greeting.pos.x, obj.greeting.pos.y = 400, -530
  obj.greeting.color.r, obj.greeting.color.g, obj.greeting.color.b = 1, 0.9, 0.6
end

function perframe()
  -- `time` scales per-frame motion to 60 frames per second.
  obj.box.rot.y = obj.box.rot.y + 1 * time
  obj.box.rot.x = obj.box.rot.x + 0.4 * time
end
