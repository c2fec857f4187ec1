-- os.exit() inside engine work (a level load's loadProgress, a coroutine resumed there) makes
-- what waits, in order, before the script state closes: the progress screen's "save and
-- quit" writes its file, the delete asked after it runs after it, and an os.exit() asked by
-- a request made at the end ends only that request.
engine.window.size.x = 320
engine.window.size.y = 240
engine.widescreen.on = false
dofile("triangle.lua")

local function log(text)
  local f = assert(io.open("order.txt", "a"))
  f:write(text, "\n")
  f:close()
end

function main()
  mouse.visible = false
  camera.pos.x, camera.pos.y, camera.pos.z = 0, 0, 0
  camera.rot.x, camera.rot.y, camera.rot.z = 0, 0, 0
  for i = 1, 12 do
    addTriangle("m" .. i)
  end
  level.name = "first"
  level.save("twelve.qzl", true)
  levelManager.new()
  level.name = "second"
  for i = 1, 12 do
    addTriangle("o" .. i)
  end
  level.save("other.qzl", true)
  -- A proxy whose finalizer runs at the state's close notes that it ran after the requests.
  local p = newproxy(true)
  getmetatable(p).__gc = function() log("finalizer: progress.qzl " .. tostring(io.open("progress.qzl") ~= nil)) end
  keep = p
  levelManager.new()
  level.name = "loading"
  function loadProgress()
    loadProgress = nil
    level.save("progress.qzl", false)
    coroutine.wrap(function()
      level.delete("m1")
      -- Made at the end, after the save and the delete: its own os.exit() ends it alone.
      level.load("other.qzl")
      function loadProgress()
        loadProgress = nil
        log("load at the end: progress.qzl " .. tostring(io.open("progress.qzl") ~= nil) ..
            ", m1 deleted " .. tostring(obj.m1 == nil))
        os.exit()
      end
      os.exit()
    end)()
    log("not reached")
  end
  level.load("twelve.qzl")
  log("not reached either")
end
