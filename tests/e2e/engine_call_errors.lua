-- Engine calls with bad arguments: the terminal names the script line of each call, once
-- per message and line with the count of repeats at exit. Fonts that cannot be loaded are
-- logged.
function main()
  level.add("box", "mesh")
  obj.box:material("nothing")
  level.add("thing", "")
  for i = 1, 3 do
    obj.box:material("")
  end
  text.loadFont("missing")
  text.loadFont("lost", "lost.qzf")
  text.loadFont("odd", "odd.qzf")
  os.exit()
end
