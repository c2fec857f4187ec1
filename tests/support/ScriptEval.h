#pragma once

#include <gtest/gtest.h>

#include <string>

#include "script/Script.h"

// The value of a script expression as tostring gives it; "<none>" when that is no text.
inline std::string evalScript(const std::string& expression) {
    EXPECT_TRUE(Script::instance().doString("__result = tostring(" + expression + ")")) << expression;
    lua_State* L = Script::instance().luaState;
    lua_getglobal(L, "__result");
    std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    lua_pop(L, 1);
    return text;
}
