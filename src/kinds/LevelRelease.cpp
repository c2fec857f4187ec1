// The release of a Level's records of every kind: the Level's end and deleteObject.
#include "scene/Level.h"

#include <algorithm>

#include "core/InstanceCounter.h"
#include "core/ListOps.h"
#include "core/ScriptMessages.h"
#include "render/images/TextureImages.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/SceneDraw.h"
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

namespace {

template <typename T>
void deleteAll(std::vector<T*>& list) {
    for (T* item : list) delete item;
    list.clear();
}

void countDown(const char* counter, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) decrementInstanceCounter(counter);
}

lua_State* luaStateOrNull() { return Script::instance().luaState; }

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

Level::~Level() {
    releaseScriptTables();
    deleteList(staticList);
    for (PolyMesh* mesh : polyMeshes) deleteMeshLists(*mesh);
    deleteTextures(textures, textureCount);
    deleteTextures(lightmaps, lightmapCount);
    // Pixels still waiting for an upload (a failed load, no GL context yet).
    for (auto* list : {&textures, &lightmaps})
        for (TextureImage& entry : *list) releaseTextureImagePixels(entry);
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
