#include "render/device/ShaderManager.h"
#include "script/Script.h"

namespace {

// The manager of the last registration; the application's outlives its script state.
ShaderManager* reloadTarget = nullptr;

int shaderReload(lua_State* L) {
    const std::string path = luaL_checkstring(L, 1);
    lua_settop(L, 0);
    if (reloadTarget) reloadTarget->reloadShader(path);
    return 0;
}

}  // namespace

void registerShaderTable(ShaderManager& manager) {
    reloadTarget = &manager;
    Script& script = Script::instance();
    if (ScriptVariable* table = script.addTable("shader")) table->addFunction(script, "reload", shaderReload);
}
