-- Boxes on, with a display: a failed level.load is reported on standard error as well as in
-- its box, and an error far wider than the screen comes to its box in lines the screen holds.
function main()
  level.load("missing.qzl")
  local words = {}
  for i = 1, 80 do words[i] = "word" .. i end
  local text = "a long error: " .. table.concat(words, " ") .. " " .. string.rep("x", 250) .. " end"
  local f = io.open("long.txt", "w")
  f:write(text)
  f:close()
  os.error(text)
  os.exit()
end
