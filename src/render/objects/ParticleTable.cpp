// The load method of a 3D particle emitter's script table.
#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "render/objects/ParticleTexture.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "scene/objects/Particle.h"
#include "script/ScriptArgs.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

// Checks the arguments, finds the emitter named by the table and loads its sprite; errors go to
// the script messages, and the script gets no return value.
int particleLoad(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report("Particle2d Error: Bad arguments");
        return 0;
    }
    // A wrong type is only reported; the call goes on, with an empty file name if argument 2 is no
    // string.
    if (!args[1].isTable()) report("Particle2d error: bad arguments");
    std::string file;
    if (!args[2].isString())
        report("Particle2d error: bad arguments");
    else
        file = args[2].text();
    const auto found = methodObject(args, &Level::particleMap);
    if (!found.named) {
        report("Particle2d error (internal): no name given");
        return 0;
    }
    // An unknown name ends the call without a message.
    if (!found.object) return 0;
    const Path path(file);
    std::string reason;
    if (!loadParticleTexture(*found.object, path, reason))
        report("Error loading file '" + path.relative() + "', " + reason);
    return 0;
}
