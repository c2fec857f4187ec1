#pragma once

#include <string>

#include <lua.hpp>
#include <ode/common.h>

#include "core/Vector3.h"

// The physics settings scripts see in the table physics, and the one physics world. The
// world holds a body per collide or dynamic polymesh and is never stepped: collision is
// the engine's own, and gravity reaches only the walking camera.
struct PhysicsState {
    dWorldID world = nullptr;
    Vector3 gravity{0.0f, -1.0f, 0.0f};
    std::string collide = "slide";  // kept for scripts; collision always slides
};

extern PhysicsState physicsState;

// Engine start-up step: the world (when no level load made it already) and the physics
// table.
void initPhysics();
// Run by the frame update after the animations; the world is never stepped.
void updatePhysics();
// The world, made on first need: a level start file loads before the engine start-up.
dWorldID physicsWorld();
// Destroys the world with its bodies and closes the library; run at program exit.
void shutdownPhysics();

// physics.trace(from, velocity, radius): the collide-and-slide of an ellipsoid with the
// given radii, on the current Level's camera; a table {x, y, z} of the end position.
int physicsTrace(lua_State* L);
