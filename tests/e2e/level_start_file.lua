-- Never run: the engine is started on a level file, which sets no user script.
function main() end
