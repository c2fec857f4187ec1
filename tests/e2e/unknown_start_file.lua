-- Never run: the engine is started on start files it does not accept (see the .check).
function main() os.exit(0) end
