-- Ends the run once the case's driver has made the file "done" (drive_input in lib.sh), to
-- be called every frame.
function endWhenDriverIsDone()
  local done = io.open("done")
  if done then
    done:close()
    os.exit()
  end
end
