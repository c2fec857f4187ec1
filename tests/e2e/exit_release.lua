-- A font with a text panel, a panel with a picture and immediate triangles in every frame,
-- then the end of the run as ending.txt says: os.exit() in the first frame, right after the
-- triangles (the default), main() raising, or, once running.txt is written, the driver
-- closing the window or sending SIGTERM. A finalizer that runs while the script state closes
-- deletes the panel and sets the text; it makes no GL call of its own, which would send the
-- triangles to the driver while it is still whole.
dofile("bmp_file.lua")
writeBmp("red.bmp", 16, 16, 255, 0, 0)

local f = io.open("ending.txt")
local ending = f and f:read("*l") or "exit"
if f then f:close() end

engine.title = "exit release"

local function finalizer(body)
  local p = newproxy(true)
  getmetatable(p).__gc = body
  return p
end

local function triangle()
  gl.begin("triangles")
  gl.vertex(-1, -1, -4)
  gl.vertex(1, -1, -4)
  gl.vertex(0, 1, -4)
  gl["end"]()
end

keep = finalizer(function()
  level.delete("picture")
  obj.label:text("SET AT EXIT")
  print("finalizer done at exit")
end)

function main()
  text.loadFont("mono", "dejavu-sans-mono-16.qzf")
  level.add("label", "textpanel")
  obj.label:text("EXIT RELEASE")
  level.add("picture", "panel")
  obj.picture:load("red.bmp")
  obj.picture.pos.y = -40
  if ending == "error" then error("main raised") end
end

function perframe()
  triangle()
  if ending == "exit" then os.exit() end
  if engine.frame == 3 then
    local out = io.open("running.txt", "w")
    out:write("running")
    out:close()
  end
end
