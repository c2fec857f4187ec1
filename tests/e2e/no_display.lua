-- Never run: the player is started where no display can be opened (see the check).
function main() os.exit() end
