#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <lua.hpp>
#include <ode/common.h>
#include <ode/mass.h>

#include "core/BoundingBox.h"
#include "core/Float4.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "platform/Memory.h"
#include "scene/AnimationCurve.h"
#include "scene/FollowSources.h"
#include "scene/ObjectKind.h"

class Level;
struct Material;
class ScriptVariable;
struct SceneNode;

// The skin weights of one vertex, one per envelope of its mesh. Most vertices carry none,
// so the list lives out of line and an empty one costs a null pointer, not a vector's three.
// Owned by the vertex: a copy gets its own list.
class VertexWeights {
public:
    VertexWeights() = default;
    VertexWeights(const VertexWeights& other) { *this = other; }
    VertexWeights(VertexWeights&&) noexcept = default;
    VertexWeights& operator=(const VertexWeights& other) {
        if (this != &other) list = other.list ? std::make_unique<std::vector<float>>(*other.list) : nullptr;
        return *this;
    }
    VertexWeights& operator=(VertexWeights&&) noexcept = default;
    VertexWeights& operator=(std::vector<float> values) {
        list = values.empty() ? nullptr : std::make_unique<std::vector<float>>(std::move(values));
        return *this;
    }

    std::size_t size() const { return list ? list->size() : 0; }
    bool empty() const { return size() == 0; }
    // The index lies below size().
    float operator[](std::size_t i) const { return (*list)[i]; }
    float& operator[](std::size_t i) { return (*list)[i]; }
    const float* data() const { return list ? list->data() : nullptr; }
    const std::vector<float>& values() const;
    void clear() { list.reset(); }

private:
    std::unique_ptr<std::vector<float>> list;  // null when there are none
};

// One vertex of a polymesh, copied by value. A loaded level holds millions, built while
// the file is read: the members are ordered so that nothing is padding.
struct Vertex {
    Vector3 pos;
    Vector3 normal;
    Vector3 tangent;
    Vector3 binormal;
    Vector2 texCoords[8];
    // 3 opens a triangle list, 4 a strip; 1 or 2 closes the primitive after this vertex.
    int primitiveMarker = 0;
    int weightKey = 0;
    VertexWeights weights;

    Vertex() = default;
    // Every texture-coordinate pair at `uv`, as level files store a vertex.
    Vertex(const Vector3& pos, const Vector3& normal, const Vector3& tangent, const Vector3& binormal, const Vector2& uv,
           int primitiveMarker, int weightKey)
        : pos(pos), normal(normal), tangent(tangent), binormal(binormal),
          texCoords{uv, uv, uv, uv, uv, uv, uv, uv}, primitiveMarker(primitiveMarker), weightKey(weightKey) {}

    // A copy moved by scale, rotation (degrees, about x, then y, then z) and position;
    // the normal, tangent and binormal are rotated only.
    Vertex transformed(const Vector3& position, const Vector3& rotation, const Vector3& scaling) const;
};
static_assert(sizeof(void*) != 8 || sizeof(Vertex) == 128, "a vertex fills two cache lines exactly");

// Every vertex list takes its memory from the platform's large blocks: a loaded mesh's
// vertices are written once, right after they are taken, and in 4 KiB pages that first
// touch is most of a level's load; a list of a level loaded before is taken again warm.
namespace std {
template <>
class allocator<Vertex> {
public:
    using value_type = Vertex;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    allocator() noexcept = default;
    template <class Other>
    allocator(const allocator<Other>&) noexcept {}

    Vertex* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(Vertex)) throw std::bad_array_new_length();
        void* block = platform::allocateLargeBlock(n * sizeof(Vertex));
        if (!block) throw std::bad_alloc();
        return static_cast<Vertex*>(block);
    }
    void deallocate(Vertex* block, std::size_t) noexcept { platform::freeLargeBlock(block); }

    friend bool operator==(const allocator&, const allocator&) noexcept { return true; }
};
}  // namespace std

// One skin weight set of a polymesh, pair i being (weightKeys[i], weights[i]).
struct Envelope {
    ObjectLink target;
    std::string targetName;
    int targetKind = 0;  // RecordKind
    std::vector<float> weights;  // in percent, as stored
    std::vector<int> weightKeys;
};

// The bounds of vertices that carry one coordinate pair in all eight places, as a level
// file stores them, gathered while they are read: the first update takes them instead of
// passing over millions of vertices again. The comparisons are the update's own.
struct ReadBounds {
    BoundingBox box;
    float pair[4];  // least and greatest u, least and greatest v
    std::size_t count = 0;  // the vertices gathered
    bool ready = false;  // cleared by every change of the vertices

