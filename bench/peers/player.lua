-- The player's side of the peers benchmark (bench/peers.cpp runs it in its scratch folder,
-- which holds texture.bmp, white.bmp, sprite.bmp, font.qzf, ttf16.qzf, text.txt and the
-- run's settings in peers.cfg, one "key value" a line). The mode names the work:
--   cubes    `count` lit, textured, turning cubes, 1,000 to a layer of 40 x 25
--   cubeslights  the same under eight coloured point lights in place of the white one
--   sprites  `count` moving 48 x 48 panels
--   text     the characters of text.txt in one text panel
--   lines    `count` text panels of one line of text.txt each, set every frame: panel i
--            shows line (i + frame) % 25, so each panel's text changes every frame
--   counters `count` text panels of 60 characters, set every frame: the first 48 of line
--            i % 25 of text.txt, a space and the counter frame * 7 + i in 11 digits
--   particles `count` alpha-blended 6 x 6 particles of one 2D emitter, drifting right and
--            down at 15 and 7.5 pixels a second; born uniformly over the window and 256 pixels
--            beyond its left and top edges, they live past the run
--   idle     one 48 x 48 panel
--   quads    `count` textured quads of side 2.5 at 50% alpha, each a polymesh of its own with
--            one transparent material, the camera swinging so that their order changes
--   ttflines, ttfcounters  as lines and counters in DejaVu Sans Mono 16 px (ttf16.qzf,
--            made from the TrueType file LÖVE reads), the panels 18 pixels apart
--   bigmesh  grid8.obj (one static 1,000,000-triangle mesh in 8 groups, no material) lit, the
--            camera orbiting it
--   grid     one polymesh of a 128 x 128 grid of points (32,258 triangles, 96,774 corners),
--            textured with texture.bmp and unlit, seen face on over 896 x 640 pixels; every
--            frame the heights (z) of a wave travelling along it are written into its corners,
--            one setVertex a corner (gridvertex: the same)
-- Marker lines on standard output time the frames: at the top of frame k, frames 1 to k - 1
-- are on the screen. "PEERS warm" after `warmup` frames and "PEERS done" after `frames`
-- more, whose next frame is saved as `shot` ("PEERS shot"), then the run ends; idle:
-- "PEERS first" once the first frame is shown, the fifth saved, then it idles.

local settings = {}
for line in io.lines("peers.cfg") do
  local key, value = line:match("^(%S+) (.*)$")
  if key then settings[key] = value end
end
local mode = settings.mode or "idle"
local count = tonumber(settings.count or "1000")
local warmup = tonumber(settings.warmup or "10")
local frames = tonumber(settings.frames or "50")
local shot = settings.shot or "player.bmp"

engine.title = "peers"
engine.window.size.x = 1024
engine.window.size.y = 768
engine.widescreen.on = false
engine.limitFps = 0
fog.on = false
fog.color.r, fog.color.g, fog.color.b = 0.25, 0.3, 0.35   -- the background of every side

local function mark(text)
  io.stdout:write("PEERS ", text, "\n")
  io.stdout:flush()
end

-- A cube of side 1 about the origin: six faces of two triangles, each face with its normal
-- and the whole texture.
local faces = {
  {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {0, 0, 1}},
  {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {0, 0, -1}},
  {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, 0, 0}},
  {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, {-1, 0, 0}},
  {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {0, 1, 0}},
  {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, {0, -1, 0}},
}
local uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}

local function addCube(mesh)
  for _, f in ipairs(faces) do
    local n = {x = f[5][1], y = f[5][2], z = f[5][3]}
    local function corner(i)
      local p = f[i]
      return {pos = {x = p[1] * 0.5, y = p[2] * 0.5, z = p[3] * 0.5}, normal = n, uv = {x = uvs[i][1], y = uvs[i][2]}}
    end
    mesh:addPolygon({corner(1), corner(2), corner(3)})
    mesh:addPolygon({corner(1), corner(3), corner(4)})
  end
end

local cubes, sprites, starts = {}, {}, {}
local pageLines, panels = {}, {}

