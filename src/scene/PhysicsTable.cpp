// physics.trace, on the current Level's camera and collide polymeshes.
#include "core/ScriptMessages.h"
#include "scene/Camera.h"
#include "scene/Collision.h"
#include "scene/Level.h"
#include "scene/Physics.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

namespace {

// A vector3d argument: the entries named x, y and z; other entries leave their component 0.
// A component that is not a number counts as 0.
Vector3 vectorOf(const ScriptValue& table) {
    return Vector3(static_cast<float>(table.field(scriptKeys::x).number()),
                   static_cast<float>(table.field(scriptKeys::y).number()),
                   static_cast<float>(table.field(scriptKeys::z).number()));
}

// The end of trace(from, velocity, radius); false after a reported error.
bool traceCall(lua_State* L, Vector3& end) {
    const auto message = [](const char* text) {
        ScriptMessages::instance().add(text);
        return false;
    };
    ScriptArgs args(L);
    if (args.count() != 3) return message("Trace Error: bad arguments");
    const ScriptValue from = args[1], velocity = args[2], radius = args[3];
    if (!from.isTable()) return message("Trace Error: bad arguments, from must be a vector3d");
    if (from.size() != 3) return message("Trace Error: bad arguments, from wrong size");
    if (!velocity.isTable()) return message("Trace Error: bad arguments, velocity must be vector3d");
    if (velocity.size() != 3) return message("Trace Error: bad arguments, velocity vector wrong size");
    if (!radius.isTable()) return message("Trace Error: bad arguments, radius vector must be vector3d");
    if (radius.size() != 3) return message("Trace Error: bad arguments, radius wrong number of arguments");
    Level* level = currentLevel;
    if (!level || !level->camera) return false;
    Camera& camera = *level->camera;
    const Vector3 saved = camera.scale;
    camera.scale = vectorOf(radius);
    end = collideWithMeshes(camera, level->collideMeshes, vectorOf(from), vectorOf(velocity));
    camera.scale = saved;
    return true;
}

}  // namespace

// The table is pushed after the arguments are gone (see ScriptResults.h).
int physicsTrace(lua_State* L) {
    Vector3 end;
    if (!traceCall(L, end)) return 0;
    pushNumberTable(L, {{"x", end.x}, {"y", end.y}, {"z", end.z}});
    return 1;
}