    ReadBounds();
    void add(const Vector3& p, const Vector2& uv) {
        if (p.x < box.minX) box.minX = p.x;
        if (p.x > box.maxX) box.maxX = p.x;
        if (p.y < box.minY) box.minY = p.y;
        if (p.y > box.maxY) box.maxY = p.y;
        if (p.z < box.minZ) box.minZ = p.z;
        if (p.z > box.maxZ) box.maxZ = p.z;
        pair[0] = uv.x < pair[0] ? uv.x : pair[0];
        pair[1] = uv.x > pair[1] ? uv.x : pair[1];
        pair[2] = uv.y < pair[2] ? uv.y : pair[2];
        pair[3] = uv.y > pair[3] ? uv.y : pair[3];
    }
};

// The material texture transform that a texture source's coordinates currently carry.
struct TexSourceState {
    Vector2 appliedOffset;
    Vector2 appliedScale{1.0f, 1.0f};
};

// The main scene object. Heap-allocated and never moved: obj[<name>] binds its fields.
struct PolyMesh : FollowSources {
    static constexpr int texSourceCount = 8;
    // A mesh with more envelopes than this is drawn in skin batches of at most this many.
    static constexpr int maxBatchEnvelopes = 16;

    // Bits of `flags`.
    static constexpr int flagVisible = 0x1;
    static constexpr int flagCollide = 0x2;
    static constexpr int flagStatic = 0x8;
    static constexpr int flagWater = 0x10;
    static constexpr int flagTransparent = 0x20;
    static constexpr int flagDynamic = 0x80;
    static constexpr int flagInsideBB = 0x100;
    static constexpr int flagNoFog = 0x200;
    static constexpr int flagOwnFarPlane = 0x400;

    int lastVertexCount = 0;
    Vector3 lastPos;
    Vector3 lastRot;
    Vector3 lastScale;
    TexSourceState texSources[texSourceCount];
    int lastMaterialIndex = -1;
    bool inCollideList = false;
    bool inDynamicList = false;
    int vertexCount = 0;
    std::vector<Vertex> vertices;
    std::vector<Vertex> transformedVertices;
    // The positions of transformedVertices, packed for the collision walk, which reads no
    // other field: 12 bytes a vertex where the cache holds 128. Refreshed with the cache only.
    std::vector<Vector3> transformedPositions;
    bool transformDirty = true;
    int currentBatch = 0;
    std::vector<std::vector<int>> batchVertices;  // per batch, indices into `vertices`
    std::vector<std::vector<int>> batchEnvelopes;
    int batchCount = 0;
    std::vector<AnimationCurve> curves;
    std::vector<Envelope> envelopes;
    // The vertices setVertex moved since the renderer last took them, [movedFrom, movedTo)
    // (none when equal). movedThisFrame holds until the next update, which counts the frames
    // in a row in which vertices moved and those in which none did.
    int movedFrom = 0;
    int movedTo = 0;
    bool movedThisFrame = false;
    int movingFrames = 0;
    int stillFrames = 0;
    // Counts the changes of the vertices other than their number (setVertex, moved texture
    // coordinates), for the renderer's copies of them.
    std::uint32_t vertexEdits = 0;
    // What the renderer keeps for drawing the mesh (render/passes/MeshDrawCache.h): made at its
    // first draw, its GL names released by the renderer, so that destroying it here frees
    // memory only.
    struct DrawCache {
        virtual ~DrawCache() = default;
    };
    std::unique_ptr<DrawCache> drawCache;
    bool changed = true;
    bool compiled = false;
    bool boundsComputed = false;
    ReadBounds readBounds;
    BoundingBox localBounds;
    BoundingBox worldBounds;
    Float4 texRanges[7];
    bool noFog = false;
    bool ownFarPlane = false;
    bool insidebb = false;
    bool collide = false;
    bool dynamic = false;
    dMass massBlock;  // its constructor zeroes it (dMassSetZero)
    dBodyID body = nullptr;
    bool physicsDetached = false;
    bool hasBody = false;
    unsigned char recordKind = 0;
    int flags = 0;
    int materialIndex = -1;
    int lightmapIndex = -1;
    int nodeDepth = 0;
    SceneNode* node = nullptr;
    bool visible = true;
    Vector3 pos;
    Vector3 rot;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    float friction = 0.0f;
    float mass = 1.0f;
    float bounce = 0.0f;
    float bounceThreshold = 0.0f;
    std::string collideType = "triangle";
    bool skinFlag = false;
    Vector3 skinPos;
    Vector3 skinRot;
    Vector3 skinScale;
    std::string name;
    std::string scriptFunction;
    std::string rotMode = "global";
    // The binding node of obj[<name>], so that a delete can cut a kept table loose.
    ScriptVariable* table = nullptr;

