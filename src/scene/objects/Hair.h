#pragma once

#include <string>
#include <vector>

#include <lua.hpp>

#include "core/Path.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"

class Level;
class ScriptVariable;
struct PolyMesh;

// A one-byte-per-texel map (wind or density); empty means no map.
struct HairMap {
    std::vector<unsigned char> bytes;  // rows of `width` bytes
    int width = 0;
    int height = 0;
};

struct HairStrand {
    std::vector<Vector4> colors;  // one per point
    std::vector<Vector3> points;
    Vector2 uv;
};

// A triangle of the mesh during a build.
struct HairTriangle {
    Vector3 corners[3];
    Vector3 normals[3];
    Vector2 uvs[3];
    float area = 0.0f;
    float cumulativeStart = 0.0f;
    float cumulativeEnd = 0.0f;
};

// The parameters of the last build; a change of any of them makes the next draw rebuild.
struct HairBuildCache {
    bool valid = false;  // unset until the first build
    float length = 0.0f;
    float lengthRandom = 0.0f;
    Vector4 colorBase;
    Vector4 colorBaseRandom;
    Vector4 colorTip;
    Vector4 colorTipRandom;
    int number = 0;
    float curl = 0.0f;
    int segments = 0;
};

// Strands grown over the surface of one polymesh and bent by a scrolling wind map.
// Heap-allocated and never moved: its table binds its fields.
struct Hair {
    std::vector<HairStrand> strands;
    HairMap windMap;
    HairMap densityMap;
    Vector3 windOffset;
    PolyMesh* mesh = nullptr;  // not owned
    float totalArea = 0.0f;
    HairBuildCache built;
    bool visible = true;
    Vector4 colorBase{0.05f, 0.5f, 0.0f, 1.0f};
    Vector4 colorBaseRandom{0.01f, 0.2f, 0.0f, 0.0f};
    Vector4 colorTip{0.05f, 0.8f, 0.0f, 1.0f};
    Vector4 colorTipRandom{0.01f, 0.2f, 0.0f, 0.0f};
    float curl = 1.0f;
    float length = 5.0f;
    float lengthRandom = 5.0f;
    float width = 5.0f;
    Vector3 windVelocity{1.0f, 0.0f, 1.0f};
    Vector3 windPower{1.0f, 0.0f, 1.0f};
    int number = 100;
    int segments = 3;
    float stiffness = 1.0f;
    std::string name;
    ScriptVariable* table = nullptr;

    void draw();
    bool registerScript(Level& level);

    // Script methods setObject(meshName), loadWindMap(file) and loadDensityMap(file).
    static int setObject(lua_State* L);
    static int loadWindMap(lua_State* L);
    static int loadDensityMap(lua_State* L);
};
