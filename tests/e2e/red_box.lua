-- A red box at (0, 0, -5) built from triangles, seen by a frozen flying camera at the origin:
-- the centre pixel of the saved frame is red in each polymesh pipeline.
engine.window.size.x = 1024
engine.window.size.y = 768
engine.widescreen.on = false

local function addBox(mesh, s)
  local corners = {
    {-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s},
    {-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s},
  }
  local faces = {
    {{5, 6, 7, 8}, {0, 0, 1}}, {{2, 1, 4, 3}, {0, 0, -1}}, {{6, 2, 3, 7}, {1, 0, 0}},
    {{1, 5, 8, 4}, {-1, 0, 0}}, {{8, 7, 3, 4}, {0, 1, 0}}, {{1, 2, 6, 5}, {0, -1, 0}},
  }
  for _, face in ipairs(faces) do
    local k, n = face[1], {x = face[2][1], y = face[2][2], z = face[2][3]}
    local function v(i)
      local c = corners[k[i]]
      return {pos = {x = c[1], y = c[2], z = c[3]}, normal = n}
    end
    mesh:addPolygon({v(1), v(2), v(3)})
    mesh:addPolygon({v(1), v(3), v(4)})
  end
end

local pipelines = {"none", "list", "modern", "vbo"}

function main()
  mouse.visible = false
  fog.on = false
  camera.fly = true
  camera.freeze = true
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  level.add("box", "mesh")
  addBox(obj.box, 1)
  obj.box.pos.z = -5
  mat.default.diffuse.r, mat.default.diffuse.g, mat.default.diffuse.b = 1, 0, 0
end

function perframe()
  local step = math.floor(engine.frame / 3) + 1
  if step > #pipelines then
    os.exit()
  end
  engine.optimize = pipelines[step]
  if engine.frame % 3 == 2 then
    engine.saveFramebuffer(pipelines[step] .. ".bmp")
  end
end
