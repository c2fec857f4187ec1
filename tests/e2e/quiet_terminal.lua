-- A few frames with the sound library trying a device that is not there and no shaders
-- folder: what those libraries and steps say goes to the logs, not to the terminal.
engine.window.size.x = 160
engine.window.size.y = 120

function main() end

function perframe()
  time = 1
  fps = 60
  if engine.frame >= 3 then os.exit() end
end
