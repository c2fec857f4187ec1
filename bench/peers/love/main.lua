-- LÖVE's side of the peers benchmark (bench/peers.cpp runs it in its scratch folder, which
-- holds sprite.bmp, white.bmp, texture.bmp, font.tga, DejaVuSansMono.ttf, text.txt and the
-- run's settings in peers.cfg, one "key value" a line). The mode names the work, as
-- bench/peers/player.lua draws it:
--   sprites  `count` moving 48 x 48 sprites
--   text     the characters of text.txt, printed in an image font of the player's glyphs
--   lines    `count` lines printed each frame, line i being line (i + frame) % 25 of text.txt
--   counters `count` lines of 60 characters printed each frame: the first 48 of line i % 25
--            of text.txt, a space and the counter frame * 7 + i in 11 digits
--   ttflines, ttfcounters  as lines and counters in DejaVu Sans Mono 16 px, loaded with newFont
--            from DejaVuSansMono.ttf, the lines 18 pixels apart
--   particles `count` alpha-blended 6 x 6 particles of one particle system, drifting right
--            and down at 15 and 7.5 pixels a second (by the time between frames); born
--            uniformly over the window and 256 pixels beyond its left and top edges, they
--            live past the run
--   idle     one 48 x 48 sprite
--   grid     the player's grid (128 x 128 points, 32,258 triangles) as one mesh of 96,774
--            vertices (x, y, u, v) textured with texture.bmp: every frame each corner gets its
--            point's place at the wave's height, projected as the player's camera sees it,
--            and the vertices are written with one setVertices
--   gridvertex the same written with one setVertex a vertex, the JIT switched off (plain Lua,
--            as the player's scripts run)
-- The marker lines are the player script's: "PEERS warm" after `warmup` frames, "PEERS done"
-- after `frames` more, whose next frame is saved as `shot` ("PEERS shot"), then the run
-- ends; idle: "PEERS first" once the first frame is shown, the fifth saved, then it idles.
-- The loop is LÖVE's own without its 1 ms sleep a frame: both sides run unthrottled.

local settings = {}
for line in io.lines("peers.cfg") do
  local key, value = line:match("^(%S+) (.*)$")
  if key then settings[key] = value end
end
local mode = settings.mode or "idle"
-- The lines' spacing: 12 pixels in the default font, 18 in DejaVu Sans Mono 16 px.
local lineStep = (mode == "ttflines" or mode == "ttfcounters") and 18 or 12
local count = tonumber(settings.count or "2000")
local warmup = tonumber(settings.warmup or "10")
local frames = tonumber(settings.frames or "50")
local shot = settings.shot or "love.tga"

local function mark(text)
  io.stdout:write("PEERS ", text, "\n")
  io.stdout:flush()
end

-- Files of the working folder, which LÖVE's own file system does not reach.
local function readFile(name)
  local file = assert(io.open(name, "rb"))
  local bytes = file:read("*a")
  file:close()
  return bytes
end

local function imageData(name)
  return love.image.newImageData(love.filesystem.newFileData(readFile(name), name))
end

local sprite, page, starts, particles = nil, nil, {}, nil
local pageLines = {}

-- The grid modes: the player's points (bench/peers/player.lua), its camera 12 units in front
-- with a 90-degree view of 768 pixels' height.
local gridSide, gridWidth, gridHeight, gridDistance = 128, 28, 20, 12
local gridX, gridY, gridCorner, gridU, gridV = {}, {}, {}, {}, {}
local gridScreenX, gridScreenY, gridVertices = {}, {}, {}
local gridMesh

local function buildGrid()
  for j = 0, gridSide - 1 do
    for i = 0, gridSide - 1 do
      local p = j * gridSide + i + 1
      gridX[p] = (i / (gridSide - 1) - 0.5) * gridWidth
      gridY[p] = (j / (gridSide - 1) - 0.5) * gridHeight
    end
  end
  local function corner(i, j)
    local k = #gridCorner + 1
    gridCorner[k] = j * gridSide + i + 1
    gridU[k], gridV[k] = i / (gridSide - 1), 1 - j / (gridSide - 1)
    gridVertices[k] = {0, 0, gridU[k], gridV[k]}
  end
  for j = 0, gridSide - 2 do
    for i = 0, gridSide - 2 do
      corner(i, j); corner(i + 1, j); corner(i + 1, j + 1)
      corner(i, j); corner(i + 1, j + 1); corner(i, j + 1)
    end
  end
  gridMesh = love.graphics.newMesh({{"VertexPosition", "float", 2}, {"VertexTexCoord", "float", 2}}, #gridCorner,
                                   "triangles", "stream")
  gridMesh:setTexture(love.graphics.newImage(imageData("texture.bmp")))
  if mode == "gridvertex" then jit.off() end
end

-- Each point's place on the screen at the wave's height, then the vertices.
local function waveGrid(frame)
  local t = frame * 0.15
  for p = 1, gridSide * gridSide do
    local depth = gridDistance - math.sin(0.6 * gridX[p] + 0.3 * gridY[p] - t)
    gridScreenX[p] = 512 + 384 * gridX[p] / depth
    gridScreenY[p] = 384 - 384 * gridY[p] / depth
  end
  if mode == "gridvertex" then
    for k = 1, #gridCorner do
      local p = gridCorner[k]
      gridMesh:setVertex(k, gridScreenX[p], gridScreenY[p], gridU[k], gridV[k])
    end
  else
    for k = 1, #gridCorner do
      local p, v = gridCorner[k], gridVertices[k]
      v[1], v[2] = gridScreenX[p], gridScreenY[p]
    end
    gridMesh:setVertices(gridVertices)
  end
end

local function setup()
  if mode == "text" then
    local glyphs = readFile("glyphs.txt")
    love.graphics.setFont(love.graphics.newImageFont(imageData("font.tga"), glyphs))
    page = readFile("text.txt")
  elseif mode == "particles" then
    -- white.bmp (16 x 16) tinted orange at half alpha, drawn 6 pixels wide.
    particles = love.graphics.newParticleSystem(love.graphics.newImage(imageData("white.bmp")), count)
    particles:setParticleLifetime(1e9)
    particles:setEmissionRate(0)
    particles:setPosition(384, 256)
    particles:setEmissionArea("uniform", 640, 512)
    particles:setDirection(math.atan2(7.5, 15))
    particles:setSpread(0)
    particles:setSpeed(math.sqrt(15 * 15 + 7.5 * 7.5))
    particles:setSizes(6 / 16)
    particles:setSizeVariation(0)
    particles:setColors(1, 0.8, 0.4, 0.5)
    particles:emit(count)
    love.timer.step()
  elseif mode == "lines" or mode == "counters" then
    love.graphics.setFont(love.graphics.newImageFont(imageData("font.tga"), readFile("glyphs.txt")))
    for line in io.lines("text.txt") do pageLines[#pageLines + 1] = line end
  elseif mode == "ttflines" or mode == "ttfcounters" then
    local file = love.filesystem.newFileData(readFile("DejaVuSansMono.ttf"), "DejaVuSansMono.ttf")
    love.graphics.setFont(love.graphics.newFont(file, 16))
    for line in io.lines("text.txt") do pageLines[#pageLines + 1] = line end
  elseif mode == "grid" or mode == "gridvertex" then
    buildGrid()
  else
    sprite = love.graphics.newImage(imageData("sprite.bmp"))
    for i = 0, count - 1 do
      starts[i] = {(i * 37) % 976, (i * 53) % 720, 1 + i % 5, 1 + i % 3}
    end
  end
end

local function draw(frame)
  if mode == "sprites" then
    for i = 0, count - 1 do
      local s = starts[i]
      love.graphics.draw(sprite, (s[1] + s[3] * frame) % 976, (s[2] + s[4] * frame) % 720)
    end
  elseif mode == "particles" then
    particles:update(love.timer.step())
    love.graphics.draw(particles)
  elseif mode == "grid" or mode == "gridvertex" then
    waveGrid(frame)
    love.graphics.draw(gridMesh)
  elseif mode == "text" then
    love.graphics.print(page, 20, 20)
  elseif mode == "lines" or mode == "ttflines" then
    for i = 0, count - 1 do
      love.graphics.print(pageLines[(i + frame) % 25 + 1], 20, 20 + lineStep * i)
    end
  elseif mode == "counters" or mode == "ttfcounters" then
    for i = 0, count - 1 do
      love.graphics.print(pageLines[i % 25 + 1]:sub(1, 48) .. string.format(" %011d", frame * 7 + i), 20, 20 + lineStep * i)
    end
  else
    love.graphics.draw(sprite, 20, 20)
  end
end

local function save(data)
  local file = assert(io.open(shot, "wb"))
  file:write(data:encode("tga"):getString())
  file:close()
end

function love.run()
  setup()
  local frame = 0
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    frame = frame + 1
    if mode == "idle" then
      if frame == 2 then mark("first") end
      if frame == 5 then love.graphics.captureScreenshot(save) end
      if frame == 6 then
        mark("shot")
        collectgarbage()
      end
    else
      if frame == warmup then mark("warm") end
      if frame == warmup + frames then
        mark("done")
        love.graphics.captureScreenshot(save)
      elseif frame == warmup + frames + 1 then
        mark("shot")
        return 0
      end
    end
    love.graphics.origin()
    love.graphics.clear(0.25, 0.3, 0.35)
    draw(frame)
    love.graphics.present()
  end
end
