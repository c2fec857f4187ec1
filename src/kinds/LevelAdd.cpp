// The one table of object kinds, and what it drives: addObject with its keywords and
// deleteObject; and the work on a Level's objects that makes or rebuilds their tables.
#include "kinds/LevelAdd.h"

#include <initializer_list>
#include <type_traits>

#include "core/InstanceCounter.h"
#include "core/ListOps.h"
#include "core/ScriptMessages.h"
#include "kinds/ObjectTables.h"
#include "render/objects/ObjectDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Box.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Light.h"
#include "scene/objects/Line.h"
#include "scene/objects/Line2d.h"
#include "scene/objects/Null.h"
#include "scene/objects/Particle.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"
#include "script/Script.h"
#include "ui/Panel.h"
#include "ui/Particle2d.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

namespace {

constexpr int noNode = -1;

// Makes a record, names it and enters it in its list and map.
template <typename T, typename List>
T* makeObject(const std::string& name, List& list, NameMap<T>& map) {
    T* record = new T;
    record->name = name;
    list.push_back(record);
    map.get(name) = record;
    return record;
}

// A new record of a kind that needs nothing of its own: entered, its table built and, for the
// kinds of the scene graph, its node put under the root.
template <typename T, auto List, NameMap<T> Level::*Map, int Kind, int Node = noNode>
ObjectRef makeRecord(Level& level, const std::string& name, const std::string&) {
    T* record = makeObject(name, level.*List, level.*Map);
    registerObjectTable(level, *record);
    if constexpr (Node != noNode) level.addNode(record, Node);
    return {Kind, record};
}

ObjectRef makeMesh(Level& level, const std::string& name, const std::string&) {
    auto* mesh = new PolyMesh;
    mesh->name = name;
    mesh->recordKind = 0;
    ensureDefaultMaterial(level);
    // The first material is the polymesh's own from the start, counted among its users like a
    // material a script or a level file assigns: its alpha then moves the polymesh, and a
    // move to another material lowers a count that holds it.
    mesh->assignMaterial(level, level.firstMaterialIndex());
    level.polyMeshes.push_back(mesh);
    level.opaqueMeshes.push_back(mesh);
    level.polyMeshMap.get(name) = mesh;
    registerObjectTable(level, *mesh);
    level.addNode(mesh, ObjectKind::PolyMesh);
    // Material 0 may be a level file's that had no user, and so no table, until now.
    bindDueMaterialTables(level);
    return {ObjectKind::PolyMesh, mesh};
}

ObjectRef makeCamera(Level& level, const std::string& name, const std::string&) {
    return {ObjectKind::Camera, makeObject(name, level.cameras, level.cameraMap)};
}

// A spot light's table has its cone and spread: the kind is set before the table is built.
template <bool Spot>
ObjectRef makeLight(Level& level, const std::string& name, const std::string&) {
    Light* light = makeObject(name, level.lights, level.lightMap);
    light->spot = Spot;
    registerObjectTable(level, *light);
    level.addNode(light, ObjectKind::Light);
    return {ObjectKind::Light, light};
}

ObjectRef makeDisk(Level& level, const std::string& name, const std::string&) {
    Sphere* disk = makeObject(name, level.disks, level.diskMap);
    registerDiskTable(level, *disk);
    level.addNode(disk, ObjectKind::Disk);
    return {ObjectKind::Disk, disk};
}

ObjectRef makeMaterial(Level& level, const std::string& name, const std::string&) {
    Material* material = level.addMaterialRecord(name);
    registerObjectTable(level, *material);
    return {ObjectKind::Material, material};
}

bool deleteMesh(Level& level, const std::string& name) {
    if (!level.polyMeshMap.contains(name)) return false;
    PolyMesh* mesh = level.polyMeshMap.get(name);
    // Out of the map before its table goes, whose finalizers may rename or copy by name: a
    // rename then would move the entry of a polymesh that is about to be freed.
    level.polyMeshMap.erase(name);
    level.removeNode(mesh->node, name);
    // It is listed among the users of its material and, until its next update, of the one it
    // had at its last update (PolyMesh::lastMaterialIndex): a script may have moved it since.
    const auto materialAt = [&](int index) {
        return index >= 0 && index < static_cast<int>(level.materials.size()) ? level.materials[std::size_t(index)]
                                                                               : nullptr;
    };
    if (Material* material = materialAt(mesh->materialIndex)) {
        if (material->users.erase(mesh)) --material->userCount;
        material->users.eraseAll(mesh);
    }
    if (Material* before = materialAt(mesh->lastMaterialIndex)) before->users.eraseAll(mesh);
    level.nameMaterial(mesh->materialIndex, -1);
    level.setLightmap(*mesh, -1);
    level.polyMeshes.erase(mesh);
    if (level.staticMeshes.erase(mesh)) dropStaticList(level);
    for (auto* list : {&level.opaqueMeshes, &level.collideMeshes, &level.transparentMeshes, &level.dynamicMeshes,
                       &level.reflectiveMeshes})
        list->erase(mesh);
    level.forgetLinksTo(ObjectKind::PolyMesh, mesh);
    level.removeObjectTable(mesh->table);
    releaseDrawCache(*mesh);
    delete mesh;
    return true;
}

// What a delete of a kind does besides taking the record from its list and map, its table
// and itself: its scene node, the links other objects hold to it, and a message when the
// map named a record that its list no longer held.
struct Removal {
    bool node = false;
    bool links = false;
    bool reportUnlisted = false;
};

template <typename T, RecordList<T*> Level::*List, NameMap<T> Level::*Map, int Kind, Removal how>
bool deleteRecord(Level& level, const std::string& name) {
    NameMap<T>& map = level.*Map;
    if (!map.contains(name)) return false;
    T* record = map.get(name);
    if constexpr (how.node) level.removeNode(record->node, name);
    level.removeObjectTable(record->table);
    if constexpr (how.links) level.forgetLinksTo(Kind, record);
    const bool listed = (level.*List).erase(record);
    if (how.reportUnlisted && !listed) ScriptMessages::instance().add("delete error");
    map.erase(name);
    if constexpr (std::is_same_v<T, Particle>) releaseParticleGl(*record);
    delete record;
    return true;
}

// Which names a new object of the kind must not take: those of the objects, or those of
// the materials.
enum class Names { Objects, Materials };

// One row per kind of object. `keywords` are what level.add takes for it, compared exactly
// (no two rows share one); `counter` counts its records; `make` enters a new record in its
// list and map, builds its table and gives it its node; `remove` deletes the record of that
// name from the kind's list, false when there is none (null: level.delete does not take the
// kind). deleteObject tries the rows in this order, so a name several kinds share deletes
// the first one's.
struct Kind {
    std::initializer_list<const char*> keywords;
    const char* counter;
    ObjectRef (*make)(Level& level, const std::string& name, const std::string& keyword);
    bool (*remove)(Level& level, const std::string& name);
    Names names = Names::Objects;
};

using L = Level;

const Kind kinds[] = {
    {{"object", "poly", "polygon", "mesh", "polymesh", "PolyMesh"}, "Level::objects", makeMesh, deleteMesh},
    {{"spotlight", "SpotLight"}, "Level::lights", makeLight<true>,
     deleteRecord<Light, &L::lights, &L::lightMap, ObjectKind::Light, Removal{.node = true}>},
    {{"pointlight", "PointLight", "Point Light"}, "Level::lights", makeLight<false>,
     deleteRecord<Light, &L::lights, &L::lightMap, ObjectKind::Light, Removal{.node = true}>},
    {{"particle", "particles", "Particle"}, "Level::particles",
     makeRecord<Particle, &L::particles, &L::particleMap, ObjectKind::Particle>,
     deleteRecord<Particle, &L::particles, &L::particleMap, ObjectKind::Particle, Removal{}>},
    {{"null"}, "Level::nulls", makeRecord<Null, &L::nulls, &L::nullMap, ObjectKind::Null>,
     deleteRecord<Null, &L::nulls, &L::nullMap, ObjectKind::Null, Removal{.node = true, .links = true}>},
    {{"panel", "Panel"}, "Level::panels", makeRecord<Panel, &L::panels, &L::panelMap, ObjectKind::Panel>,
     deleteRecord<Panel, &L::panels, &L::panelMap, ObjectKind::Panel, Removal{.reportUnlisted = true}>},
    {{"instance", "Instance"}, "Level::instances",
     makeRecord<Instance, &L::instances, &L::instanceMap, ObjectKind::Instance, ObjectKind::Instance>,
     deleteRecord<Instance, &L::instances, &L::instanceMap, ObjectKind::Instance,
                  Removal{.node = true, .reportUnlisted = true}>},
    {{"camera", "Camera"}, nullptr, makeCamera, nullptr},
    {{"thumbnails", "Thumbnails"}, nullptr,
     makeRecord<Thumbnails, &L::thumbnails, &L::thumbnailsMap, ObjectKind::Thumbnails>, nullptr},
    {{"videopanel", "VideoPanel"}, nullptr,
     makeRecord<VideoPanel, &L::videoPanels, &L::videoPanelMap, ObjectKind::VideoPanel>, nullptr},
    {{"textpanel", "TextPanel"}, nullptr,
     makeRecord<TextPanel, &L::textPanels, &L::textPanelMap, ObjectKind::TextPanel>, nullptr},
    {{"hair", "Hair"}, nullptr, makeRecord<Hair, &L::hair, &L::hairMap, ObjectKind::Hair>, nullptr},
    {{"line", "Line"}, nullptr, makeRecord<Line, &L::lines, &L::lineMap, ObjectKind::Shape, ObjectKind::Shape>,
     nullptr},
    {{"circle", "Circle"}, nullptr,
     makeRecord<Circle, &L::circles, &L::circleMap, ObjectKind::Circle, ObjectKind::Circle>, nullptr},
    {{"sphere", "Sphere"}, nullptr,
     makeRecord<Sphere, &L::spheres, &L::sphereMap, ObjectKind::Shape, ObjectKind::Shape>, nullptr},
    {{"box", "Box"}, nullptr, makeRecord<Box, &L::boxes, &L::boxMap, ObjectKind::Shape, ObjectKind::Shape>, nullptr},
    {{"disk", "Disk"}, nullptr, makeDisk, nullptr},
    {{"line2d", "Line2d"}, nullptr, makeRecord<Line2d, &L::lines2d, &L::line2dMap, ObjectKind::Line2d>, nullptr},
    {{"point", "Point"}, nullptr,
     makeRecord<Point, &L::points, &L::pointMap, ObjectKind::Point, ObjectKind::Point>, nullptr},
    {{"material", "Material"}, nullptr, makeMaterial, nullptr, Names::Materials},
    {{"particle2d", "particles2d", "Particle2d"}, nullptr,
     makeRecord<Particle2d, &L::particles2d, &L::particle2dMap, ObjectKind::Particle2d>, nullptr},
    {{"curve"}, nullptr, makeRecord<Curve, &L::curves, &L::curveMap, ObjectKind::Curve>, nullptr},
};

const Kind* kindOf(const std::string& keyword) {
    for (const Kind& kind : kinds)
        for (const char* text : kind.keywords)
            if (keyword == text) return &kind;
    return nullptr;
}

}  // namespace

