/*
 * Holds the Lua source of the script helpers and turns C++ text into Lua string literals.
 * Script::init runs the helper texts one after another through doString, each as a chunk of its
 * own, so they share data only through globals: serialize prints through swrite, which keeps an
 * unfinished line in the global buffer, and fileSerialize builds its text with returnSerialize.
 * The order also matters outside the list: fileSerializeWriter must be registered before the texts
 * run, and rawnext must take the standard next before init replaces it.
 */
#include "script/LuaHelpers.h"

// Some results depend on the input's shape. explode(",", "a,b") gives a table of two pieces, but
// explode(",", ",a") drops the empty first piece and returns the plain string "a", and a text
// without the delimiter comes back as it was. math.round(7.26, 1) floors 72.6 + 0.5 to 73 and
// gives 7.3; halves go upward, so -2.5 gives -2. The serializers clear open[o] after each table,
// so one table may appear twice side by side; only nesting inside itself raises. Each level
// indents five spaces, which sub(level, 1, -6) takes off again for the closing brace.
const std::vector<std::string>& luaHelperTexts() {
    static const std::vector<std::string> texts = {
        R"lua(function math.round(num, idp)
  local mult = 10 ^ (idp or 0)
  return math.floor(num * mult + 0.5) / mult
end)lua",
        R"lua(function math.sinDegrees(t) return math.sin(t * math.pi / 180) end)lua",
        R"lua(function math.cosDegrees(t) return math.cos(t * math.pi / 180) end)lua",
        R"lua(function math.tanDegrees(t) return math.tan(t * math.pi / 180) end)lua",
        R"lua(function math.multiply(a, b)
  if type(a) == "number" then
    if b.z ~= nil then return {x = b.x * a, y = b.y * a, z = b.z * a} end
    if b.y ~= nil then return {x = b.x * a, y = b.y * a} end
    return
  end
  if type(b) == "number" then
    if a.z ~= nil then return {x = a.x * b, y = a.y * b, z = a.z * b} end
    if a.y ~= nil then return {x = a.x * b, y = a.y * b} end
    return
  end
  print("multiply error")
end)lua",
        R"lua(function math.subtract(a, b)
  if a.z ~= nil then return {x = a.x - b.x, y = a.y - b.y, z = a.z - b.z} end
  if a.y ~= nil then return {x = a.x - b.x, y = a.y - b.y} end
end)lua",
        R"lua(function math.add(a, b) return {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z} end)lua",
        R"lua(function math.cross(a, b)
  return {x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x}
end)lua",
        R"lua(function math.dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end)lua",
        R"lua(function math.square(a) return a * a end)lua",
        R"lua(function math.invert(a) return {x = -a.x, y = -a.y, z = -a.z} end)lua",
        R"lua(function math.normalize(a)
  if a.z ~= nil then
    local s = 1 / math.sqrt(a.x * a.x + a.y * a.y + a.z * a.z)
    return {x = a.x * s, y = a.y * s, z = a.z * s}
  end
  if a.y ~= nil then
    local s = 1 / math.sqrt(a.x * a.x + a.y * a.y)
    return {x = a.x * s, y = a.y * s}
  end
end)lua",
        R"lua(function math.magnitude(a)
  if a.z ~= nil then return math.sqrt(a.x * a.x + a.y * a.y + a.z * a.z) end
  if a.y ~= nil then return math.sqrt(a.x * a.x + a.y * a.y) end
end)lua",
        "math.e=2.718281828459045235360287471352",
        "rawnext=next",
        "buffer='' ",
        R"lua(function swrite(str)
  if string.find(str, "\n", 1, true) then
    buffer = buffer .. str
    buffer = string.sub(buffer, 1, -2)
    print(buffer)
    buffer = ''
  else
    buffer = buffer .. str
  end
end)lua",
        // `open` holds the tables being written: a table that holds itself is an error at
        // once instead of an ever deeper indent that ends in a stack overflow.
        R"lua(function serialize(o, level, open)
  level = level or "     "
  local kind = type(o)
  if kind == "number" then
    swrite(o .. "\n")
  elseif kind == "string" then
    swrite(string.format("%q", o) .. " \n")
  elseif kind == "boolean" then
    if o then swrite("true \n") else swrite("false \n") end
  elseif kind == "function" then
    swrite("function \n")
  elseif kind == "table" then
    open = open or {}
    if open[o] then error("cannot serialize a table that holds itself", 2) end
    open[o] = true
    swrite("{\n")
    for k, v in pairs(o) do
      swrite(level .. k .. " = ")
      serialize(v, level .. "     ", open)
    end
    swrite(string.sub(level, 1, -6) .. "}\n")
    open[o] = nil
  else
    swrite("cannot serialize a " .. kind)
  end
