// The method of a 2D particle emitter's script table.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "script/Script.h"
#include "ui/Particle2d.h"

int Particle2d::load(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    ScriptMessages& messages = ScriptMessages::instance();
    if (args.size() != 2) {
        messages.add("Particle2d Error: Bad arguments");
        return 0;
    }
    std::string name;
    if (args[0].isTable()) {
        const ScriptVariable* entry = args[0].findChild("name");
        if (entry && entry->isString()) name = entry->stringValue;
    } else {
        messages.add("Particle2d error: bad arguments");
    }
    std::string file;
    if (args[1].isString())
        file = args[1].stringValue;
    else
        messages.add("Particle2d error: bad arguments");
    if (name.empty()) {
        messages.add("Particle2d error (internal): no name given");
        return 0;
    }
    // A name that names no emitter of the current Level adds no map entry.
    if (currentLevel && currentLevel->particle2dMap.contains(name))
        currentLevel->particle2dMap.get(name)->loadTexture(file);
    return 0;
}
