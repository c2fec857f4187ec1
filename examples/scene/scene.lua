-- A 3D scene built by the script alone: a textured floor and a pedestal made of triangles,
-- materials with colours and a chequer texture this script writes at start, a point light,
-- a placed camera, the shapes (box, sphere, disk), a curve with a marker travelling round
-- it, a particle fountain, hair grown over a patch of ground, and a crate moved through
-- keyframes in perframe.
-- Close the window to end.

engine.title = "scene"
engine.window.size.x = 800
engine.window.size.y = 600
engine.limitFps = 60
fog.on = false
fog.color.r, fog.color.g, fog.color.b = 0.1, 0.12, 0.2   -- also the background colour

-- A chequer of two colours, saved as a BMP beside this script: the floor's texture.
local function writeChequer(file, size, cells)
  texture.add("chequer", size, size, 3)
  local cell = size / cells
  for y = 0, size - 1 do
    for x = 0, size - 1 do
      if (math.floor(x / cell) + math.floor(y / cell)) % 2 == 0 then
        image.chequer:setValue(x, y, 0.85, 0.85, 0.8)
      else
        image.chequer:setValue(x, y, 0.3, 0.35, 0.45)
      end
    end
  end
  image.chequer:save(file)
end

-- A soft round spark for the particle sprites: warm white, fading out towards its rim.
-- Saved as a TGA, which keeps the alpha channel (a BMP is written with colour only).
local function writeSpark(file, size)
  texture.add("spark", size, size, 4)
  local half = (size - 1) / 2
  for y = 0, size - 1 do
    for x = 0, size - 1 do
      local d = math.sqrt((x - half) ^ 2 + (y - half) ^ 2) / half
      local v = math.max(0, 1 - d)
      image.spark:setValue(x, y, 1, 0.9, 0.6, v)
    end
  end
  image.spark:save(file)
end

-- Ten units to a metre: the size hair strands and particles are made for.
local m = 10

local function v3(x, y, z) return {x = x, y = y, z = z} end

-- A quad as two triangles: corners counter-clockwise seen from the side the normal faces,
-- each {x, y, z, u, v}.
local function addQuad(mesh, a, b, c, d, normal)
  local function corner(p) return {pos = v3(p[1], p[2], p[3]), normal = normal, uv = {x = p[4], y = p[5]}} end
  mesh:addPolygon({corner(a), corner(b), corner(c)})
  mesh:addPolygon({corner(a), corner(c), corner(d)})
end

-- A flat square of side 2 * s in the y = 0 plane, facing up, its texture repeated `tiles` times.
local function addFloor(mesh, s, tiles)
  addQuad(mesh, {-s, 0, s, 0, 0}, {s, 0, s, tiles, 0}, {s, 0, -s, tiles, tiles}, {-s, 0, -s, 0, tiles}, v3(0, 1, 0))
end

-- An axis-aligned block from (x0, y0, z0) to (x1, y1, z1): six faces, each with its normal.
local function addBlock(mesh, x0, y0, z0, x1, y1, z1)
  addQuad(mesh, {x0, y0, z1, 0, 0}, {x1, y0, z1, 1, 0}, {x1, y1, z1, 1, 1}, {x0, y1, z1, 0, 1}, v3(0, 0, 1))
  addQuad(mesh, {x1, y0, z0, 0, 0}, {x0, y0, z0, 1, 0}, {x0, y1, z0, 1, 1}, {x1, y1, z0, 0, 1}, v3(0, 0, -1))
  addQuad(mesh, {x1, y0, z1, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y1, z0, 1, 1}, {x1, y1, z1, 0, 1}, v3(1, 0, 0))
  addQuad(mesh, {x0, y0, z0, 0, 0}, {x0, y0, z1, 1, 0}, {x0, y1, z1, 1, 1}, {x0, y1, z0, 0, 1}, v3(-1, 0, 0))
  addQuad(mesh, {x0, y1, z1, 0, 0}, {x1, y1, z1, 1, 0}, {x1, y1, z0, 1, 1}, {x0, y1, z0, 0, 1}, v3(0, 1, 0))
  addQuad(mesh, {x0, y0, z0, 0, 0}, {x1, y0, z0, 1, 0}, {x1, y0, z1, 1, 1}, {x0, y0, z1, 0, 1}, v3(0, -1, 0))
end

-- The crate's keyframes: frame, height and half-width in metres. Played in a loop.
local keys = {
  {frame = 0, y = 1.0, size = 1.0},
  {frame = 60, y = 2.5, size = 0.6},
  {frame = 120, y = 1.0, size = 1.0},
  {frame = 180, y = 1.0, size = 1.3},
  {frame = 240, y = 1.0, size = 1.0},
}

