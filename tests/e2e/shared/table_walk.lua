-- The walk over the engine's tables that the runs calling every function share:
--
--   dofile("table_walk.lua")   -- the engine's dofile returns nothing: the global below
--   walkTables(roots, skipped, visit)
--
-- Goes through the tables named by the globals in `roots` and the tables below them, four
-- levels deep and each table once, their string keys in sorted order, listing each table and
-- reading each entry in protected mode (a table whose listing raises is walked as far as it
-- listed), and calls visit(name, table, key, value, depth) for every function and every value
-- that is not a table. An entry that raises when read, a name in `skipped` (as
-- "os.exit") and the standard library's own functions in os are left alone.
local standardOs = {clock = true, date = true, difftime = true, getenv = true, remove = true,
                    rename = true, setlocale = true, tmpname = true}

function walkTables(roots, skipped, visit)
  local seen = {}
  local function walk(path, t, depth)
    if seen[t] or depth > 4 then return end
    seen[t] = true
    local keys = {}
    pcall(function()
      for k in pairs(t) do
        if type(k) == "string" then keys[#keys + 1] = k end
      end
    end)
    table.sort(keys)
    for _, k in ipairs(keys) do
      local name = path .. "." .. k
      local ok, v = pcall(function() return t[k] end)
      if not ok or skipped[name] or (path == "os" and standardOs[k]) then
        -- left alone
      elseif type(v) == "table" then
        walk(name, v, depth + 1)
      else
        visit(name, t, k, v, depth)
      end
    end
  end
  for _, root in ipairs(roots) do
    if type(_G[root]) == "table" then walk(root, _G[root], 1) end
  end
end
