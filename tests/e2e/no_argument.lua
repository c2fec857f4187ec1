-- Never run: the engine is started without a start file.
function main() end
