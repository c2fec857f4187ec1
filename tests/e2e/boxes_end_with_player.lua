-- A box that waits for the user (os.error) while the player is ended.
function main()
  os.error("a box that waits")
end

function perframe()
  os.exit()
end
