#pragma once

#include <cstdint>

#include <lua.hpp>

// How the engine's functions reach scripts. Every engine function a script can call is pushed
// by pushEngineFunction, where it is bound (the binding tree's function nodes, the engine's
// globals, a sound's methods), so that a new one follows the rule without anyone placing
// anything in its body:
// - it runs as engine work under way (Script::work), so that script code run in its middle
//   (a finalizer at any allocation, a debug hook, a metamethod of an argument) cannot free
//   what it holds;
// - when it is the outermost engine call, what waits runs as it returns;
// - a request that waits (bound as such: deletes, renames, Level switches, loads and saves),
//   asked for while engine work is under way, is kept with its arguments and made as the
//   outermost call returns, or before the next frame.

enum class EngineFunctionKind : uint8_t {
    Work,     // runs as engine work under way
    Request,  // waits while engine work is under way, else runs as Work
    Script,   // runs a script (dofile): its code is the script's own, not engine work
};

// Pushes `function` for scripts as a closure of the `upvalues` values on top (popped), which
// `function` reads as its upvalues 1 to `upvalues`, as lua_pushcclosure would (at most 2).
void pushEngineFunction(lua_State* L, lua_CFunction function, int upvalues = 0,
                        EngineFunctionKind kind = EngineFunctionKind::Work);
