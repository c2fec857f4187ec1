-- Walks the binding tree of the running engine and writes every name a script can reach into
-- names.txt, one dotted name a line, in the form docs/ declares them (see reference.check):
--   engine.window.size.x        a global table's field, function or subtable
--   obj.<mesh>.pos.x            the obj table of an object of that kind (level.add keyword)
--   mat.<material>.diffuse.r    a material's table
--   image.<texture>.save        a picture's table (texture.add); font.<font>.leading alike
--   <sound>.play                the table audio.load gives
-- Globals the script itself defines and the standard Lua library are left out of names.txt;
-- standard.txt lists those of them that are there, and their fields, for the names the prose
-- of docs/ gives (`os.clock`, `os.getenv == nil`).

dofile("sound_file.lua")  -- writeSound(path)

-- Lua 5.1's own globals, and the ones this script or its helpers define.
local standard = {}
for name in ([[_G _VERSION assert collectgarbage coroutine debug dofile error gcinfo getfenv
  getmetatable io ipairs load loadfile loadstring module newproxy next package pairs
  pcall print rawequal rawget rawset require select setfenv setmetatable string table tonumber
  tostring type unpack xpcall main perframe writeSound]]):gmatch("%S+") do
  standard[name] = true
end
-- Lua 5.1's math library; what the engine adds to it is in the reference.
local standardMath = {}
for name in ([[abs acos asin atan atan2 ceil cos cosh deg exp floor fmod frexp huge ldexp log
  log10 max min mod modf pi pow rad random randomseed sin sinh sqrt tan tanh]]):gmatch("%S+") do
  standardMath[name] = true
end
-- The socket library the engine preloads: its roots are named, its contents are its own.
local library = {socket = true, http = true, ftp = true, ltn12 = true, mime = true}
-- The one function of the standard library's os that the engine's os table keeps.
local standardOs = {clock = true}

-- One object of each kind that level.add makes, named after its placeholder.
local kinds = {"mesh", "camera", "panel", "thumbnails", "videopanel", "textpanel", "spotlight",
               "pointlight", "hair", "line", "instance", "circle", "sphere", "box", "disk",
               "line2d", "point", "particle", "particle2d", "null", "curve"}

-- Tables of named entries, and the placeholder of an entry.
local placeholder = {mat = "material", image = "texture", font = "font"}

local names = {}
local standardNames = {}
local values = {}  -- name -> what it held at the dump, for a reader of the run's folder
local function add(name, value)
  names[#names + 1] = name
  if value ~= nil then values[name] = type(value) .. " " .. tostring(value) end
end

-- Every string key below t, depth first; a table is not entered again below itself.
local function walk(path, t, ancestors, depth)
  if ancestors[t] or depth > 6 then return end
  ancestors[t] = true
  for k, v in pairs(t) do
    if type(k) == "string" then
      local name = path .. "." .. k
      if not k:find("^[%a_][%w_]*$") then name = path .. string.format("[%q]", k) end
      add(name, v)
      if type(v) == "table" then walk(name, v, ancestors, depth + 1) end
    end
  end
  ancestors[t] = nil
end

-- A font file of blank glyphs: magic, 256 bytes, width and height, 128 records of 40 bytes,
-- then the width x height alpha texels.
local function writeFont(path)
  local function int32(n)
    local b = {}
    for i = 1, 4 do b[i] = string.char(n % 256) n = math.floor(n / 256) end
    return table.concat(b)
  end
  local f = io.open(path, "wb")
  f:write("QZF1", string.rep("\0", 256), int32(8), int32(8), string.rep("\0", 128 * 40),
          string.rep("\0", 64))
  f:close()
end

local function dump()
  for _, kind in ipairs(kinds) do level.add(kind, kind) end
  -- A linked instance has the override entries of the polymesh it shows.
  obj.instance:link("mesh")
  writeFont("font.qzf")
  text.loadFont("font", "font.qzf")
  level.add("material", "material")
  -- The kinds walked, for the check to count against the engine's list of kinds.
  local f = io.open("kinds.txt", "w")
  for _, kind in ipairs(kinds) do f:write(kind, "\n") end
  f:write("material\n")
  f:close()
  texture.add("texture", 4, 4, 3)
  writeSound("sound.wav")
  local sound = audio.load("sound.wav")

  for root, value in pairs(_G) do
    if type(root) == "string" and standard[root] then
      standardNames[#standardNames + 1] = root
      if type(value) == "table" then
        for k in pairs(value) do
          if type(k) == "string" then standardNames[#standardNames + 1] = root .. "." .. k end
        end
      end
    elseif type(root) == "string" then
      if root == "obj" then
        add("obj")
        for name, object in pairs(obj) do
          if type(object) == "table" then
            add("obj.<" .. name .. ">")
            walk("obj.<" .. name .. ">", object, {}, 1)
          end
        end
      elseif placeholder[root] then
        -- Every entry stands for any object of its table: mat.default and mat.material
        -- are both mat.<material>.
        add(root)
        for _, entry in pairs(value) do
          if type(entry) == "table" then
            local name = root .. ".<" .. placeholder[root] .. ">"
            add(name)
            walk(name, entry, {}, 1)
          end
        end
      elseif library[root] then
        add(root)
      elseif root == "math" then
        standardNames[#standardNames + 1] = "math"
        for k in pairs(math) do
          if standardMath[k] then
            standardNames[#standardNames + 1] = "math." .. k
          else
            add("math." .. k)
          end
        end
      elseif root == "os" then
        add("os")
        for k in pairs(os) do
          if standardOs[k] then
            standardNames[#standardNames + 1] = "os." .. k
          else
            add("os." .. k)
          end
        end
      else
        add(root, value)
        if type(value) == "table" then walk(root, value, {}, 1) end
      end
    end
  end
  if type(sound) == "table" then
    add("<sound>")
    walk("<sound>", sound, {}, 1)
  end

  table.sort(names)
  local f = io.open("names.txt", "w")
  local last
  for _, name in ipairs(names) do
    if name ~= last then f:write(name, "\n") end
    last = name
  end
  f:close()
  table.sort(standardNames)
  f = io.open("standard.txt", "w")
  for _, name in ipairs(standardNames) do f:write(name, "\n") end
  f:close()
  f = io.open("values.txt", "w")
  last = nil
  for _, name in ipairs(names) do
    if name ~= last then f:write(name, " ", values[name] or "", "\n") end
    last = name
  end
  f:close()
end

function main()
  local ok, err = pcall(dump)
  if not ok then
    local f = io.open("dump_error.txt", "w")
    f:write(tostring(err), "\n")
    f:close()
  end
end

function perframe()
  os.exit()
end
