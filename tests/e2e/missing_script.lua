-- Never run: the engine is started on a script file that does not exist.
function main() end
