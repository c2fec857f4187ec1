#pragma once

#include <string>

#include <lua.hpp>

#include "core/Path.h"

struct Particle;

// Gives the emitter a sprite texture of its own from an image file; the one it had is freed.
// False, the emitter unchanged, with the loader's reason in `error`.
bool loadParticleTexture(Particle& emitter, const Path& file, std::string& error);

// The method load(file) of a 3D particle emitter's table: its sprite.
int particleLoad(lua_State* L);