local function buildCubes()
  level.ambient.r, level.ambient.g, level.ambient.b = 0.3, 0.3, 0.3
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 24
  if mode == "cubeslights" then
    -- Two rows of four before the cubes, each its own colour.
    local colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 0.5, 0}, {0.5, 0.5, 1}}
    for k = 0, 7 do
      local name = "lamp" .. k
      level.add(name, "pointlight")
      local lamp = obj[name]
      lamp.pos.x, lamp.pos.y, lamp.pos.z = (k % 4 - 1.5) * 20, (math.floor(k / 4) - 0.5) * 30, 40
      local c = colours[k + 1]
      lamp.color.r, lamp.color.g, lamp.color.b = c[1] * 0.5, c[2] * 0.5, c[3] * 0.5
    end
  else
    level.add("lamp", "pointlight")
    obj.lamp.pos.x, obj.lamp.pos.y, obj.lamp.pos.z = 0, 30, 40
    obj.lamp.color.r, obj.lamp.color.g, obj.lamp.color.b = 1, 1, 1
  end
  level.add("checker", "material")
  mat.checker.diffuse.r, mat.checker.diffuse.g, mat.checker.diffuse.b = 1, 1, 1
  mat.checker:addTexture("diffuse", "texture.bmp")
  for i = 0, count - 1 do
    local name = "cube" .. i
    level.add(name, "mesh")
    local cube = obj[name]
    addCube(cube)
    cube:material("checker")
    -- The Level's lights shade a polymesh that has a lightmap; a white one leaves their light as it is.
    cube:lightmap("white.bmp")
    local column, row, layer = i % 40, math.floor(i / 40) % 25, math.floor(i / 1000)
    cube.pos.x, cube.pos.y, cube.pos.z = (column - 19.5) * 1.5, (row - 12) * 1.5, -layer * 3
    cubes[i] = cube
  end
end

local function buildSprites()
  for i = 0, count - 1 do
    local name = "sprite" .. i
    level.add(name, "panel")
    sprites[i] = obj[name]
    sprites[i]:load("sprite.bmp")
    starts[i] = {(i * 37) % 976, (i * 53) % 720, 1 + i % 5, 1 + i % 3}
  end
end

-- The grid of bench/ObjGrid.h: 100 x 50 units in x and z about this centre, nearly flat.
local gridCentre = {x = 50, y = 0, z = 25}

local function buildBigMesh()
  level.ambient.r, level.ambient.g, level.ambient.b = 0.3, 0.3, 0.3
  camera.fly = true
  camera.freeze = true
  level.load("grid8.obj")  -- eight polymeshes, "grid0" to "grid7", without a material
  level.add("lamp", "pointlight")
  obj.lamp.pos.x, obj.lamp.pos.y, obj.lamp.pos.z = gridCentre.x, 60, gridCentre.z
  obj.lamp.color.r, obj.lamp.color.g, obj.lamp.color.b = 1, 1, 1
end

-- The camera 70 units out and 40 below, turned to the grid's centre, one degree further a
-- frame: the grid's triangles face down (their normals, which the lamp above lights, up).
local function orbit(frame)
  local angle = frame % 360
  local a = math.rad(angle)
  local distance, height = 70, -40
  camera.pos.x = gridCentre.x + distance * math.sin(a)
  camera.pos.y = gridCentre.y + height
  camera.pos.z = gridCentre.z + distance * math.cos(a)
  camera.rot.y = angle
  camera.rot.x = -math.deg(math.atan2(height, distance))
  camera.rot.z = 0
end

