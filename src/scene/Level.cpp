#include "scene/Level.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/EngineSettings.h"
#include "core/InstanceCounter.h"
#include "core/ListOps.h"
#include "core/ScriptMessages.h"
#include "render/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/Box.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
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

Level* currentLevel = nullptr;
// Never destroyed: the Levels still listed at exit are never freed, and the list keeps them
// reachable while the last exit code (finalizers, the leak check) runs.
std::vector<Level*>& levels = *new std::vector<Level*>;

namespace {

// The kinds Level::add makes, one per row of its keyword table.
enum class AddKind { PolyMesh, Camera, Panel, Thumbnails, VideoPanel, TextPanel, SpotLight, PointLight, Hair,
                     Line, Instance, Circle, Sphere, Box, Disk, Line2d, Point, Material, Particle, Particle2d,
                     Null, Curve };

struct Keyword {
    const char* text;
    AddKind kind;
};

// Compared exactly and tried in order; the first match wins.
constexpr Keyword keywords[] = {
    {"object", AddKind::PolyMesh},     {"poly", AddKind::PolyMesh},         {"polygon", AddKind::PolyMesh},
    {"mesh", AddKind::PolyMesh},       {"polymesh", AddKind::PolyMesh},     {"PolyMesh", AddKind::PolyMesh},
    {"camera", AddKind::Camera},       {"Camera", AddKind::Camera},         {"panel", AddKind::Panel},
    {"Panel", AddKind::Panel},         {"thumbnails", AddKind::Thumbnails}, {"Thumbnails", AddKind::Thumbnails},
    {"videopanel", AddKind::VideoPanel}, {"VideoPanel", AddKind::VideoPanel}, {"textpanel", AddKind::TextPanel},
    {"TextPanel", AddKind::TextPanel}, {"spotlight", AddKind::SpotLight},   {"SpotLight", AddKind::SpotLight},
    {"pointlight", AddKind::PointLight}, {"PointLight", AddKind::PointLight}, {"Point Light", AddKind::PointLight},
    {"hair", AddKind::Hair},           {"Hair", AddKind::Hair},             {"line", AddKind::Line},
    {"Line", AddKind::Line},           {"instance", AddKind::Instance},     {"Instance", AddKind::Instance},
    {"circle", AddKind::Circle},       {"Circle", AddKind::Circle},         {"sphere", AddKind::Sphere},
    {"Sphere", AddKind::Sphere},       {"box", AddKind::Box},               {"Box", AddKind::Box},
    {"disk", AddKind::Disk},           {"Disk", AddKind::Disk},             {"line2d", AddKind::Line2d},
    {"Line2d", AddKind::Line2d},       {"point", AddKind::Point},           {"Point", AddKind::Point},
    {"material", AddKind::Material},   {"Material", AddKind::Material},     {"particle", AddKind::Particle},
    {"particles", AddKind::Particle},  {"Particle", AddKind::Particle},     {"particle2d", AddKind::Particle2d},
    {"particles2d", AddKind::Particle2d}, {"Particle2d", AddKind::Particle2d}, {"null", AddKind::Null},
    {"curve", AddKind::Curve},
};

const Keyword* findKeyword(const std::string& type) {
    for (const Keyword& k : keywords)
        if (type == k.text) return &k;
    return nullptr;
}

template <typename T>
void removeFrom(std::vector<T*>& list, const T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

template <typename T>
void deleteAll(std::vector<T*>& list) {
    for (T* item : list) delete item;
    list.clear();
}

void resetIfLinked(std::unique_ptr<ObjectRef>& ref, const void* object) {
    if (ref && ref->object == object) ref.reset();
}

// The position, rotation and scale sources of a record.
template <typename T>
void resetSources(T* record, const void* object) {
    resetIfLinked(record->posSource, object);
    resetIfLinked(record->rotSource, object);
    resetIfLinked(record->scaleSource, object);
}

void countDown(const char* counter, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) decrementInstanceCounter(counter);
}

// Deletes GL display lists and textures; harmless without a GL context.
void deleteList(unsigned int list) {
    if (list != 0) glDeleteLists(list, 1);
}

// Every display list the renderer compiled for a polymesh (static ones and skin batches too).
void deleteMeshLists(const PolyMesh& mesh) {
    deleteList(mesh.displayList);
    deleteList(mesh.secondDisplayList);
    for (unsigned int list : mesh.batchDisplayLists) deleteList(list);
}

void deleteTextures(std::vector<TextureImage>& entries, unsigned int count) {
    for (unsigned int i = 0; i < count && i < entries.size(); ++i) {
        if (!entries[i].uploaded) continue;
        GLuint id = entries[i].glId;
        glDeleteTextures(1, &id);
    }
}

}  // namespace

