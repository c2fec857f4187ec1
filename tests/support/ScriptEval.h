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

// Lua for the tests of finalizers that raise: garbage() leaves behind one object whose
// finalizer raises "finalizer raised" while the global `armed` is true (and counts that
// in `raised`); arm() finishes the
// collector's cycle and sets `armed`. The collector is made eager, so that after arm() the
// next allocation runs the finalizers (a raising finalizer leaves the collector idle until
// the memory in use doubles, hence arm() before each round); relaxCollector() undoes it.
inline const char* const raisingGarbage = R"lua(
armed = false
raised = 0
function garbage()
  local p = newproxy(true)
  getmetatable(p).__gc = function()
    if armed then
      raised = raised + 1
      error("finalizer raised", 0)
    end
  end
end
function arm()
  collectgarbage("step")
  armed = true
end
collectgarbage("setpause", 0)
collectgarbage("setstepmul", 1000000)
)lua";

inline void relaxCollector() {
    Script::instance().doString("armed = false collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)");
}
