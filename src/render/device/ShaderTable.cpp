#include "render/device/ShaderManager.h"
#include "script/Script.h"

int shaderReload(lua_State* L) {
    const std::string path = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    shaderManager.reloadShader(path);
    return 0;
}

void registerShaderTable() {
    Script& script = Script::instance();
    if (ScriptVariable* table = script.addTable("shader")) table->addFunction(script, "reload", shaderReload);
}
