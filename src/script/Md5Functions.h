#pragma once

#include <lua.hpp>

// md5(text) and md5File(path): the digest as 32 lower-case hexadecimal digits.
int scriptMd5(lua_State* L);
int scriptMd5File(lua_State* L);

// Sets the globals md5 and md5File.
void registerMd5Functions();
