-- The scene of both runs of level_moved_folder: the view, and the quads the first run
-- textures and lightmaps with pictures of 2x2, 4x4 and 8x8 pixels.
sizes = {2, 4, 8}
colours = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}
greys = {0.25, 0.5, 0.75}

-- A blue background and a camera at the origin looking down -z.
function view()
  fog.color.r, fog.color.g, fog.color.b = 0, 0, 1
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("sun", "pointlight")
end

-- quad(name, x, y): a 2 x 2 square facing the camera at z = -6, centred at x, y.
dofile("lightmap_quad.lua")
function quad(name, x, y) lightmapQuad(name, x, y, -6) end

-- Pixels of one colour, written to a picture file.
function picture(name, size, r, g, b, file)
  texture.add(name, size, size, 3)
  for y = 0, size - 1 do
    for x = 0, size - 1 do
      image[name]:setValue(x, y, r, g, b)
    end
  end
  image[name]:save(file)
end
