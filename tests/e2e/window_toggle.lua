-- Counts the runs of main(); after the second one and a few frames, ends the run.
mains = 0
framesSinceMain = 0

function main()
  mains = mains + 1
  framesSinceMain = 0
  local f = io.open("mains.txt", "a")
  f:write("main " .. mains .. "\n")
  f:close()
end

function perframe()
  framesSinceMain = framesSinceMain + 1
  if mains == 2 and framesSinceMain > 3 then
    os.exit()
  end
end
