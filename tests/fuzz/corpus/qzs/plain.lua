function main() print("x" .. 1) end
local t = {a = 1, [2] = "b"}
