-- Logs that keep what is on the disk, in the runs the check sets up (mode.txt beside this
-- script): "full", where logs/ is a small file system that the check fills up while the run
-- logs and empties again; "renamed", where the check renames the game's folder while it
-- runs; "unwritable", "readonly" and "unmade", where logs/ cannot be written from the start.
engine.window.size.x = 160
engine.window.size.y = 120

local mode = io.open("mode.txt"):read("*l")

-- The check's marks, by the names the process's own folder gives them.
local function exists(name)
  local file = io.open(name)
  if file then file:close() end
  return file ~= nil
end

-- Only the runs the check waits on need their marks; "unmade" runs in a folder that takes none.
local function mark(name)
  local file = io.open(name, "w")
  if not file then return end
  file:write("done\n")
  file:close()
end

local step = 0

function main()
  mouse.visible = false
  -- More than the lines a channel keeps in memory (256 KiB).
  for i = 1, 400 do print("start line " .. i .. " " .. string.rep("s", 1000)) end
  mark("started.txt")
end

function perframe()
  if mode == "full" then
    if step == 0 and exists("filled.txt") then
      for i = 1, 20 do print("while full " .. i .. " " .. string.rep("x", 1000)) end
      mark("written.txt")
      step = 1
    elseif step == 1 and exists("room.txt") then
      print("with room again")
      os.exit()
    end
  elseif mode == "renamed" then
    if exists("renamed.txt") then
      print("after the rename")
      os.error("after the rename")
      os.exit()
    end
  else
    print("no log")
    os.exit()
  end
end
