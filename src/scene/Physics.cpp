#include "scene/Physics.h"

#include <cmath>
#include <vector>

#include <ode/ode.h>

#include "core/ScriptMessages.h"
#include "scene/Camera.h"
#include "scene/Collision.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

PhysicsState physicsState;

namespace {

bool odeOpen = false;

// Closes the world at exit even when the engine start-up never ran.
struct PhysicsShutdown {
    ~PhysicsShutdown() { shutdownPhysics(); }
} physicsShutdown;

// A mass block the library accepts: a positive finite mass and a positive definite
// inertia (the library stops the program on any other).
bool validMass(const dMass& m) {
    if (!(m.mass > 0.0) || !std::isfinite(m.mass)) return false;
    const dReal a = m.I[0], b = m.I[1], c = m.I[2];
    const dReal d = m.I[4], e = m.I[5], f = m.I[6];
    const dReal g = m.I[8], h = m.I[9], k = m.I[10];
    for (dReal v : {a, b, c, d, e, f, g, h, k})
        if (!std::isfinite(v)) return false;
    const dReal minor2 = a * e - b * d;
    const dReal det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    return a > 0.0 && minor2 > 0.0 && det > 0.0;
}

// A vector3d argument: the entries named x, y and z; other entries leave their component 0.
// A component that is not a number counts as 0.
Vector3 vectorOf(const ScriptValue& table) {
    return Vector3(static_cast<float>(table.field(scriptKeys::x).number()),
                   static_cast<float>(table.field(scriptKeys::y).number()),
                   static_cast<float>(table.field(scriptKeys::z).number()));
}

}  // namespace

dWorldID physicsWorld() {
    if (!odeOpen) {
        dInitODE2(0);
        odeOpen = true;
    }
    if (!physicsState.world) physicsState.world = dWorldCreate();
    return physicsState.world;
}

void initPhysics() {
    physicsWorld();
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("physics");
    if (!table) return;
    ScriptVariable* gravity = table->addTable(script, "gravity");
    if (gravity) {
        gravity->addFloat(script, "x", &physicsState.gravity.x);
        gravity->addFloat(script, "y", &physicsState.gravity.y);
        gravity->addFloat(script, "z", &physicsState.gravity.z);
    }
    table->addString(script, "collide", &physicsState.collide);
    table->addFunction(script, "trace", physicsTrace);
}

void updatePhysics() {}

void shutdownPhysics() {
    if (physicsState.world) dWorldDestroy(physicsState.world);
    physicsState.world = nullptr;
    if (odeOpen) dCloseODE();
    odeOpen = false;
    physicsState.collide.clear();
}

void PolyMesh::createPhysicsBody() {
    body = dBodyCreate(physicsWorld());
    hasBody = true;
    physicsDetached = false;
    dBodySetPosition(body, pos.x, pos.y, pos.z);
    // The mass block starts zeroed, which no mass can be scaled from: it takes the
    // library's default shape first. A zero, negative or non-finite mass never reaches
    // the library; such a body keeps its default mass.
    if (!validMass(massBlock)) dMassSetParameters(&massBlock, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0);
    if (mass > 0.0f && std::isfinite(mass)) {
        dMass adjusted = massBlock;
        dMassAdjust(&adjusted, mass);
        if (validMass(adjusted)) {
            massBlock = adjusted;
            dBodySetMass(body, &massBlock);
        }
    }
    if (dynamic) dBodyEnable(body);
    else dBodyDisable(body);
}

void PolyMesh::markPhysicsDetached() { physicsDetached = true; }

namespace {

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
    if (!currentLevel || !currentLevel->camera) return false;
    Camera& camera = *currentLevel->camera;
    const Vector3 saved = camera.scale;
    camera.scale = vectorOf(radius);
    end = collideWithWorld(camera, vectorOf(from), vectorOf(velocity));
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