end)lua",
        // The pieces of the text go into one list joined once at the end, so the time
        // grows with the size of the text, not with its square.
        R"lua(do
  local concat, sub, format, tostring, type, pairs = table.concat, string.sub, string.format, tostring, type, pairs
  local function write(parts, o, level, open)
    local kind = type(o)
    if kind == "nil" then parts[#parts + 1] = "nil"
    elseif kind == "number" then parts[#parts + 1] = tostring(o)
    elseif kind == "string" then parts[#parts + 1] = format("%q", o)
    elseif kind == "boolean" then parts[#parts + 1] = o and "true" or "false"
    elseif kind == "function" then parts[#parts + 1] = "function"
    elseif kind == "table" then
      if open[o] then error("cannot serialize a table that holds itself", 3) end
      open[o] = true
      parts[#parts + 1] = "{\n"
      local inner = level .. "     "
      for k, v in pairs(o) do
        local key
        if type(k) == "number" then key = "[" .. k .. "]"
        elseif type(k) == "string" then key = '["' .. k .. '"]'
        else key = tostring(k) end
        parts[#parts + 1] = level .. key .. " = "
        write(parts, v, inner, open)
        parts[#parts + 1] = ",\n"
      end
      open[o] = nil
      parts[#parts + 1] = sub(level, 1, -6) .. "}"
    end
  end
  function returnSerialize(o, level, open)
    local parts = {}
    write(parts, o, level or "     ", open or {})
    return concat(parts)
  end
end)lua",
        // An empty delimiter would never advance the search: the text comes back whole.
        R"lua(function explode(d, p)
  if d == "" then return p end
  local pieces = {}
  local from = 1
  while true do
    local s, e = string.find(p, d, from, true)
    if s == nil then
      pieces[#pieces + 1] = string.sub(p, from)
      break
    end
    pieces[#pieces + 1] = string.sub(p, from, s - 1)
    from = e + 1
  end
  local dropped = false
  if pieces[1] == "" then
    table.remove(pieces, 1)
    dropped = true
  end
  if #pieces >= 2 then return pieces end
  if dropped then return pieces[1] end
  return p
end)lua",
        // A file named by a text is replaced whole or left as it was, and a failure raises an
        // error with its cause, as a file that cannot be opened always did; an open file
        // handle is written as the io library writes it.
        R"lua(local writeWhole = fileSerializeWriter
fileSerializeWriter = nil
function fileSerialize(t, file, tablename)
  fileSerializeBuffer = tablename .. "=" .. returnSerialize(t)
  if type(file) ~= "string" and type(file) ~= "number" then
    io.output(file)
    io.write(fileSerializeBuffer)
    io.close()
    return
  end
  local written, failure = writeWhole(file, fileSerializeBuffer)
  if not written then error(failure or "fileSerialize error: could not write the file", 2) end
end)lua",
    };
    // The static list is built on the first call and lives until the program's exit handlers, so
    // callers may walk it by reference while the texts run.
    return texts;
}

// Works byte by byte, escaping just the bytes that would end or alter a quoted literal. The three
// bytes a"b become the six bytes "a\"b", and an empty text becomes "".
std::string luaQuoted(const std::string& text) {
    std::string out;
    // Room for the text and its two quotes; each escape adds bytes beyond that, and the string
    // then grows by itself.
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        // A backslash before a real line break: Lua reads the pair as one newline, while a bare
        // break would leave the literal unfinished.
        case '\n': out += "\\\n"; break;
        // Spelled as a letter, because Lua's reader takes a raw carriage return for a line end,
        // even after a backslash.
        case '\r': out += "\\r"; break;
        // All three digits are needed: with a shorter \0, a following "1" would be read into the
        // escape as \01, a different byte.
        case '\0': out += "\\000"; break;
        // Tabs and bytes above 127 pass unchanged, so UTF-8 names keep their encoding.
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}
