-- Writes the file of results a run's check reads, then ends the run:
--
--   dofile("results.lua")   -- the engine's dofile returns nothing: the globals below
--   endWithResults("results.txt", lines)   -- each entry of lines a line of the file; os.exit()
--   writeResults("results.txt", lines)     -- the file alone, as far as the run has come
function writeResults(file, lines)
  local f = assert(io.open(file, "w"))
  for _, line in ipairs(lines) do f:write(tostring(line), "\n") end
  f:close()
end

function endWithResults(file, lines)
  writeResults(file, lines)
  os.exit()
end