namespace {
uint64_t levelsMade = 0;
}  // namespace

Level::Level() : camera(new Camera), serial(++levelsMade), ownCamera(camera) {}

bool levelExists(const Level* level, uint64_t serial) {
    const bool listed = level == currentLevel || std::find(levels.begin(), levels.end(), level) != levels.end();
    return listed && level && level->serial == serial;
}

Level::~Level() {
    releaseScriptTables();
    deleteList(staticList);
    for (PolyMesh* mesh : polyMeshes) deleteMeshLists(*mesh);
    deleteTextures(textures, textureCount);
    deleteTextures(lightmaps, lightmapCount);
    // Pixels still waiting for an upload (a failed load, no GL context yet).
    for (auto* list : {&textures, &lightmaps})
        for (TextureImage& entry : *list) entry.releasePixels();
    releaseObjects();
}

void Level::releaseObjects() {
    SceneNode::clearChildren(sceneGraph.root.children);
    sceneGraph.nodeMap.clear();
    countDown("Level::objects", polyMeshes.size());
    countDown("Level::panels", panels.size());
    countDown("Level::nulls", nulls.size());
    countDown("Level::lights", lights.size());
    countDown("Level::particles", particles.size());
    countDown("Level::instances", instances.size());
    deleteAll(polyMeshes);
    deleteAll(panels);
    deleteAll(nulls);
    deleteAll(lights);
    std::vector<Camera*> ownedCameras = cameras;
    for (Camera* c : {camera, ownCamera})
        if (c && std::find(ownedCameras.begin(), ownedCameras.end(), c) == ownedCameras.end()) ownedCameras.push_back(c);
    cameras.clear();
    camera = nullptr;
    ownCamera = nullptr;
    deleteAll(ownedCameras);
    deleteAll(particles);
    deleteAll(particles2d);
    deleteAll(lines);
    deleteAll(lines2d);
    deleteAll(points);
    deleteAll(thumbnails);
    deleteAll(textPanels);
    deleteAll(videoPanels);
    deleteAll(hair);
    deleteAll(chainRoots);
    deleteAll(bones);
    deleteAll(effectors);
    deleteAll(curves);
    deleteAll(spheres);
    deleteAll(disks);
    deleteAll(circles);
    deleteAll(boxes);
    deleteAll(instances);
    deleteAll(materials);
}

namespace {

lua_State* luaStateOrNull() { return Script::instance().luaState; }

// A registry reference to the Lua table a global node names.
int referenceGlobal(const ScriptVariable* node) {
    return node ? Script::instance().referenceGlobal(node->name) : Level::noRef;
}

void releaseReference(int& ref) {
    lua_State* L = luaStateOrNull();
    if (L && ref != Level::noRef) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = Level::noRef;
}

bool sharedWithOtherLevel(const Level* self, ScriptVariable* Level::*member) {
    for (const Level* other : levels)
        if (other != self && other->*member == self->*member) return true;
    if (currentLevel && currentLevel != self && currentLevel->*member == self->*member) return true;
    return false;
}

}  // namespace

ScriptVariable* Level::objectTable() {
    if (!objTable) {
        objTable = Script::instance().addTable("obj");
        objTableRef = referenceGlobal(objTable);
    }
    return objTable;
}

