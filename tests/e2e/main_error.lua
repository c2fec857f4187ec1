-- main() stops on a script error: the terminal and the box name its file and line.
function main()
  local player = {}
  player.pos.x = 1
end
