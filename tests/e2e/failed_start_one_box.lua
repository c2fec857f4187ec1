-- A script that cannot be loaded: the start fails with one box, the first message.
function main()
  local x = = 1
end
