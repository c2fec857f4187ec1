-- Never run: the engine is started on a level file that does not exist.
function main() end
