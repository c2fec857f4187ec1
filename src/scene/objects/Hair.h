#pragma once

#include <string>
#include <vector>

#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector4.h"
#include "scene/ObjectLink.h"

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

    // a0 + s (a1 - a0), then that + t (a2 - that), on the corners, normals or coordinates.
    Vector3 pointAt(float s, float t) const;
    Vector3 normalAt(float s, float t) const;
    Vector2 uvAt(float s, float t) const;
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
    Linked<PolyMesh> mesh;  // not owned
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

    // The number of the last build: a refused number goes back to it.
    int builtNumber = 100;

    // Up to this many placements are tried for one strand against the density map; a map
    // that is black where the mesh's coordinates fall leaves the strand out.
    static constexpr int maxPlacementAttempts = 1000;
    // The most strands a hair grows: a larger number is refused with a message, and the
    // hair keeps its strands.
    static constexpr int maxNumber = 100000;

    // The update half of the scene draw (drawHair), without GL: the rebuilds on parameter
    // changes and the wind scroll by t.
    void advance(float t);

    // Regrows every strand over the mesh. A number above maxNumber, or one the memory
    // cannot hold, is refused and the strands stay as they are.
    void build();
    // Reports the number with the reason it cannot be had and puts it back to builtNumber.
    void refuseNumber(const std::string& reason);
    // Attaches the Level's polymesh of that name and builds; false with a message.
    bool attachObject(Level& level, const std::string& meshName);

    // The mesh's triangles in world space, in vertex-list order.
    std::vector<HairTriangle> collectTriangles() const;
    // The index of the triangle whose interval on the summed area holds a.
    int pickTriangle(const std::vector<HairTriangle>& triangles, float a) const;
    bool acceptByDensity(const HairTriangle& triangle, float a, float b) const;
    HairStrand makeStrand(const HairTriangle& triangle, float a, float b) const;
    // Bilinear lookups with wrapped coordinates; no wind map gives no wind.
    float sampleDensity(float u, float v) const;
    float sampleWind(float u, float v) const;
    // Points per strand: segments + 1, at least 2.
    int pointCount() const;
};