ObjectRef addObject(Level& level, const std::string& name, const std::string& type) {
    // The record is held across its table's build, whose finalizers may ask to delete it.
    Script::Busy busy;
    Script::GlueBatch batch;  // an object's table is glued once, not once per field
    ScriptMessages& messages = ScriptMessages::instance();
    const Kind* kind = kindOf(type);
    const bool isMaterial = kind && kind->names == Names::Materials;
    if (!isMaterial && level.objectNameTaken(name)) {
        messages.add("add error: an object named '" + name + "' already exists!");
        return {};
    }
    if (isMaterial && level.materialNameTaken(name)) {
        messages.add("add error: a material named '" + name + "' already exists!");
        return {};
    }
    if (!kind) {
        messages.add("level.add error: unknown type '" + type + "'");
        return {ObjectKind::Unknown, nullptr};
    }
    if (kind->counter) incrementInstanceCounter(kind->counter);
    return kind->make(level, name, type);
}

bool deleteObject(Level& level, const std::string& name) {
    Script::instance().expectFreeable("an object");
    // The record is held while its table goes, whose finalizers may ask to delete it again.
    Script::Busy busy;
    for (const Kind& kind : kinds)
        if (kind.remove && kind.remove(level, name)) {
            if (kind.counter) decrementInstanceCounter(kind.counter);
            return true;
        }
    ScriptMessages::instance().add("delete error: object '" + name + "' not found");
    return false;
}