ScriptVariable* Level::materialTable() {
    if (!matTable) {
        matTable = Script::instance().addTable("mat");
        matTableRef = referenceGlobal(matTable);
    }
    return matTable;
}

void Level::noteObjectTable(const std::string& key, ScriptVariable* table) { objTableOwners.get(key) = table; }

void Level::removeObjectTable(ScriptVariable*& table) {
    if (!table) return;
    const std::string key = table->name;
    if (objTableOwners.contains(key) && objTableOwners.get(key) == table) {
        objTableOwners.erase(key);
        // The entry goes by its key through the Lua API: no script text is built from a name.
        Script::instance().clearKey(objTableRef, key);
    }
    Script::instance().removeVariable(table);
    table = nullptr;
}

template <typename Visit>
void Level::forEachObjectTable(Visit visit) {
    auto each = [&visit](auto& list) {
        for (auto* record : list) visit(record->table);
    };
    each(polyMeshes);
    each(lights);
    each(particles);
    each(particles2d);
    each(panels);
    each(lines);
    each(lines2d);
    each(points);
    each(thumbnails);
    each(textPanels);
    each(videoPanels);
    each(hair);
    each(nulls);
    each(chainRoots);
    each(bones);
    each(curves);
    each(spheres);
    each(disks);
    each(circles);
    each(boxes);
    each(instances);
}

// A non-current Level keeps its obj and mat tables under "<name>obj" and "<name>mat".
// Tables that another Level shares (one had an empty name when the other was made) stay,
// minus this Level's own entries, so that nothing bound to a freed record remains.
void Level::releaseScriptTables() {
    Script& script = Script::instance();
    if (matTable && !sharedWithOtherLevel(this, &Level::matTable)) {
        script.clearGlobalHolding(matTable->name, matTableRef);
        script.removeGlobal(matTable);
    } else {
        for (Material* material : materials)
            if (material->table) script.removeVariable(material->table);
    }
    if (objTable && !sharedWithOtherLevel(this, &Level::objTable)) {
        script.clearGlobalHolding(objTable->name, objTableRef);
        script.removeGlobal(objTable);
    } else if (objTable) {
        // Every table an object of this Level has, not only those its obj entries hold: a
        // table replaced under its name by a later object's may still be kept by a script,
        // and must not read the object once it is freed.
        forEachObjectTable([this](ScriptVariable*& table) { removeObjectTable(table); });
        // removeObjectTable erases the entry it is given: take the tables out first.
        std::vector<ScriptVariable*> owned;
        for (const auto& [key, table] : objTableOwners) owned.push_back(table);
        for (ScriptVariable* table : owned) removeObjectTable(table);
    }
    matTable = nullptr;
    objTable = nullptr;
    releaseReference(matTableRef);
    releaseReference(objTableRef);
    script.collectGarbage();
}

void Level::update() {
    fog.apply();
    const GLfloat light[4] = {ambient.x, ambient.y, ambient.z, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light);
    for (Material* material : materials)
        if (material->hasScriptTable || material->userCount > 0) material->update();
    // By index: an update may change the lists it walks.
    for (std::size_t i = 0; i < opaqueMeshes.size(); ++i) opaqueMeshes[i]->update();
    for (std::size_t i = 0; i < transparentMeshes.size(); ++i) transparentMeshes[i]->update();
    for (std::size_t i = 0; i < nulls.size(); ++i) nulls[i]->update();
}

Material* Level::newMaterial() {
    materials.push_back(new Material);
    return materials.back();
}

void Level::removeMaterialAt(int index) {
    if (index < 0 || index >= static_cast<int>(materials.size())) return;
    delete materials[static_cast<std::size_t>(index)];
    materials.erase(materials.begin() + index);
}

