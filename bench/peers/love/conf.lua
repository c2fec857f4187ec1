-- LÖVE's window for the peers benchmark: the player's size, no vsync.
function love.conf(t)
  t.identity = "qzplayer-peers"
  t.window.title = "peers"
  t.window.width = 1024
  t.window.height = 768
  t.window.vsync = 0
  t.window.resizable = false
end
