#pragma once

#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Vector3.h"

class Level;
class ScriptVariable;
struct SceneNode;

// A polyline that level files bring along; scripts sample it by arc length.
struct Curve {
    SceneNode* node = nullptr;
    std::vector<Vector3> points;
    bool closed = false;
    int type = 1;  // 1 = polyline
    bool visible = true;
    Vector3 pos;
    Vector3 rot;
    Vector3 scale;
    std::string name;
    ScriptVariable* table = nullptr;

    // The point at arc-length fraction t (wrapped into [0, 1]) in the curve's own frame,
    // and the same point in global coordinates of the Level's scene graph.
    Vector3 localPositionAt(float t) const;
    Vector3 positionAt(Level& level, float t) const;

    // Script method getPos(t).
    static int getPos(lua_State* L);
};