void Level::removeLightmapAt(std::size_t index) {
    if (index >= lightmaps.size()) return;
    lightmaps.erase(lightmaps.begin() + static_cast<long>(index));
    if (lightmapCount > 0) --lightmapCount;
    const int removed = static_cast<int>(index);
    for (PolyMesh* mesh : polyMeshes) {
        if (!mesh) continue;
        if (mesh->lightmapIndex == removed) {
            mesh->lightmapIndex = -1;
            mesh->compiled = false;  // its display list binds the lightmap
        } else if (mesh->lightmapIndex > removed) {
            --mesh->lightmapIndex;
        }
    }
}

bool Level::ensureDefaultMaterial() {
    // Only the material made here gets the default look: the first material of a Level that
    // has materials is a script's or a file's own, and each new polymesh must leave it alone.
    if (materialCount != 0) return true;
    add("default", "material");
    if (!materials.empty()) {
        materials[0]->diffuse = Vector4(1.0f, 1.0f, 1.0f, 1.0f);
        materials[0]->uv[0].scale.x = 6.0f;
    }
    return true;
}

bool Level::nameExists(const std::string& n) const {
    return polyMeshMap.contains(n) || nullMap.contains(n) || lightMap.contains(n) || panelMap.contains(n) ||
           textPanelMap.contains(n) || instanceMap.contains(n) || chainRootMap.contains(n) || boneMap.contains(n) ||
           effectorMap.contains(n);
}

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

void Level::removeNode(SceneNode*& node, const std::string& key) {
    if (!node) return;
    if (sceneGraph.nodeMap.contains(key) && sceneGraph.nodeMap.get(key) == node) sceneGraph.nodeMap.erase(key);
    if (node->parent) SceneNode::unlink(node);
    node = nullptr;
}

namespace {

// Makes a record, names it, enters it in its list and map and builds its table.
template <typename T>
T* makeObject(const std::string& name, std::vector<T*>& list, NameMap<T>& map) {
    T* record = new T;
    record->name = name;
    list.push_back(record);
    map.get(name) = record;
    return record;
}

template <typename T>
ObjectRef registered(Level& level, T* record, int kind) {
    record->registerScript(level);
    return {kind, record};
}

}  // namespace

