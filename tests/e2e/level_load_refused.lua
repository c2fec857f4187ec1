-- level.load of names that are no level: a named pipe, a link to an endless device, a
-- folder, a file cut short, a tag no level has (an escape sequence), an OBJ line that cannot
-- be read. Each fails at once with the message scripts know, followed on the terminal by its
-- reason; the run goes on.
engine.window.size.x = 320
engine.window.size.y = 240
dofile("results.lua")

function main()
  for _, file in ipairs({"pipe.qzl", "zero.obj", "folder.qzl", "short.qzl", "tag.qzl", "bad.obj"}) do
    level.load(file)
  end
  endWithResults("result.txt", {"loaded on"})
end
