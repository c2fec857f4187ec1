-- Walks the binding tree of the running engine and writes every name a script can reach into
-- names.txt, one dotted name a line, in the form docs/ declares them (see reference.check):
--   engine.window.size.x        a global table's field, function or subtable
--   obj.<mesh>.pos.x            the obj table of an object of that kind (level.add keyword)
--   mat.<material>.diffuse.r    a material's table
--   image.<texture>.save        a picture's table (texture.add); font.<font>.leading alike
--   <sound>.play                the table audio.load gives
-- Globals the script itself defines and the standard Lua library are left out of names.txt;
-- standard.txt lists those of them that are there, and their fields, for the names the prose
-- of docs/ gives (`os.clock`, `os.getenv == nil`). The first frame then calls every function
-- in the call forms the docs' rows give (see callForms below).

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
-- The socket library the engine preloads: its roots are named, its contents are its own
-- (standard.txt lists them, for the prose).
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

local sound  -- the table audio.load gives, whose methods the calls of the call forms use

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
  sound = audio.load("sound.wav")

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
        if type(value) == "table" then
          for k in pairs(value) do
            if type(k) == "string" then standardNames[#standardNames + 1] = root .. "." .. k end
          end
        end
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

-- The call forms of the reference's rows (call_forms.txt, from reference.check): every
-- documented function is called in each form its row gives, with a value of each argument's
-- kind, so that a row whose arguments the engine refuses fails the check. An argument is
-- read as a Lua expression in which each word stands for a value of its kind. `[...]` parts
-- are optional: the form is called with and without them.
local words = {
  string = [[name kind type file path source destination text words delimiter program
    arguments old new]],
  number = [[i n t x y z w h r g b a v slot rate degrees width height bytesPerPixel size
    seconds factor distance bits places number value index]],
  boolean = "on texturesAsFiles",
  vector = "vector from velocity radius",
  table = "table",
  key = "key",             -- a key of `table`
  corner = "v1 v2 v3",     -- a polymesh's corner
  object = "mesh object font",
}
local objectNames = {mesh = "mesh", object = "mesh", font = "font"}  -- the walk's own
local valueOfKind = {
  string = function(word) return "ref_" .. word end,  -- names no object and no file
  number = function() return 1 end,
  boolean = function() return true end,
  vector = function() return {x = 1, y = 1, z = 1} end,
  table = function() return {x = 1} end,
  key = function() return "x" end,
  corner = function() return {pos = {x = 0, y = 0, z = -1}} end,
  object = function(word) return objectNames[word] end,
}
local kindOf = {}
for kind, list in pairs(words) do
  for word in list:gmatch("%S+") do kindOf[word] = kind end
end
local function valueOf(word)
  local kind = kindOf[word]
  return kind and valueOfKind[kind](word)
end

-- Functions that end the run, start the script again or launch programs, and the engine's
-- own access to bound variables by their index; engine.pause is followed by engine.resume at
-- once, and levelManager.new, which leaves the walk's objects behind in another Level, comes
-- last.
local notCalled = {["os.exit"] = true, ["os.execute"] = true, ["engine.reloadScript"] = true,
                   cSetFunc = true, cGetFunc = true}
local callsLast = {["levelManager.new"] = true}

local function pack(...) return {n = select("#", ...), ...} end

-- The table that holds a declared function and the function, or nil.
local function resolve(name, sound)
  if name:find("[%[\"]") then return nil end
  local holder, value = nil, _G
  for part in name:gmatch("[^.]+") do
    if type(value) ~= "table" then return nil end
    holder = value
    if part == "<sound>" then
      value = sound
    else
      value = value[part:match("^<(.*)>$") or part]
    end
  end
  return holder, value
end

-- The argument lists of a form's argument text: without and with its optional parts.
local function variants(text)
  local shortest = text:gsub("%b[]", "")
  local longest = text:gsub("[%[%]]", "")
  if shortest == longest then return {text} end
  return {shortest, longest}
end

-- The values of an argument list, or nil and what is wrong with it.
local function arguments(text)
  local chunk, err = loadstring("return " .. text)
  if not chunk then return nil, "its arguments are no Lua expressions (" .. err .. ")" end
  local unknown
  setfenv(chunk, setmetatable({}, {__index = function(_, word)
    local value = valueOf(word)
    if value == nil then unknown = unknown or word end
    return value
  end}))
  local values = pack(pcall(chunk))
  if unknown then
    return nil, "the argument word '" .. unknown .. "' is not one the reference test knows " ..
                "(reference.lua's `words`)"
  end
  if not values[1] then return nil, "its arguments raise: " .. tostring(values[2]) end
  return {n = values.n - 1, unpack(values, 2, values.n)}
end

local function callForms(sound)
  local calls, lastCalls, problems = {}, {}, {}
  for line in io.lines("call_forms.txt") do
    local where, name, form = line:match("^([^\t]*)\t([^\t]*)\t(.*)$")
    local holder, f = resolve(name, sound)
    if type(f) == "function" and not notCalled[name] then
      local head, text = form:match("^(.-)%((.*)%)$")
      if form == "-" then
        problems[#problems + 1] = where .. ": `" .. name .. "` is a function and its row gives no call form"
      elseif not head then
        problems[#problems + 1] = where .. ": `" .. form .. "` is no call"
      else
        for _, variant in ipairs(variants(text)) do
          local args, err = arguments(variant)
          -- A name of a group that shares another name's form is shown with it.
          local shown = head .. "(" .. variant .. ")"
          if head:gsub('%["(.-)"%]', ".%1"):match("[^.:]*$") ~= name:match("[^.]*$") then
            shown = name .. "` as `" .. shown
          end
          if args then
            local list = callsLast[name] and lastCalls or calls
            list[#list + 1] = {where = where, name = name, shown = shown, f = f,
                               self = head:find(":") and holder or nil, args = args}
          else
            problems[#problems + 1] = where .. ": `" .. shown .. "`: " .. err
          end
        end
      end
    end
  end
  for _, call in ipairs(lastCalls) do calls[#calls + 1] = call end

  local listing = io.open("calls.txt", "w")
  for i, call in ipairs(calls) do
    listing:write(i, "\t", call.where, "\t", call.name, "\t", call.shown, "\n")
    -- The engine's refusals go to the log after this line (reference.check reads them).
    print("reference call " .. i)
    local ok, err
    if call.self then
      ok, err = pcall(call.f, call.self, unpack(call.args, 1, call.args.n))
    else
      ok, err = pcall(call.f, unpack(call.args, 1, call.args.n))
    end
    if call.name == "engine.pause" then engine.resume() end
    if not ok then
      problems[#problems + 1] = call.where .. ": `" .. call.shown .. "` raises: " .. tostring(err)
    end
  end
  print("reference calls done")
  listing:close()
  local f = io.open("call_problems.txt", "w")
  for _, problem in ipairs(problems) do f:write(problem, "\n") end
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

-- The calls in the first frame, the end in the second.
function perframe()
  if engine.frame > 1 then os.exit() end
  local ok, err = pcall(callForms, sound)
  if not ok then
    local f = io.open("call_problems.txt", "a")
    f:write("the calls of the call forms raised: ", tostring(err), "\n")
    f:close()
  end
end
