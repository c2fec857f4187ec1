// The method of a 2D particle emitter's script table.
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/MethodObject.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "ui/Particle2d.h"

int Particle2d::load(lua_State* L) {
    ScriptArgs args(L);
    ScriptMessages& messages = ScriptMessages::instance();
    if (args.count() != 2) {
        messages.add("Particle2d Error: Bad arguments");
        return 0;
    }
    if (!args[1].isTable()) messages.add("Particle2d error: bad arguments");
    if (!args[2].isString()) messages.add("Particle2d error: bad arguments");
    const auto found = methodObject(args, &Level::particle2dMap);
    if (!found.named) {
        messages.add("Particle2d error (internal): no name given");
        return 0;
    }
    // A name that names no emitter of the current Level adds no map entry.
    if (found.object) found.object->loadTexture(std::string(args[2].text()));
    return 0;
}
