-- A finalizer that runs at any allocation of material.delete (as its table goes) finds the
-- material already out of the Level: a polymesh it gives the material keeps its own, with
-- "Error, material 'doomed' not found"; a polymesh it makes takes the first material that
-- stays; a field it reads through a table kept before is still the material's; a material it
-- adds under the name is refused until the delete is done, which then leaves the name free.
-- Every polymesh names a material after, and a save of the Level loads back whole. results.txt gets, for
-- each action, the outcomes seen over every allocation until the finalizer no longer fires.
dofile("results.lua")
dofile("triangle.lua")
dofile("finalizer_steps.lua")
local steps = finalizerSteps

local lines = {}

local function materialOf(name)
  local o = obj[name]
  return o and tostring((o:material())) or "none"
end

-- "doomed" comes first: a polymesh made without a material would take it.
local function scene(n)
  levelManager.new()
  level.name = "case" .. n
  level.add("doomed", "material")
  level.add("keep", "material")
  mat.doomed.diffuse.r = 0.5
  addTriangle("q")
  obj.q:material("keep")
end

local actions = {
  {"gives", function() obj.q:material("doomed") end},
  {"makes", function() if not obj.fresh then addTriangle("fresh") end end},
  {"reads", function(kept) readBack = kept.diffuse.r end},
  {"adds", function() level.add("doomed", "material") end},
}

local levels = 0

function main()
  -- Named, so that leaving it for the cases' Levels keeps its tables apart.
  level.name = "start"
  collectgarbage("setpause", 0)
  for _, action in ipairs(actions) do
    local outcomes, seen = {}, {}
    for n = 1, 200 do
      levels = levels + 1
      scene(levels)
      local kept = mat.doomed
      readBack = nil
      steps.arm(n, function() action[2](kept) end)
      material.delete("doomed")
      local fired = steps.disarm()
      if not fired then break end
      local outcome = string.format("q %s, fresh %s, doomed %s, read %s", materialOf("q"), materialOf("fresh"),
                                    tostring(mat.doomed), tostring(readBack))
      level.add("doomed", "material")
      outcome = outcome .. ", added after " .. type(mat.doomed)
      level.save("case.qzl", false)
      levelManager.new()
      levels = levels + 1
      level.name = "case" .. levels
      level.load("case.qzl")
      outcome = outcome .. string.format("; loaded q %s, fresh %s", materialOf("q"), materialOf("fresh"))
      if not seen[outcome] then
        seen[outcome] = true
        outcomes[#outcomes + 1] = outcome
      end
    end
    table.sort(outcomes)
    lines[#lines + 1] = action[1] .. ": " .. table.concat(outcomes, " | ")
  end
  collectgarbage("setpause", 200)
  endWithResults("results.txt", lines)
end