-- The quads in a block 57 x 35 units wide and 39 deep, facing the camera.
local function buildQuads()
  level.ambient.r, level.ambient.g, level.ambient.b = 1, 1, 1
  camera.fly = true
  camera.freeze = true
  level.add("glass", "material")
  mat.glass.diffuse.r, mat.glass.diffuse.g, mat.glass.diffuse.b, mat.glass.diffuse.a = 1, 1, 1, 0.5
  mat.glass:addTexture("diffuse", "texture.bmp")
  local h = 1.25
  local function corner(x, y, u, v)
    return {pos = {x = x, y = y, z = 0}, normal = {x = 0, y = 0, z = 1}, uv = {x = u, y = v}}
  end
  for i = 0, count - 1 do
    local name = "quad" .. i
    level.add(name, "mesh")
    local quad = obj[name]
    quad:addPolygon({corner(-h, -h, 0, 0), corner(h, -h, 1, 0), corner(h, h, 1, 1)})
    quad:addPolygon({corner(-h, -h, 0, 0), corner(h, h, 1, 1), corner(-h, h, 0, 1)})
    quad:material("glass")
    -- Scattered by a quadratic step: a linear one stacks them in rows of equal x and y.
    local x, y, z = (i * 37 + i * i * 13) % 64, (i * 53 + i * i * 7) % 40, (i * 71 + i * i * 3) % 50
    quad.pos.x, quad.pos.y, quad.pos.z = (x - 31.5) * 0.9, (y - 19.5) * 0.9, -z * 0.8
  end
end

-- The camera 50 units from the middle of the quads, swinging 30 degrees to either side.
local function swing(frame)
  local angle = 30 * math.sin(math.rad(frame * 3 % 360))
  local a = math.rad(angle)
  camera.pos.x, camera.pos.y, camera.pos.z = 50 * math.sin(a), 0, -20 + 50 * math.cos(a)
  camera.rot.x, camera.rot.y, camera.rot.z = 0, angle, 0
end

-- The grid rows' mesh: 128 x 128 points over 28 x 20 units at z = 0, the camera 12 units in
-- front, so that the 90-degree view shows it over 896 x 640 pixels. The corners are those of
-- addPolygon, three a triangle; gridCorner holds the point of each.
local gridSide, gridWidth, gridHeight, gridDistance = 128, 28, 20, 12
local gridX, gridY, gridCorner, gridHeights = {}, {}, {}, {}
local gridMesh

local function buildGrid()
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, gridDistance
  level.add("checker", "material")
  mat.checker.diffuse.r, mat.checker.diffuse.g, mat.checker.diffuse.b, mat.checker.diffuse.a = 1, 1, 1, 1
  mat.checker:addTexture("diffuse", "texture.bmp")
  level.add("grid", "mesh")
  gridMesh = obj.grid
  gridMesh:material("checker")
  for j = 0, gridSide - 1 do
    for i = 0, gridSide - 1 do
      local p = j * gridSide + i + 1
      gridX[p] = (i / (gridSide - 1) - 0.5) * gridWidth
      gridY[p] = (j / (gridSide - 1) - 0.5) * gridHeight
    end
  end
  local normal = {x = 0, y = 0, z = 1}
  local function corner(i, j)
    local p = j * gridSide + i + 1
    gridCorner[#gridCorner + 1] = p
    return {pos = {x = gridX[p], y = gridY[p], z = 0}, normal = normal, uv = {x = i / (gridSide - 1), y = j / (gridSide - 1)}}
  end
  for j = 0, gridSide - 2 do
    for i = 0, gridSide - 2 do
      local a, b, c = corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)
      gridMesh:addPolygon({a, b, c})
      a, b, c = corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)
      gridMesh:addPolygon({a, b, c})
    end
  end
end

-- The wave's height at each point, then one setVertex a corner; the argument tables are kept
-- from call to call, as a script that writes many vertices keeps them.
local gridPos = {x = 0, y = 0, z = 0}
local gridArgument = {pos = gridPos}

local function waveGrid(frame)
  local t = frame * 0.15
  for p = 1, gridSide * gridSide do
    gridHeights[p] = math.sin(0.6 * gridX[p] + 0.3 * gridY[p] - t)
  end
  for k = 1, #gridCorner do
    local p = gridCorner[k]
    gridPos.x, gridPos.y, gridPos.z = gridX[p], gridY[p], gridHeights[p]
    gridMesh:setVertex(k, gridArgument)
  end
end

