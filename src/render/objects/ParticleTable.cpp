// The load method of a 3D particle emitter's script table.
#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "render/objects/ParticleTexture.h"
#include "scene/Level.h"
#include "scene/objects/Particle.h"
#include "script/ScriptArgs.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

int particleLoad(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report("Particle2d Error: Bad arguments");
        return 0;
    }
    std::string name;
    if (!args[1].isTable())
        report("Particle2d error: bad arguments");
    else
        name = args.name();
    std::string file;
    if (!args[2].isString())
        report("Particle2d error: bad arguments");
    else
        file = args[2].text();
    if (name.empty()) {
        report("Particle2d error (internal): no name given");
        return 0;
    }
    // A table whose name entry was changed reaches no emitter.
    if (!currentLevel || !currentLevel->particleMap.contains(name)) return 0;
    const Path path(file);
    std::string reason;
    if (!loadParticleTexture(*currentLevel->particleMap.get(name), path, reason))
        report("Error loading file '" + path.relative() + "', " + reason);
    return 0;
}