ObjectRef Level::add(const std::string& name, const std::string& type) {
    Script::GlueBatch batch;  // an object's table is glued once, not once per field
    ScriptMessages& messages = ScriptMessages::instance();
    const bool isMaterial = type == "Material" || type == "material";
    if (!isMaterial && (polyMeshMap.contains(name) || lightMap.contains(name) || sphereMap.contains(name) ||
                        diskMap.contains(name) || cameraMap.contains(name) || panelMap.contains(name) ||
                        instanceMap.contains(name) || thumbnailsMap.contains(name) || particleMap.contains(name))) {
        messages.add("add error: an object named '" + name + "' already exists!");
        return {};
    }
    if (isMaterial && materialMap.contains(name)) {
        messages.add("add error: a material named '" + name + "' already exists!");
        return {};
    }
    const Keyword* keyword = findKeyword(type);
    if (!keyword) {
        messages.add("level.add error: unknown type '" + type + "'");
        return {ObjectKind::Unknown, nullptr};
    }
    switch (keyword->kind) {
    case AddKind::PolyMesh: {
        auto* mesh = new PolyMesh;
        incrementInstanceCounter("Level::objects");
        mesh->name = name;
        mesh->recordKind = 0;
        ensureDefaultMaterial();
        // Material 0 is the polymesh's own from the start, counted among its users like a
        // material a script or a level file assigns: its alpha then moves the polymesh, and a
        // move to another material lowers a count that holds it.
        mesh->assignMaterial(*this, 0);
        polyMeshes.push_back(mesh);
        opaqueMeshes.push_back(mesh);
        polyMeshMap.get(name) = mesh;
        mesh->registerScript(*this);
        addNode(mesh, ObjectKind::PolyMesh);
        return {ObjectKind::PolyMesh, mesh};
    }
    case AddKind::Camera: {
        Camera* added = makeObject(name, cameras, cameraMap);
        return {ObjectKind::Camera, added};
    }
    case AddKind::Panel: {
        incrementInstanceCounter("Level::panels");
        return registered(*this, makeObject(name, panels, panelMap), ObjectKind::Panel);
    }
    case AddKind::Thumbnails:
        return registered(*this, makeObject(name, thumbnails, thumbnailsMap), ObjectKind::Thumbnails);
    case AddKind::VideoPanel:
        return registered(*this, makeObject(name, videoPanels, videoPanelMap), ObjectKind::VideoPanel);
    case AddKind::TextPanel:
        return registered(*this, makeObject(name, textPanels, textPanelMap), ObjectKind::TextPanel);
    case AddKind::SpotLight:
    case AddKind::PointLight: {
        incrementInstanceCounter("Level::lights");
        Light* light = makeObject(name, lights, lightMap);
        light->spot = keyword->kind == AddKind::SpotLight;
        ObjectRef result = registered(*this, light, ObjectKind::Light);
        addNode(light, ObjectKind::Light);
        return result;
    }
    case AddKind::Hair: return registered(*this, makeObject(name, hair, hairMap), ObjectKind::Hair);
    case AddKind::Line: {
        Line* line = makeObject(name, lines, lineMap);
        ObjectRef result = registered(*this, line, ObjectKind::Shape);
        addNode(line, ObjectKind::Shape);
        return result;
    }
    case AddKind::Instance: {
        incrementInstanceCounter("Level::instances");
        Instance* instance = makeObject(name, instances, instanceMap);
        ObjectRef result = registered(*this, instance, ObjectKind::Instance);
        addNode(instance, ObjectKind::Instance);
        return result;
    }
    case AddKind::Circle: {
        Circle* circle = makeObject(name, circles, circleMap);
        ObjectRef result = registered(*this, circle, ObjectKind::Circle);
        addNode(circle, ObjectKind::Circle);
        return result;
    }
    case AddKind::Sphere: {
        Sphere* sphere = makeObject(name, spheres, sphereMap);
        ObjectRef result = registered(*this, sphere, ObjectKind::Shape);
        addNode(sphere, ObjectKind::Shape);
        return result;
    }
    case AddKind::Box: {
        Box* box = makeObject(name, boxes, boxMap);
        ObjectRef result = registered(*this, box, ObjectKind::Shape);
        addNode(box, ObjectKind::Shape);
        return result;
    }
    case AddKind::Disk: {
        Sphere* disk = makeObject(name, disks, diskMap);
        Disk::registerScript(*disk, *this);
        addNode(disk, ObjectKind::Disk);
        return {ObjectKind::Disk, disk};
    }
    case AddKind::Line2d: return registered(*this, makeObject(name, lines2d, line2dMap), ObjectKind::Line2d);
    case AddKind::Point: {
        Point* point = makeObject(name, points, pointMap);
        ObjectRef result = registered(*this, point, ObjectKind::Point);
        addNode(point, ObjectKind::Point);
        return result;
    }
    case AddKind::Material: {
        Material* material = newMaterial();
        material->name = name;
        materialMap.get(name) = material;
        materialIndexMap.get(name) = static_cast<int>(materials.size()) - 1;
        ++materialCount;
        material->registerScript(*this);
        material->hasScriptTable = true;
        return {ObjectKind::Material, material};
    }
    case AddKind::Particle:
        incrementInstanceCounter("Level::particles");
        return registered(*this, makeObject(name, particles, particleMap), ObjectKind::Particle);
    case AddKind::Particle2d:
        return registered(*this, makeObject(name, particles2d, particle2dMap), ObjectKind::Particle2d);
    case AddKind::Null:
        incrementInstanceCounter("Level::nulls");
        return registered(*this, makeObject(name, nulls, nullMap), ObjectKind::Null);
    case AddKind::Curve: return registered(*this, makeObject(name, curves, curveMap), ObjectKind::Curve);
    }
    return {ObjectKind::Unknown, nullptr};
}