void ensureDefaultMaterial(Level& level) {
    // Only the material made here gets the default look: the first material of a Level that
    // has materials is a script's or a file's own, and each new polymesh must leave it alone.
    if (level.materialCount != 0) return;
    if (auto* made = static_cast<Material*>(addObject(level, "default", "material").object)) {
        made->diffuse = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
        made->uv[0].scale.x = 6.0f;
    }
}

bool renameMesh(Level& level, const std::string& oldName, const std::string& newName) {
    // A rename takes a table away and builds another.
    Script::instance().expectFreeable("a polymesh's table");
    if (!level.polyMeshMap.contains(oldName)) return false;
    Script::Busy busy;
    Script::GlueBatch batch;
    PolyMesh* mesh = level.polyMeshMap.get(oldName);
    level.polyMeshMap.erase(oldName);
    unregisterObjectTable(level, *mesh);
    mesh->name = newName;
    if (level.polyMeshMap.contains(newName)) {
        // The mesh that had the new name loses its map entry and its table, not its lists.
        PolyMesh* displaced = level.polyMeshMap.get(newName);
        if (displaced != mesh) unregisterObjectTable(level, *displaced);
    }
    level.polyMeshMap.get(newName) = mesh;
    if (mesh->node) {
        SceneGraph& graph = level.sceneGraph;
        if (graph.nodeMap.contains(oldName) && graph.nodeMap.get(oldName) == mesh->node) graph.nodeMap.erase(oldName);
        graph.nodeMap.get(newName) = mesh->node;
    }
    registerObjectTable(level, *mesh);
    return true;
}

