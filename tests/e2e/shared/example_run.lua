-- Runs an example start file for an end-to-end case: each frame the example's own perframe
-- runs, then what the case does at that frame (`at[frame]`); the run ends at `last`. Time and
-- fps are pinned to a steady 60 frames a second unless `unpinned` is set.
--
--   dofile("example_run.lua")
--   runExample("scene.lua", 12, {[10] = capture("scene.bmp")})
function runExample(file, last, at, unpinned)
  dofile(file)
  local examplePerframe = perframe
  function perframe()
    if not unpinned then
      time = 1
      fps = 60
    end
    if examplePerframe then examplePerframe() end
    local action = at[engine.frame]
    if action then action() end
    if engine.frame >= last then os.exit() end
  end
end

-- An action that saves the frame being drawn.
function capture(file)
  return function() engine.saveFramebuffer(file) end
end
