-- A level whose picture is stored in it (a.qzl, made by make_level.lua), saved with its
-- pictures as files onto a disk too small for the picture file: the save is refused with the
-- disk's reason, and the part of the picture file that was written is removed.
function main()
  level.load("a.qzl")
  level.save("full/b.qzl", true)
  os.exit()
end