bool copyMesh(Level& level, const std::string& source, const std::string& newName) {
    if (!level.polyMeshMap.contains(source)) {
        ScriptMessages::instance().add("copy error, source object not found");
        return false;
    }
    // The source is held across the copy's table build.
    Script::Busy busy;
    Script::GlueBatch batch;
    PolyMesh* original = level.polyMeshMap.get(source);
    ObjectRef added = addObject(level, newName, "mesh");
    if (!added.object) return false;
    auto* mesh = static_cast<PolyMesh*>(added.object);
    const int given = mesh->materialIndex;
    mesh->copyPropertiesFrom(*original);
    // The copy is a user of its source's material, no longer of the one the add gave it: a
    // copied index alone left it counted and listed under the wrong one.
    const int copied = mesh->materialIndex;
    mesh->materialIndex = given;
    mesh->assignMaterial(level, copied);
    // Its source's lightmap is the copy's too.
    const int lightmap = mesh->lightmapIndex;
    mesh->lightmapIndex = -1;
    level.setLightmap(*mesh, lightmap);
    bindDueMaterialTables(level);
    // The copy joins the lists its source is drawn from.
    if (level.transparentMeshes.contains(original)) {
        level.opaqueMeshes.erase(mesh);
        level.transparentMeshes.push_back(mesh);
    }
    if (level.reflectiveMeshes.contains(original)) level.reflectiveMeshes.push_back(mesh);
    // The table was built before the flags were copied; insidebb depends on them.
    if (mesh->flags & PolyMesh::flagInsideBB) {
        level.removeObjectTable(mesh->table);
        registerObjectTable(level, *mesh);
    }
    return true;
}