-- The emitter's particles: white.bmp tinted orange at half alpha. The velocity is in pixels
-- a 60th of a second; the layer's y is negative downward.
local function buildParticles()
  level.add("dots", "particle2d")
  local dots = obj.dots
  dots:load("white.bmp")
  dots.number = count
  dots.life, dots.lifeRandom = 1e9, 0
  dots.pos.x, dots.pos.y = -256, -768
  dots.area.x, dots.area.y = 1280, 1024
  dots.velocity.x, dots.velocity.y = 0.25, -0.125
  dots.velocityRandom.x, dots.velocityRandom.y = 0, 0
  dots.scale.x, dots.scale.y = 6, -6
  dots.color.r, dots.color.g, dots.color.b, dots.color.a = 1, 0.8, 0.4, 0.5
end

local function buildText()
  text.loadFont("pixel", "font.qzf")
  local file = assert(io.open("text.txt", "rb"))
  local characters = file:read("*a")
  file:close()
  level.add("page", "textpanel")
  obj.page:text(characters)
  obj.page.pos.x, obj.page.pos.y = 20, -20
  obj.page.color.r, obj.page.color.g, obj.page.color.b = 1, 1, 1
end

-- Text panels one under the other, `pitch` pixels apart, in the font of that file.
local function buildPanels(fontFile, pitch)
  text.loadFont("pixel", fontFile)
  for line in io.lines("text.txt") do pageLines[#pageLines + 1] = line end
  for i = 0, count - 1 do
    local name = "line" .. i
    level.add(name, "textpanel")
    local panel = obj[name]
    panel:text(" ")
    panel.pos.x, panel.pos.y = 20, -(20 + pitch * i)
    panel.color.r, panel.color.g, panel.color.b = 1, 1, 1
    panels[i] = panel
  end
end

function main()
  mouse.visible = false
  if mode == "cubes" or mode == "cubeslights" then
    buildCubes()
  elseif mode == "sprites" then
    buildSprites()
  elseif mode == "text" then
    buildText()
  elseif mode == "lines" or mode == "counters" then
    buildPanels("font.qzf", 12)
  elseif mode == "ttflines" or mode == "ttfcounters" then
    buildPanels("ttf16.qzf", 18)
  elseif mode == "quads" then
    buildQuads()
  elseif mode == "bigmesh" or mode == "bigmeshstatic" then
    buildBigMesh()
  elseif mode == "particles" then
    buildParticles()
  elseif mode == "grid" or mode == "gridvertex" then
    buildGrid()
  else
    level.add("sprite", "panel")
    obj.sprite:load("sprite.bmp")
    obj.sprite.pos.x, obj.sprite.pos.y = 20, -20
  end
end

local frame = 0

local function move()
  if mode == "cubes" or mode == "cubeslights" then
    for i = 0, count - 1 do
      local cube = cubes[i]
      cube.rot.x = (frame + i * 3) % 360
      cube.rot.y = (frame * 2 + i * 7) % 360
    end
  elseif mode == "sprites" then
    for i = 0, count - 1 do
      local s = starts[i]
      local sprite = sprites[i]
      sprite.pos.x = (s[1] + s[3] * frame) % 976
      sprite.pos.y = -((s[2] + s[4] * frame) % 720)
    end
  elseif mode == "lines" or mode == "ttflines" then
    for i = 0, count - 1 do
      panels[i]:text(pageLines[(i + frame) % 25 + 1])
    end
  elseif mode == "counters" or mode == "ttfcounters" then
    for i = 0, count - 1 do
      panels[i]:text(pageLines[i % 25 + 1]:sub(1, 48) .. string.format(" %011d", frame * 7 + i))
    end
  elseif mode == "bigmesh" or mode == "bigmeshstatic" then
    orbit(frame)
  elseif mode == "quads" then
    swing(frame)
  elseif mode == "grid" or mode == "gridvertex" then
    waveGrid(frame)
  end
end

function perframe()
  frame = frame + 1
  if mode == "idle" then
    if frame == 2 then mark("first") end
    if frame == 5 then engine.saveFramebuffer(shot) end
    if frame == 6 then mark("shot") end
    return
  end
  if frame == warmup then mark("warm") end
  if frame == warmup + frames then
    mark("done")
    engine.saveFramebuffer(shot)
  elseif frame == warmup + frames + 1 then
    mark("shot")
    os.exit()
  end
  move()
end
