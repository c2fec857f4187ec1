#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/NameMap.h"
#include "core/RecordList.h"
#include "core/Path.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "scene/EntryPlaces.h"
#include "scene/Fog.h"
#include "scene/ObjectKind.h"
#include "scene/ObjectLink.h"
#include "scene/SceneGraph.h"
#include "scene/TextureImage.h"

class Camera;
class ScriptVariable;
struct Bone;
struct Box;
struct ChainRoot;
struct Circle;
struct Curve;
struct Effector;
struct Hair;
struct Instance;
struct Light;
struct Line;
struct Line2d;
struct Material;
struct Null;
struct Panel;
struct Particle;
struct Particle2d;
struct Point;
struct PolyMesh;
struct Sphere;
struct TextPanel;
struct Thumbnails;
struct VideoPanel;

// One scene: every object record in one list and one name map per kind, the materials,
// textures and lightmaps, fog, ambient colour, viewport, scene graph, active camera, name
// and file path. Exactly one Level is current (`currentLevel`); `levels` holds all.
// The work that must see every kind of record (adding, deleting, copying and renaming an
// object, building its table, the part of a Level's end above the scene) is done in kinds/
// (LevelAdd.h, ObjectTables.h, LevelRelease.h), loading and saving and the level's own
// tables in levelfile/ (LevelLoad.h, LevelSave.h, LevelTables.h). A Level is ended with
// releaseLevel (kinds/) before it is deleted; its destructor frees only the scene's own
// records.
//
// A Level's lists may move during any Lua call: script code runs in the middle of one (a
// finalizer at any allocation, a debug hook, a metamethod, loadProgress) and adds objects,
// materials, textures and lightmaps at once, so a list may grow and move its entries. Across
// a Lua call, hold entries by index, not by pointer, reference or iterator into the list;
// what script code takes away waits until the engine's work is done, so an index still names
// its entry.
class Level {
public:
    static constexpr int cameraFieldCount = 20;

    Level();
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // The frame's scene update, without GL: materials, polymeshes, nulls (the renderer applies
    // the fog and ambient light: applyLevelEnvironment).
    void update();
    // Whether addObject refuses the name for an object that is not a material.
    bool objectNameTaken(const std::string& name) const;
    // Puts the node of a new object under the root.
    template <typename T>
    void addNode(T* record, int kind);
    // Removes an object's node: its children move up to its parent.
    void removeNode(SceneNode*& node, const std::string& name);
    // Clears every link other objects hold to a record that is about to be freed.
    void forgetLinksTo(int kind, void* object);
    // Whether the name is taken by a polymesh, null, light, panel, text panel, instance,
    // chain root, bone or effector.
    bool nameExists(const std::string& name) const;
    // Whether a new material may not take the name: a material has it, or has it still while
    // its delete takes its table.
    bool materialNameTaken(const std::string& name) const;
    // Appends a new material to `materials`; the caller keeps the count and the maps.
    Material* newMaterial();
    // Takes the material at the index out of the Level, its place staying empty until
    // compactMaterials: no other material moves, and no index names another one. Null when the
    // place holds none.
    std::unique_ptr<Material> takeMaterialAt(int index);
    // The index of the first material (`materials` may begin with empty places), or the
    // list's length when it has none.
    int firstMaterialIndex();
    // Closes the places of deleted materials, the others keeping their order, and moves every
    // index that names a material (polymeshes', the index map's) with it. Before anything that
    // writes or counts the materials by their place (a save, a load); and by a delete once the
    // empty places outnumber the materials and polymeshes, so that each delete costs the same.
    void compactMaterials();
    // Notes that a polymesh of the Level names the material index, or no longer does: whether a
    // material is still named costs no walk of the polymeshes (materialNamed).
    void nameMaterial(int index, int change);
    bool materialNamed(int index) const;
    // Takes the texture (lightmap) at the index out of its list. Its place stays, holding
    // nothing (TextureImage::removed), until compactTextures (compactLightmaps), so that no
    // other index moves; the material slots that named it (the polymeshes, whose display lists
    // bound it) name none. What it held waits in releasedEntries for the renderer.
    void removeTextureAt(std::size_t index);
    void removeLightmapAt(std::size_t index);
    // Closes the places of removed textures (lightmaps), every index that names an entry moving
    // with it. Before anything that writes the entries by their place (a save, a load), and by
    // a delete once the places taken out outnumber the entries and their holders.
    void compactTextures();
    void compactLightmaps();
    // A material's texture slot, a polymesh's lightmap: every index that names an entry is set
    // here, so that the entry's delete finds who names it without a walk.
    void setTextureSlot(Material& material, int slot, int index);
    void setLightmap(PolyMesh& mesh, int index);
    // Appends a material of that name and enters it in the maps and the count, without a
    // script table.
    Material* addMaterialRecord(const std::string& name);
    // The obj and mat tables, made on first need (a level start file loads before the
    // script start-up).
    ScriptVariable* objectTable();
    ScriptVariable* materialTable();
    // Removes the object's entry from obj when it still holds that table (the table's key
    // is its node's name), and removes the node, so that a kept table reads nothing.
    void removeObjectTable(ScriptVariable*& table);
    // Records that obj[<name>] now holds the table of that binding node.
    void noteObjectTable(const std::string& name, ScriptVariable* table);