    PolyMesh() = default;
    PolyMesh(const PolyMesh&) = delete;
    PolyMesh& operator=(const PolyMesh&) = delete;

    // Every property of another mesh (geometry, material, switches, transform, physical
    // values, curves, envelopes...) except the name, the scene node, the script table and
    // the physics body, which stay this mesh's own.
    void copyPropertiesFrom(const PolyMesh& source);

    // The per-frame update (texture transforms, bounds, level's lists).
    void update(Level& level);
    // The local and world bounds and texture-coordinate ranges from the vertices.
    void computeBounds();

    // Vertex access; the index lies below the length of `vertices`.
    Vertex& vertex(int i) { return vertices[static_cast<std::size_t>(i)]; }
    // The cached vertex i after the mesh transform, rebuilt when the transform changed.
    const Vertex& transformedVertex(int i);
    // The positions of the same cache, rebuilt at the same moments: at least as many as
    // `vertices`.
    const Vector3* transformedPositionData();
    void setVertexCount(int n) { vertexCount = n; }
    void reserveVertices(int n) { vertices.reserve(static_cast<std::size_t>(n)); }
    // Appending leaves `vertexCount` alone: callers set it after appending.
    void addVertex(const Vertex& v) {
        vertices.push_back(v);
        readBounds.ready = false;
    }
    void addEmptyVertex() {
        vertices.emplace_back();
        readBounds.ready = false;
    }
    // Moves vertex `index` (from 0) to a new object-space position and adds it to the moved
    // range the renderer takes; normals, bounds and the transformed cache keep their values.
    // False when the index lies outside the vertex count.
    bool setVertex(int index, const Vector3& position);
    // Whether setVertex moved vertices since the renderer last took them.
    bool moved() const { return movedTo > movedFrom; }
    void clearMoved() { movedFrom = movedTo = 0; }
    // Appends one triangle with its tangent frame, continuing or opening a triangle list.
    void addPolygon(const Vertex (&corners)[3]);
    // Builds the skin batches: groups of triangles that use at most maxBatchEnvelopes
    // envelopes each.
    void buildSkinBatches();

    // The material the index names in the Level, or null for -1 and indices beyond its list.
    Material* material(const Level& level) const;
    // Moves the mesh to the material at the index: the old material loses it from its
    // users and its count, the new one gains it; the next update completes the change.
    void assignMaterial(Level& level, int index);
    // Appends a lightmap entry naming the image file to the Level's lightmaps and points
    // the mesh at it; the file is not read here (the renderer's loadWaitingLightmaps).
    void addLightmap(Level& level, const std::string& file);

    // The physics body of a collide or dynamic mesh.
    void createPhysicsBody();
    void markPhysicsDetached();

    // The transform float an animation channel names, or null.
    float* animationChannel(const std::string& channel);

    // Script methods of obj[<name>] (its table: registerObjectTable in kinds/, which adds
    // the renderer's lightmap method).
    static int scriptGetVertexCount(lua_State* L);
    static int scriptGetVertex(lua_State* L);
    static int scriptSetVertex(lua_State* L);
    static int scriptAddPolygon(lua_State* L);
    static int scriptMaterial(lua_State* L);
    static int scriptDeleteLightmap(lua_State* L);

private:
    // Rebuilds the transformed cache and its positions together, when the transform changed
    // or the vertices outgrew them.
    void refreshTransformed();

    // The concerns of update, in the order it takes them.
    // The moving and still frames, and a new vertex count or material (its users follow);
    // the mesh's material, or null.
    Material* followChanges(Level& level);
    // insidebb: whether the camera stands inside the world bounds (flagInsideBB).
    void followInsideBox(const Level& level);
    // The material's texture offsets and scales applied to the coordinates, and on the first
    // update the bounds, in one pass; whether the bounds were just made.
    bool applyTexTransforms(Material* material);
    // The world bounds after a transform change (or new bounds).
    void placeWorldBounds(bool boundsJustComputed);
    // The Level's collide and dynamic lists and the visible switch, after the flags.
    void followListSwitches(Level& level);
};
