/*
 * Lets script code add materials to the current Level and delete them: registerMaterialTable binds
 * both functions, and material.add checks that it got exactly one string before addLevelMaterial
 * passes the name on to addObject.
 */
#include "kinds/MaterialTable.h"

#include "core/ScriptMessages.h"
#include "kinds/LevelAdd.h"
#include "scene/Level.h"
#include "scene/MaterialTable.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

int materialAdd(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1 || !args[1].isString())
        report("add material bad args");
    else
        addLevelMaterial(std::string(args[1].text()));
    return 0;
}

}  // namespace

void registerMaterialTable() {
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("material");
    if (!table) return;
    table->addFunction(script, "add", materialAdd);
    table->addFunction(script, "delete", materialDelete, EngineFunctionKind::Request);
}

// Without a current Level the call does nothing and reports nothing.
void addLevelMaterial(const std::string& name) {
    if (currentLevel) addObject(*currentLevel, name, "material");
}
