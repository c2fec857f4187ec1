-- A script that misuses the engine's tables over a few hundred frames: every bound field
-- written with odd values and read back, every function called with odd arguments, and
-- finalizers that print, raise and write bound variables while it all goes on. The run
-- must end cleanly with no sanitizer report.

-- Tables the engine fills; the standard library's own functions are left alone.
local roots = {"engine", "os", "keyboard", "mouse", "text", "font", "audio", "animation",
               "camera", "fog", "gl", "hardware", "hardwarehack", "image", "imageTools",
               "level", "levelManager", "mat", "material", "obj", "physics", "sceneGraph",
               "shader", "texture", "water"}
-- Functions that end the run, start the script again, launch programs or stop the frames.
local skipped = {["os.exit"] = true, ["os.execute"] = true, ["engine.reloadScript"] = true,
                 ["engine.pause"] = true}
local standardOs = {clock = true, date = true, difftime = true, getenv = true, remove = true,
                    rename = true, setlocale = true, tmpname = true}

local cyclic = {}
cyclic.self = cyclic
local proxy = newproxy(true)
local odd = {
  false, true, 0, -1, 0.5, -0.5, 1e308, -1e308, 1 / 0, -1 / 0, 0 / 0, 2 ^ 31, -2 ^ 31 - 1,
  2 ^ 53, 4294967296, "", "x", "\0x", "%s%n%d", string.rep("a", 4096), "-1", "1e308",
  {}, {1, 2, 3}, {x = 1, y = "y"}, cyclic, print, function() error("raised") end,
  coroutine.create(function() end), proxy,
}
local oddCount = #odd

-- The work: one entry per call or per field, spread over the frames.
local work = {}
local seen = {}
local functionCount, fieldCount = 0, 0

local function collect(path, t, depth)
  if seen[t] or depth > 4 then return end
  seen[t] = true
  local keys = {}
  for k in pairs(t) do
    if type(k) == "string" then keys[#keys + 1] = k end
  end
  table.sort(keys)
  for _, k in ipairs(keys) do
    local name = path .. "." .. k
    local ok, v = pcall(function() return t[k] end)
    if not ok or skipped[name] or (path == "os" and standardOs[k]) then
      -- left alone
    elseif type(v) == "function" then
      work[#work + 1] = {kind = "call", name = name, f = v}
      functionCount = functionCount + 1
    elseif type(v) == "table" then
      collect(name, v, depth + 1)
    else
      work[#work + 1] = {kind = "field", name = name, t = t, k = k}
      fieldCount = fieldCount + 1
    end
  end
end


local calls, writes, failures = 0, 0, 0

local function try(f, ...)
  local ok = pcall(f, ...)
  if not ok then failures = failures + 1 end
end

local function misuseFunction(f)
  try(f)
  for i = 1, oddCount do
    local v = odd[i]
    try(f, v)
    try(f, v, v)
    try(f, "x", v)
    try(f, v, 1, 1, 1)
    try(f, "x", v, v, v, v)
    calls = calls + 5
  end
  try(f, odd[1], odd[2], odd[3], odd[4], odd[5], odd[6], odd[7], odd[8], odd[9], odd[10])
  calls = calls + 2
end

local function misuseField(t, k)
  local original = t[k]
  for i = 1, oddCount do
    try(function()
      t[k] = odd[i]
      local _ = t[k]
    end)
    writes = writes + 1
  end
  try(function() t[k] = original end)
end

-- Finalizers that print, raise, and write and read bound variables while they collect.
local function finalizer(body)
  local p = newproxy(true)
  getmetatable(p).__gc = body
  return p
end

local function dropFinalizers(frame)
  finalizer(function() print("finalizer " .. frame) end)
  finalizer(function() error("finalizer raised " .. frame) end)
  finalizer(function()
    engine.title = "finalizer title " .. frame
    local _ = engine.title .. os.name .. tostring(engine.frame)
  end)
  finalizer(function() mouse.pos.x = frame end)
end

collectgarbage("setpause", 50)

-- One object of each kind, so that their tables and methods are misused as well.
local kinds = {"mesh", "camera", "panel", "thumbnails", "videopanel", "textpanel", "spotlight",
               "pointlight", "hair", "line", "instance", "circle", "sphere", "box", "disk",
               "line2d", "point", "material", "particle", "particle2d", "null", "curve"}

function main()
  -- Sizes no window can take are refused; the window stays as it is.
  engine.window.size.x = 100000
  engine.window.size.y = 65535
  engine.window.apply()
  for _, kind in ipairs(kinds) do level.add("the_" .. kind, kind) end
  for _, root in ipairs(roots) do
    if type(_G[root]) == "table" then collect(root, _G[root], 1) end
  end
end

-- At least this many frames, and until every entry had its turn.
local frames = 300
local index = 1
local perFrame
local frame = 0

function perframe()
  perFrame = perFrame or math.ceil(#work / (frames - 10))
  frame = frame + 1
  -- A finalizer's error surfaces wherever the collector runs it: every step is protected.
  pcall(dropFinalizers, frame)
  pcall(collectgarbage, "step")
  for _ = 1, perFrame do
    local entry = work[index]
    if not entry then break end
    index = index + 1
    if entry.kind == "call" then
      pcall(misuseFunction, entry.f)
    else
      pcall(misuseField, entry.t, entry.k)
    end
  end
  if frame >= frames and index > #work then
    local f = io.open("result.txt", "w")
    f:write(string.format("functions %d fields %d calls %d writes %d window %dx%d\n",
      functionCount, fieldCount, calls, writes, engine.window.size.x, engine.window.size.y))
    f:close()
    os.exit()
  end
end