-- The crate's pose at a frame: linear between the two keys around it.
local function keyframePose(frame)
  local last = keys[#keys].frame
  frame = frame % last
  for i = 1, #keys - 1 do
    local a, b = keys[i], keys[i + 1]
    if frame <= b.frame then
      local t = (frame - a.frame) / (b.frame - a.frame)
      return a.y + (b.y - a.y) * t, a.size + (b.size - a.size) * t
    end
  end
  return keys[1].y, keys[1].size
end

writeChequer("chequer.bmp", 64, 4)
writeSpark("spark.tga", 16)

local clock = 0          -- frames at 60 a second, advanced by `time`
local travel = 0         -- the marker's share of its way round the curve

function main()
  mouse.visible = false
  level.ambient.r, level.ambient.g, level.ambient.b = 0.35, 0.35, 0.4

  -- The camera: a frozen flying camera above and in front of the middle, looking down a little.
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 4 * m, 9 * m
  camera.rot.x = -20

  -- Materials: the textured floor, and a plain warm colour for the pedestal.
  level.add("ground", "material")
  mat.ground.diffuse.r, mat.ground.diffuse.g, mat.ground.diffuse.b = 1, 1, 1
  mat.ground:addTexture("diffuse", "chequer.bmp")
  level.add("stone", "material")
  mat.stone.diffuse.r, mat.stone.diffuse.g, mat.stone.diffuse.b = 0.8, 0.45, 0.2
  mat.stone.specular.r, mat.stone.specular.g, mat.stone.specular.b = 0.5, 0.5, 0.5
  mat.stone.shiny = 30

  level.add("floor", "mesh")
  addFloor(obj.floor, 8 * m, 2)
  obj.floor:material("ground")

  level.add("pedestal", "mesh")
  addBlock(obj.pedestal, -m, 0, -m, m, 0.8 * m, m)
  obj.pedestal:material("stone")
  obj.pedestal.pos.x = -4 * m

  -- A warm point light over the pedestal.
  level.add("lamp", "pointlight")
  obj.lamp.pos.x, obj.lamp.pos.y, obj.lamp.pos.z = -2 * m, 6 * m, 4 * m
  obj.lamp.color.r, obj.lamp.color.g, obj.lamp.color.b = 1, 0.9, 0.7
  obj.lamp.intensity = 1
  obj.lamp.falloff.start, obj.lamp.falloff.stop = 5 * m, 30 * m

  -- The shapes: a crate moved by keyframes, a sphere and a disk.
  level.add("crate", "box")
  obj.crate.color.r, obj.crate.color.g, obj.crate.color.b, obj.crate.color.a = 0.9, 0.2, 0.2, 1

  level.add("globe", "sphere")
  obj.globe.pos.x, obj.globe.pos.y = -4 * m, 2 * m
  obj.globe.scale.x, obj.globe.scale.y, obj.globe.scale.z = m, m, m
  obj.globe.detail.u, obj.globe.detail.v = 24, 12

  level.add("pad", "disk")
  obj.pad.pos.x, obj.pad.pos.y, obj.pad.pos.z = 4 * m, 0.01 * m, 3 * m
  obj.pad.scale.x, obj.pad.scale.y, obj.pad.scale.z = 1.5 * m, m, 1.5 * m
  obj.pad.detail.u = 32

  -- The curve and the marker that travels along it.
  level.add("path", "curve")
  obj.path.pos.x, obj.path.pos.y, obj.path.pos.z = 0, 0.5 * m, 0
  level.add("marker", "box")
  obj.marker.color.r, obj.marker.color.g, obj.marker.color.b, obj.marker.color.a = 1, 0.85, 0.1, 1
  obj.marker.scale.x, obj.marker.scale.y, obj.marker.scale.z = 0.3 * m, 0.3 * m, 0.3 * m

  -- A fountain of sparks from the disk.
  level.add("fountain", "particle")
  obj.fountain.type = "sprite"
  obj.fountain:load("spark.tga")
  obj.fountain.number = 200
  obj.fountain.pos.x, obj.fountain.pos.y, obj.fountain.pos.z = 4 * m, 0.1 * m, 3 * m
  obj.fountain.area.x, obj.fountain.area.y, obj.fountain.area.z = 0.5 * m, 0, 0.5 * m
  -- Per frame at 60 frames a second.
  obj.fountain.velocity.x, obj.fountain.velocity.y, obj.fountain.velocity.z = 0, 0.08 * m, 0
  obj.fountain.velocityRandom.x, obj.fountain.velocityRandom.y, obj.fountain.velocityRandom.z = 0.02 * m, 0.04 * m, 0.02 * m
  obj.fountain.scale.x, obj.fountain.scale.y, obj.fountain.scale.z = 0.3 * m, 0.3 * m, 0.3 * m
  obj.fountain.life, obj.fountain.lifeRandom = 60, 30
  obj.fountain.color.r, obj.fountain.color.g, obj.fountain.color.b, obj.fountain.color.a = 1, 0.7, 0.3, 1

  -- Grass: hair grown over a patch of ground at the back right.
  level.add("patch", "mesh")
  addFloor(obj.patch, 2 * m, 1)
  obj.patch:material("stone")
  obj.patch.pos.x, obj.patch.pos.y, obj.patch.pos.z = 4 * m, 0.01 * m, -4 * m
  level.add("grass", "hair")
  obj.grass.number = 400
  obj.grass.length = 0.4 * m
  obj.grass.width = 2
  obj.grass.curl = 0.3
  obj.grass:setObject("patch")
end

function perframe()
  clock = clock + time

  -- Keyframes: the crate shrinks as it rises, sets down, then swells and settles.
  local y, size = keyframePose(clock)
  obj.crate.pos.y = y * m
  obj.crate.scale.x, obj.crate.scale.y, obj.crate.scale.z = size * m, size * m, size * m

  -- Along the curve: getPos gives the point at a share of the curve's length, in the scene's
  -- coordinates. A curve made by a script has no points of its own (those come from level
  -- files), so its point is its position, and the marker circles it.
  travel = (travel + 0.003 * time) % 1
  local at = obj.path:getPos(travel)
  local angle = travel * 2 * math.pi
  obj.marker.pos.x = at.x + 2.5 * m * math.cos(angle)
  obj.marker.pos.y = at.y
  obj.marker.pos.z = at.z + 2.5 * m * math.sin(angle)

  -- The globe turns; the light sways.
  obj.globe.rot.y = obj.globe.rot.y + 0.5 * time
  obj.lamp.pos.x = (-2 + 2 * math.sin(clock / 90)) * m
end
