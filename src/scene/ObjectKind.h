#pragma once

// The kind codes shared by scene nodes, addObject results and links between objects.
namespace ObjectKind {
constexpr int None = 0;  // a refused add; also the kind of a scene graph's root
constexpr int Camera = 1;
constexpr int PolyMesh = 2;
constexpr int Unknown = 3;  // an add with a keyword that names no kind
constexpr int Light = 4;
constexpr int Particle = 5;
constexpr int Particle2d = 6;
constexpr int Panel = 7;
constexpr int TextPanel = 8;
constexpr int Thumbnails = 9;
constexpr int VideoPanel = 10;
constexpr int Hair = 11;
constexpr int Shape = 12;  // 3D lines, spheres and boxes share one code
constexpr int Line2d = 13;
constexpr int Point = 14;
constexpr int Null = 15;
constexpr int Material = 16;
constexpr int ChainRoot = 17;
constexpr int Bone = 18;
constexpr int Effector = 19;
constexpr int Curve = 20;
constexpr int Disk = 22;
constexpr int Circle = 23;
constexpr int Instance = 25;
}  // namespace ObjectKind

// The kind code of an object record in a level file.
namespace RecordKind {
constexpr int PolyMesh = 0;
constexpr int PointLight = 1;
constexpr int SpotLight = 2;
constexpr int Null = 3;
constexpr int Camera = 4;
constexpr int ChainRoot = 5;
constexpr int LevelValues = 6;
constexpr int Bone = 7;
constexpr int Effector = 8;
constexpr int Curve = 9;
}  // namespace RecordKind

// A reference to an object: its kind code and its record (null when there is none).
struct ObjectRef {
    int kind = ObjectKind::None;
    void* object = nullptr;

    bool operator==(const ObjectRef&) const = default;
};
