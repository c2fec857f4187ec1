-- Finalizers held to the end of the run that call engine functions of every room while the
-- script state closes: level files and OBJ import, saves, adds and deletes, textures,
-- materials, fonts and text, panels, sounds, image tools, digests, folders, video, the window
-- and immediate GL. The run ends as ending.txt says: os.exit() in main() ("main"), in
-- perframe() ("frame"), in a finalizer the collector runs in a frame ("finalizer"), main()
-- raising ("error"), or, once running.txt is written, the driver closing the window ("close"),
-- sending SIGTERM ("term") or cutting the player's connection to the display ("lost"), where
-- the display library ends the process itself. One finalizer calls os.exit() itself while the
-- state closes.
dofile("bmp_file.lua")
dofile("sound_file.lua")

local f = io.open("ending.txt")
local ending = f and f:read("*l") or "frame"
if f then f:close() end

engine.title = "exit engine calls"

writeBmp("red.bmp", 16, 16, 255, 0, 0)
writeSound("tone.wav")
-- One OBJ file for main(), whose import makes the reader's own lists, and one for the end.
local function writeObj(file, name)
  local out = io.open(file, "w")
  out:write("o ", name, "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n",
            "f 1/1 2/2 3/3\nf 2 4 3\ng ", name, "_too\nf -1 -2 -3\n")
  out:close()
end
writeObj("shape.obj", "shape")
writeObj("late.obj", "late_shape")

local sound

-- Each finalizer notes its last line in the script log: one that stopped half way lacks it.
local function atExit(name, body)
  local p = newproxy(true)
  getmetatable(p).__gc = function()
    body()
    print(name .. " done at exit")
  end
  return p
end

-- The collector runs the finalizers of the end from the newest userdata to the oldest: the
-- new Level comes last.
keep = {
  atExit("levels", function()
    levelManager.new("late level")
    levelManager.list()
  end),
  atExit("obj", function()
    level.load("late.obj")
    level.load("shape.obj")
  end),
  atExit("level", function()
    level.load("saved.qzl")
    level.load("missing.qzl")
  end),
  atExit("save", function() level.save("atexit.qzl", false) end),
  atExit("objects", function()
    level.add("late", "mesh")
    level.add("late light", "pointlight")
    level.add({name = "late null", type = "null"})
    level.copy("box", "box copy")
    level.rename("box copy", "box renamed")
    level.delete("box renamed")
    level.delete("late light")
    level.delete("nothing by that name")
  end),
  atExit("textures", function()
    texture.load("red.bmp", "late red")
    texture.add("late blank", 8, 8, 3)
    texture.delete("late blank")
    texture.loadLibrary("missing.lib")
    image.red:setValue(1, 1, 0, 1, 0)
    image.red:getValue(1, 1)
  end),
  atExit("materials", function()
    mat.paint.diffuse.r = 0.25
    obj.box:material("paint")
    material.add("late paint")
    material.delete("late paint")
    material.delete("paint")
  end),
  atExit("text", function()
    text.loadFont("late", "dejavu-sans-mono-16.qzf")
    text.defaultFont("late")
    text.getSize("mono", "at exit")
    text.getSizeSmart("late", "two\nlines")
    obj.label:text("SET AT EXIT")
    obj.label:text()
  end),
  atExit("panels", function()
    obj.picture:load("red.bmp")
    level.add("late panel", "panel")
    level.add("late label", "textpanel")
    level.delete("picture")
    level.delete("label")
    level.add("late thumbnails", "thumbnails")
  end),
  atExit("audio", function()
    sound:play()
    sound:volume(0.5)
    sound:pos(1, 2, 3)
    sound:state()
    sound:offset()
    sound:stop()
    audio.load("tone.wav")
    audio.load("missing.wav")
    audio.listActive()
  end),
  atExit("tools", function()
    imageTools.thumbnail("red.bmp", "thumb.bmp", 8)
    imageTools.bmpAToTga(1, 0, 0, "red.bmp", "alpha.tga")
    md5File("red.bmp")
    md5("at exit")
    os.folderContents(".")
    os.mkdir("made at exit")
    os.fileExists("atexit.qzl")
  end),
  atExit("video", function()
    obj.video:load(1, "missing.avi")
    obj.video:load(1, "")
  end),
  atExit("window", function()
    engine.window.size.x = 320
    engine.window.apply()
    engine.saveFramebuffer("late.bmp")
    gl.begin("triangles")
    gl.vertex(-1, -1, -4)
    gl.vertex(1, -1, -4)
    gl.vertex(0, 1, -4)
    gl["end"]()
    hardware.validateScreenMode(640, 480, 32)
  end),
}

-- Made last, so its finalizer runs first when the state closes: the others run after its
-- os.exit() all the same, and nothing after that call in it does. Not where main() raises,
-- whose status 1 an os.exit() at the end would turn into 0.
if ending ~= "error" then
  keepLast = atExit("exit", function()
    os.exit()
    print("exit went on at exit")
  end)
end

-- Called by the level loads, in the frames and at the end alike.
function loadProgress(fraction) end

function main()
  collectgarbage("stop")
  text.loadFont("mono", "dejavu-sans-mono-16.qzf")
  level.add("label", "textpanel")
  obj.label:text("EXIT ENGINE CALLS")
  level.add("picture", "panel")
  obj.picture:load("red.bmp")
  level.add("video", "videopanel")
  level.add("paint", "material")
  level.add("box", "mesh")
  obj.box:addPolygon({{pos = {x = -1, y = -1, z = -4}}, {pos = {x = 1, y = -1, z = -4}},
                      {pos = {x = 0, y = 1, z = -4}}})
  obj.box:material("paint")
  texture.load("red.bmp", "red")
  level.load("shape.obj")
  level.save("saved.qzl", false)
  sound = audio.load("tone.wav")
  if ending == "main" then os.exit() end
  if ending == "error" then error("main raised") end
end

function perframe()
  if engine.frame ~= 3 then return end
  if ending == "frame" then os.exit() end
  if ending == "finalizer" then
    do
      local p = newproxy(true)
      getmetatable(p).__gc = function() os.exit() end
    end
    collectgarbage("collect")
    print("collection went on after os.exit()")
  end
  local out = io.open("running.txt", "w")
  out:write("running")
  out:close()
end
