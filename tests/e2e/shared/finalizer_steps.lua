-- Finalizers at a chosen allocation of a call, for the runs that check what a finalizer may
-- do in the middle of the engine's work:
--
--   dofile("finalizer_steps.lua")   -- the engine's dofile returns nothing: the global below
--   local steps = finalizerSteps
--   steps.arm(n, action)   -- the nth allocation of what runs next calls action() in a finalizer
--   pcall(call)
--   local fired = steps.disarm()
--
-- arm leaves the collector in its finalize phase with counting finalizers pending, stepping
-- at every allocation and running one finalizer per step. With a pause of 0 (the caller sets
-- it) the collector runs ahead of its debt, so every allocation steps. Garbage made while the
-- collector is stopped is found by one cycle, whose finalizers run newest first: the sentinel
-- made last ends the arming as the phase begins (a sentinel of an earlier arming that runs
-- late does nothing). A raising finalizer stops the collector; "restart" sets it going again.
local steps = {}

local counting, seen, target, action, fired = false, 0, 0, nil, false

local function countingGarbage(count)
  for _ = 1, count do
    local p = newproxy(true)
    getmetatable(p).__gc = function()
      if counting then
        seen = seen + 1
        if seen == target then
          fired = true
          action()
        end
      end
    end
  end
end

local arming, armed = 0, false

local function allocate()
  return {}
end

function steps.arm(step, what)
  collectgarbage("stop")
  countingGarbage(16)
  arming = arming + 1
  local own = arming
  local sentinel = newproxy(true)
  getmetatable(sentinel).__gc = function()
    if own == arming then
      armed = true
      error("armed")
    end
  end
  sentinel = nil
  armed = false
  collectgarbage("setstepmul", 5000)
  collectgarbage("restart")
  -- Nothing but the protected call allocates here.
  repeat pcall(allocate) until armed
  collectgarbage("setstepmul", 10)
  collectgarbage("restart")
  counting, seen, target, action, fired = true, 0, step, what, false
end

-- Stops counting; true when the action ran.
function steps.disarm()
  counting = false
  return fired
end

finalizerSteps = steps