void Level::forgetLinksTo(int kind, void* object) {
    for (PolyMesh* mesh : polyMeshes) {
        resetSources(mesh, object);
        for (Envelope& envelope : mesh->envelopes)
            if (envelope.target.object == object) envelope.target = ObjectRef{};
    }
    for (Null* null : nulls) resetSources(null, object);
    for (ChainRoot* root : chainRoots) resetSources(root, object);
    if (kind != ObjectKind::PolyMesh) return;
    for (Instance* instance : instances)
        if (instance->linked && instance->linked->object == object) instance->unlink();
    for (Hair* h : hair)
        if (h->mesh == object) h->mesh = nullptr;
    for (Camera* c : cameras)
        if (c->collision.hitMesh == object) c->collision.hitMesh = nullptr;
    if (camera && camera->collision.hitMesh == object) camera->collision.hitMesh = nullptr;
    if (water == object) water = nullptr;
    for (auto& [index, list] : materialDrawLists) {
        (void)index;
        removeFrom(list, static_cast<PolyMesh*>(object));
    }
}

bool Level::deleteObject(const std::string& name) {
    // The engine work under way may hold the object (a load's scene-graph cursor, a table
    // being bound): the delete waits until that work is done.
    Level* self = this;
    const uint64_t own = serial;
    if (Script::instance().deferWhileBusy([self, own, name] {
            if (levelExists(self, own)) self->deleteObject(name);
        }))
        return true;
    ScriptMessages& messages = ScriptMessages::instance();
    if (polyMeshMap.contains(name)) {
        PolyMesh* mesh = polyMeshMap.get(name);
        removeNode(mesh->node, name);
        if (mesh->materialIndex >= 0 && mesh->materialIndex < static_cast<int>(materials.size())) {
            Material* material = materials[static_cast<std::size_t>(mesh->materialIndex)];
            const int at = indexOf(material->users, static_cast<const PolyMesh*>(mesh));
            if (at >= 0) {
                removeAt(material->users, at);
                --material->userCount;
            }
        }
        removeFrom(polyMeshes, mesh);
        if (indexOf(staticMeshes, static_cast<const PolyMesh*>(mesh)) >= 0) {
            removeFrom(staticMeshes, mesh);
            rebuildStaticList();
        }
        for (auto* list : {&opaqueMeshes, &collideMeshes, &transparentMeshes, &dynamicMeshes, &reflectiveMeshes})
            removeFrom(*list, mesh);
        forgetLinksTo(ObjectKind::PolyMesh, mesh);
        removeObjectTable(mesh->table);
        polyMeshMap.erase(name);
        deleteMeshLists(*mesh);
        delete mesh;
        decrementInstanceCounter("Level::objects");
        return true;
    }
    if (lightMap.contains(name)) {
        Light* light = lightMap.get(name);
        removeNode(light->node, name);
        removeFrom(lights, light);
        lightMap.erase(name);
        removeObjectTable(light->table);
        delete light;
        decrementInstanceCounter("Level::lights");
        return true;
    }
    if (particleMap.contains(name)) {
        Particle* particle = particleMap.get(name);
        removeObjectTable(particle->table);
        removeFrom(particles, particle);
        particleMap.erase(name);
        delete particle;
        decrementInstanceCounter("Level::particles");
        return true;
    }
    if (nullMap.contains(name)) {
        Null* null = nullMap.get(name);
        removeNode(null->node, name);
        removeObjectTable(null->table);
        forgetLinksTo(ObjectKind::Null, null);
        removeFrom(nulls, null);
        nullMap.erase(name);
        delete null;
        decrementInstanceCounter("Level::nulls");
        return true;
    }
    if (panelMap.contains(name)) {
        Panel* panel = panelMap.get(name);
        panel->unregisterScript();
        const bool listed = indexOf(panels, static_cast<const Panel*>(panel)) >= 0;
        removeFrom(panels, panel);
        if (!listed) messages.add("delete error");
        panelMap.erase(name);
        delete panel;
        decrementInstanceCounter("Level::panels");
        return true;
    }
    if (instanceMap.contains(name)) {
        Instance* instance = instanceMap.get(name);
        removeNode(instance->node, name);
        instance->unregisterScript();
        const bool listed = indexOf(instances, static_cast<const Instance*>(instance)) >= 0;
        removeFrom(instances, instance);
        if (!listed) messages.add("delete error");
        instanceMap.erase(name);
        delete instance;
        decrementInstanceCounter("Level::instances");
        return true;
    }
    messages.add("delete error: object '" + name + "' not found");
    return false;
}

