#include "scene/Physics.h"

#include <cmath>
#include <vector>

#include <ode/ode.h>

#include "scene/PolyMesh.h"
#include "script/Script.h"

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