    ScriptVariable* cameraBindings[cameraFieldCount] = {};
    unsigned int staticList = 0;
    ScriptVariable* matTable = nullptr;
    ScriptVariable* objTable = nullptr;
    ScriptVariable* levelTable = nullptr;
    ScriptVariable* levelManagerTable = nullptr;
    ScriptVariable* fogTable = nullptr;
    ScriptVariable* cameraTable = nullptr;
    std::map<int, std::vector<PolyMesh*>> materialDrawLists;
    int objectCount = 0;
    // The places of `textures` (`lightmaps`), those of removed entries included until they are
    // closed up: the draw takes an index below it, and an entry added after a removed one is
    // drawn.
    unsigned int textureCount = 0;
    std::vector<TextureImage> textures;
    unsigned int lightmapCount = 0;
    std::vector<TextureImage> lightmaps;
    EntryPlaces texturePlaces;
    EntryPlaces lightmapPlaces;
    // Entries taken out whose GL texture and pixels the renderer releases, unless an entry
    // of the lists or a listed image shares them (releaseRemovedEntries).
    std::vector<TextureImage> releasedEntries;
    // About what they hold: their texels at four bytes each.
    std::uint64_t releasedBytes = 0;
    int materialCount = 0;
    // Owned; a deleted material leaves its place empty (null) until compactMaterials.
    std::vector<Material*> materials;
    std::size_t materialHoles = 0;
    // Some material is due for its table (Material::scriptTableDue): one look tells the
    // calls that may give a material its first user whether to build any.
    bool materialTablesDue = false;
    // The name of the material whose delete is taking its table (script code may run then),
    // empty at other times: out of the maps already, and not yet free for another material.
    std::string materialGoing;
    Fog fog;
    Vector2 viewportPos;
    Vector2 viewportScale{1.0f, 1.0f};
    Vector3 ambient{1.0f, 1.0f, 1.0f};

    // Object lists; each record is owned through the list of its kind (`polyMeshes` for
    // polymeshes, whose other lists only refer to them). The lists of the kinds a script
    // deletes take an entry out in constant time (RecordList).
    RecordList<PolyMesh*> collideMeshes;
    RecordList<PolyMesh*> dynamicMeshes;
    RecordList<PolyMesh*> staticMeshes;
    RecordList<PolyMesh*> opaqueMeshes;
    RecordList<PolyMesh*> transparentMeshes;
    RecordList<PolyMesh*> reflectiveMeshes;
    RecordList<PolyMesh*> polyMeshes;
    RecordList<Light*> lights;
    std::vector<Camera*> cameras;
    RecordList<Particle*> particles;
    std::vector<Particle2d*> particles2d;
    RecordList<Panel*> panels;
    std::vector<Line*> lines;
    std::vector<Line2d*> lines2d;
    std::vector<Point*> points;
    std::vector<Thumbnails*> thumbnails;
    std::vector<TextPanel*> textPanels;
    std::vector<VideoPanel*> videoPanels;
    std::vector<Hair*> hair;
    RecordList<Null*> nulls;
    std::vector<ChainRoot*> chainRoots;
    std::vector<Bone*> bones;
    std::vector<Effector*> effectors;
    std::vector<Curve*> curves;
    std::vector<Sphere*> spheres;
    std::vector<Sphere*> disks;
    std::vector<Circle*> circles;
    std::vector<Box*> boxes;
    RecordList<Instance*> instances;
    Linked<PolyMesh> water;

    NameMap<PolyMesh> polyMeshMap;
    NameMap<Light> lightMap;
    NameMap<Camera> cameraMap;
    NameMap<Particle> particleMap;
    NameMap<Particle2d> particle2dMap;
    NameMap<Panel> panelMap;
    NameMap<Line> lineMap;
    NameMap<Line2d> line2dMap;
    NameMap<Point> pointMap;
    NameMap<TextPanel> textPanelMap;
    NameMap<Thumbnails> thumbnailsMap;
    NameMap<VideoPanel> videoPanelMap;
    NameMap<Hair> hairMap;
    NameMap<Null> nullMap;
    NameMap<Material> materialMap;
    NameMap<int> materialIndexMap;
    NameMap<ChainRoot> chainRootMap;
    NameMap<Bone> boneMap;
    NameMap<Effector> effectorMap;
    NameMap<Curve> curveMap;
    NameMap<Sphere> sphereMap;
    NameMap<Sphere> diskMap;
    NameMap<Circle> circleMap;
    NameMap<Box> boxMap;
    NameMap<Instance> instanceMap;

    SceneGraph sceneGraph;
    Camera* camera = nullptr;  // the active camera
    std::string name;
    Path path;

    // The binding node of the table each obj entry holds, so that removing one object's
    // table never removes the table a later object of the same name put there.
    NameMap<ScriptVariable> objTableOwners;
    // Lua registry references to this Level's obj and mat tables, which tell them apart
    // from other Levels' tables whatever global names they are parked under.
    static constexpr int noRef = -2;
    int objTableRef = noRef;
    int matTableRef = noRef;

private:
    Camera* ownCamera = nullptr;  // made by the constructor; owned even after a load replaces it
    // How many polymeshes of the Level name each material index (an index past the list's end
    // included).
    std::unordered_map<int, int> materialNamers;
    std::size_t firstMaterialHint = 0;  // no material lies before it

    // Frees the records of the scene's own kinds, after the scene graph's nodes.
    void releaseObjects();
};

template <typename T>
void Level::addNode(T* record, int kind) {
    auto* node = new SceneNode;
    node->kind = kind;
    node->object = record;
    node->parent = &sceneGraph.root;
    sceneGraph.root.children.push_back(node);
    record->node = node;
    sceneGraph.nodeMap.get(record->name) = node;
}

extern Level* currentLevel;
extern std::vector<Level*>& levels;
