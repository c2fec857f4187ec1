-- Images before and after the window: a blank image made by top-level code (no GL yet),
-- pixels written and saved in main(), the saved file loaded as the cursor texture, and a
-- texture level change. Ends at the third frame.
dofile("results.lua")
texture.add("early", 8, 4, 3)

function main()
  image.early:setValue(7, 3, 1, 0, 0)
  image.early:save("early.bmp")
  mouse.load("early.bmp")
  texture.add("late", 2, 2, 4)
  texture.delete("late")
  engine.textureLevel = 1
end

function perframe()
  if engine.frame == 3 then
    endWithResults("result.txt", {tostring(image.late) .. " " .. image.early.size.x .. " " .. hardware.textureMemoryUsed})
  end
end
