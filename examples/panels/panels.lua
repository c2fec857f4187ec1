-- The 2D layer: a button panel that lights up under the mouse and, when clicked, switches a
-- lamp between red and green and turns a fountain of 2D sparks on or off; a grid of
-- thumbnails of pictures this script paints at start; lines framing the window and rings
-- round the lamp. Every picture is written beside this script as a BMP.
-- Close the window to end.

engine.title = "panels"
engine.window.size.x = 800
engine.window.size.y = 600
engine.widescreen.on = false
engine.limitFps = 60
fog.color.r, fog.color.g, fog.color.b = 0.08, 0.08, 0.1   -- the background colour

-- Paints a width x height picture with colour(x, y) (x from the left, y from the bottom,
-- both 0 to 1) and saves it.
local function paint(file, width, height, colour)
  local name = file:gsub("%.bmp$", "")
  texture.add(name, width, height, 3)
  for y = 0, height - 1 do
    for x = 0, width - 1 do
      local r, g, b = colour(x / (width - 1), y / (height - 1))
      image[name]:setValue(x, y, r, g, b)
    end
  end
  image[name]:save(file)
end

-- The button: a blue bar with a light rim; under the mouse, a brighter one.
local function button(bright)
  return function(x, y)
    if x < 0.03 or x > 0.97 or y < 0.08 or y > 0.92 then return 0.8, 0.85, 1 end
    local shade = 0.5 + 0.3 * y
    if bright then return 0.3 * shade, 0.6 * shade, 1.0 * shade + 0.1 end
    return 0.15 * shade, 0.3 * shade, 0.7 * shade
  end
end
paint("button.bmp", 160, 48, button(false))
paint("button_over.bmp", 160, 48, button(true))

-- Eight pictures for the grid: each a sunset of its own hue over a dark hill.
local pictures = {}
for i = 1, 8 do
  local hue = (i - 1) / 8
  local function channel(offset) return 0.5 + 0.5 * math.cos(2 * math.pi * (hue + offset)) end
  local r, g, b = channel(0), channel(1 / 3), channel(2 / 3)
  local file = "picture" .. i .. ".bmp"
  paint(file, 64, 48, function(x, y)
    local hill = 0.3 + 0.15 * math.sin(x * math.pi * (1 + i % 3))
    if y < hill then return 0.1, 0.15 + 0.1 * y, 0.1 end
    local sky = 0.4 + 0.6 * y
    return r * sky, g * sky, b * sky
  end)
  pictures[#pictures + 1] = file
end

local lampOn = false

local function showLamp()
  if lampOn then
    obj.lamp.color.r, obj.lamp.color.g, obj.lamp.color.b = 0.1, 0.9, 0.2
  else
    obj.lamp.color.r, obj.lamp.color.g, obj.lamp.color.b = 0.9, 0.1, 0.1
  end
  -- An emitter makes its whole pool at once when its number changes, so it starts empty
  -- and gets its sparks at the first switch on; switched off, the live ones burn out.
  if lampOn then obj.sparks.number = 120 end
  obj.sparks.on = lampOn
end

function main()
  mouse.visible = true

  -- The button: its picture, a brighter one under the mouse, and a click handler.
  level.add("button", "panel")
  obj.button:load("button.bmp")
  obj.button:loadMouseover("button_over.bmp")
  obj.button.pos.x, obj.button.pos.y = 120, -500
  obj.button.clickable = true
  obj.button.onMouseLDown = function()
    lampOn = not lampOn
    showLamp()
  end

  -- The lamp: a plain coloured square beside the button.
  level.add("lamp", "panel")
  obj.lamp.pos.x, obj.lamp.pos.y = 340, -500
  obj.lamp.scale.x, obj.lamp.scale.y = 48, 48

  -- Rings round the lamp; a circle's scale is its radius in pixels.
  for i, radius in ipairs({34, 42}) do
    local ring = "ring" .. i
    level.add(ring, "circle")
    obj[ring].pos.x, obj[ring].pos.y = 364, -524
    obj[ring].scale.x, obj[ring].scale.y = radius, radius
    obj[ring].color.r, obj[ring].color.g, obj[ring].color.b, obj[ring].color.a = 0.9, 0.9, 0.5, 1
    obj[ring].thickness = 2
  end

  -- Sparks rising from the lamp while it is on; velocities are pixels a frame at 60 a second.
  level.add("sparks", "particle2d")
  obj.sparks.type = "quads"
  obj.sparks.number = 0
  obj.sparks.pos.x, obj.sparks.pos.y = 344, -500
  obj.sparks.area.x, obj.sparks.area.y = 36, 0
  obj.sparks.velocity.x, obj.sparks.velocity.y = 0, 1.5
  obj.sparks.velocityRandom.x, obj.sparks.velocityRandom.y = 0.6, 1
  obj.sparks.scale.x, obj.sparks.scale.y = 4, 4
  obj.sparks.life, obj.sparks.lifeRandom = 40, 40
  obj.sparks.color.r, obj.sparks.color.g, obj.sparks.color.b, obj.sparks.color.a = 1, 0.8, 0.3, 1

  -- The grid: four thumbnails to a row of 560 pixels, each 120 wide and 90 high.
  level.add("gallery", "thumbnails")
  obj.gallery.pos.x, obj.gallery.pos.y = 120, -50
  obj.gallery.scale.x, obj.gallery.scale.y = 560, 300
  obj.gallery.thumbnailSize = 120
  for _, file in ipairs(pictures) do obj.gallery:add(file) end

  -- Lines: a frame round the grid, from each corner to the next; a line's scale is its
  -- run and rise in pixels.
  local left, top, right, bottom = 110, -40, 690, -280
  local corners = {{left, top}, {right, top}, {right, bottom}, {left, bottom}}
  for i, from in ipairs(corners) do
    local to = corners[i % 4 + 1]
    local line = "edge" .. i
    level.add(line, "line2d")
    obj[line].pos.x, obj[line].pos.y = from[1], from[2]
    obj[line].scale.x, obj[line].scale.y = to[1] - from[1], to[2] - from[2]
    obj[line].color.r, obj[line].color.g, obj[line].color.b, obj[line].color.a = 0.6, 0.7, 0.9, 1
    obj[line].thickness = 2
  end

  showLamp()
end