bool Level::rename(const std::string& oldName, const std::string& newName) {
    if (!polyMeshMap.contains(oldName)) return false;
    Script::GlueBatch batch;
    PolyMesh* mesh = polyMeshMap.get(oldName);
    polyMeshMap.erase(oldName);
    mesh->unregisterScript();
    mesh->name = newName;
    if (polyMeshMap.contains(newName)) {
        // The mesh that had the new name loses its map entry and its table, not its lists.
        PolyMesh* displaced = polyMeshMap.get(newName);
        if (displaced != mesh) displaced->unregisterScript();
    }
    polyMeshMap.get(newName) = mesh;
    if (mesh->node) {
        if (sceneGraph.nodeMap.contains(oldName) && sceneGraph.nodeMap.get(oldName) == mesh->node)
            sceneGraph.nodeMap.erase(oldName);
        sceneGraph.nodeMap.get(newName) = mesh->node;
    }
    mesh->registerScript(*this);
    return true;
}

bool Level::copy(const std::string& source, const std::string& newName) {
    if (!polyMeshMap.contains(source)) {
        ScriptMessages::instance().add("copy error, source object not found");
        return false;
    }
    Script::GlueBatch batch;
    PolyMesh* original = polyMeshMap.get(source);
    ObjectRef added = add(newName, "mesh");
    if (!added.object) return false;
    auto* mesh = static_cast<PolyMesh*>(added.object);
    mesh->copyPropertiesFrom(*original);
    // The copy joins the lists its source is drawn from.
    if (indexOf(transparentMeshes, static_cast<const PolyMesh*>(original)) >= 0) {
        removeFrom(opaqueMeshes, mesh);
        transparentMeshes.push_back(mesh);
    }
    if (indexOf(reflectiveMeshes, static_cast<const PolyMesh*>(original)) >= 0) reflectiveMeshes.push_back(mesh);
    // The table was built before the flags were copied; insidebb depends on them.
    if (mesh->flags & PolyMesh::flagInsideBB) {
        removeObjectTable(mesh->table);
        mesh->registerScript(*this);
    }
    return true;
}

bool Fog::apply() const {
    glClearColor(r, g, b, 1.0f);
    const GLfloat color[4] = {r, g, b, on ? 1.0f : 0.0f};
    glFogfv(GL_FOG_COLOR, color);
    if (on) {
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glHint(GL_FOG_HINT, GL_NICEST);
    } else {
        glDisable(GL_FOG);
    }
    glFogf(GL_FOG_START, near);
    glFogf(GL_FOG_END, far);
    return true;
}

void Fog::clearBackground() const {
    if (!engineSettings || !engineSettings->glowOn) {
        glClearColor(r, g, b, 1.0f);
        return;
    }
    glDisable(GL_DEPTH_TEST);
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glDisable(GL_TEXTURE_2D);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

void clearLevelBackground() {
    if (currentLevel) currentLevel->fog.clearBackground();
}

void drawRedOverlay() {
    const int width = engineSettings ? engineSettings->width : 0;
    const int height = engineSettings ? engineSettings->height : 0;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, -height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(static_cast<float>(width), 0.0f, 0.0f);
    glVertex3f(static_cast<float>(width), static_cast<float>(-height), 0.0f);
    glVertex3f(0.0f, static_cast<float>(-height), 0.0f);
    glEnd();
}
