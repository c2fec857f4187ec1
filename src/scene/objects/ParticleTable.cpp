// The load method of a 3D particle emitter's script table.
#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "scene/ImageWork.h"
#include "scene/Level.h"
#include "scene/objects/Particle.h"
#include "script/Script.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

int Particle::load(lua_State* L) {
    const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 2) {
        report("Particle2d Error: Bad arguments");
        return 0;
    }
    std::string name;
    if (!args[0].isTable()) {
        report("Particle2d error: bad arguments");
    } else if (const ScriptVariable* entry = args[0].findChild("name"); entry && entry->isString()) {
        name = entry->stringValue;
    }
    std::string file;
    if (!args[1].isString())
        report("Particle2d error: bad arguments");
    else
        file = args[1].stringValue;
    if (name.empty()) {
        report("Particle2d error (internal): no name given");
        return 0;
    }
    // A table whose name entry was changed reaches no emitter.
    if (!currentLevel || !currentLevel->particleMap.contains(name)) return 0;
    // The sprite's texture comes from the renderer's loader.
    const Path path(file);
    std::string reason;
    const auto load = imageWork().loadParticleTexture;
    if (!load || !load(*currentLevel->particleMap.get(name), path, reason))
        report("Error loading file '" + path.relative() + "', " + reason);
    return 0;
}
