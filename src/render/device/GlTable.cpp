#include "render/device/GlTable.h"

#include <GL/gl.h>

#include "core/ScriptMessages.h"
#include "render/images/Textures.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

// Top-level script code runs before the window: its gl calls have no context to reach.
int luaGlBegin(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        ScriptMessages::instance().add("GL Error");
        return 0;
    }
    if (args[1].text() == "triangles" && glContextReady()) glBegin(GL_TRIANGLES);
    return 0;
}

int luaGlEnd(lua_State* L) {
    lua_settop(L, 0);
    if (glContextReady()) glEnd();
    return 0;
}

int luaGlVertex(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 3) {
        ScriptMessages::instance().add("GL Error");
        return 0;
    }
    // A coordinate that is not a number is sent as 0.
    float v[3] = {};
    for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(args[i + 1].number());
    if (glContextReady()) glVertex3f(v[0], v[1], v[2]);
    return 0;
}

void registerGlTable() {
    Script& script = Script::instance();
    if (ScriptVariable* table = script.addTable("gl")) {
        table->addFunction(script, "begin", luaGlBegin);
        table->addFunction(script, "end", luaGlEnd);
        table->addFunction(script, "vertex", luaGlVertex);
    }
}
