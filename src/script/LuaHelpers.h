#pragma once

#include <string>
#include <vector>

// The helper functions written in Lua that every script state gets, one text per helper,
// in the order they must run (later ones use earlier ones).
const std::vector<std::string>& luaHelperTexts();

// A text as a Lua string literal in the escaped form of string.format's %q, so that any
// name, whatever it holds, stays one string in generated script text.
std::string luaQuoted(const std::string& text);
