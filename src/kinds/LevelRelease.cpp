// The release of a Level: its tables, its GL objects and the records of the kinds above the
// scene.
#include "kinds/LevelRelease.h"

#include <algorithm>

#include "core/InstanceCounter.h"
#include "core/ListOps.h"
#include "kinds/ObjectTables.h"
#include "render/images/TextureImages.h"
#include "render/objects/ObjectDraw.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/SceneDraw.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Bone.h"
#include "scene/objects/Box.h"
#include "scene/objects/ChainRoot.h"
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

// Calls `visit` with the table link of every object record that has one.
template <typename Visit>
void forEachObjectTable(Level& level, Visit visit) {
    auto each = [&visit](auto& list) {
        for (auto* record : list) visit(record->table);
    };
    each(level.polyMeshes);
    each(level.lights);
    each(level.particles);
    each(level.particles2d);
    each(level.panels);
    each(level.lines);
    each(level.lines2d);
    each(level.points);
    each(level.thumbnails);
    each(level.textPanels);
    each(level.videoPanels);
    each(level.hair);
    each(level.nulls);
    each(level.chainRoots);
    each(level.bones);
    each(level.curves);
    each(level.spheres);
    each(level.disks);
    each(level.circles);
    each(level.boxes);
    each(level.instances);
}

// Whether a table node under mat was built for one of the materials: its bound name is one
// of theirs.
bool boundToOneOf(const ScriptVariable& node, const std::vector<const std::string*>& names) {
    if (node.type != ScriptVariable::Table) return false;
    for (const auto& child : node.children)
        if (child->type == ScriptVariable::StringRef && child->name == "name")
            return std::find(names.begin(), names.end(), child->value.stringRef) != names.end();
    return false;
}

// The material, of a Level that shares `mat`, whose table is `node`.
Material* materialWithTable(const ScriptVariable* mat, const ScriptVariable* node, Level*& owner) {
    std::vector<Level*> sharing(levels.begin(), levels.end());
    if (currentLevel) sharing.push_back(currentLevel);
    for (Level* level : sharing) {
        if (level->matTable != mat) continue;
        for (Material* material : level->materials)
            if (material && material->table == node) {
                owner = level;
                return material;
            }
    }
    return nullptr;
}

// The Level's material tables under a mat that another Level shares. Every table bound to one
// of its materials goes, and each entry of mat that held one: by the order of the nodes, the
// last built of a name. A material of that name of a Level that shares mat gets its table
// anew under it, as the entry it had before this Level's took its place.
void releaseSharedMaterialTables(Level& level) {
    Script& script = Script::instance();
    ScriptVariable* mat = level.matTable;
    std::vector<const std::string*> names;
    for (Material* material : level.materials) {
        if (!material) continue;
        names.push_back(&material->name);
        material->table = nullptr;
    }
    std::vector<ScriptVariable*> bound;
    std::vector<std::string> held;
    const ScriptVariable::List& nodes = mat->children;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!boundToOneOf(*nodes[i], names)) continue;
        bound.push_back(nodes[i].get());
        const std::string& key = nodes[i]->name;
        if (std::none_of(nodes.begin() + static_cast<long>(i) + 1, nodes.end(),
                         [&key](const auto& later) { return later->name == key; }))
            held.push_back(key);
    }
    for (ScriptVariable* node : bound) script.removeVariable(node);
    for (const std::string& key : held) {
        script.clearKey(level.matTableRef, key);
        // The nodes are read again: a rebuild's glue runs script code.
        const ScriptVariable* previous = nullptr;
        for (const auto& node : mat->children)
            if (node->name == key) previous = node.get();
        Level* owner = nullptr;
        Material* material = previous ? materialWithTable(mat, previous, owner) : nullptr;
        if (!material || material->name != key) continue;
        script.removeVariable(material->table);
        material->table = nullptr;
        material->hasScriptTable = false;
        registerObjectTable(*owner, *material);
    }
}

// A non-current Level keeps its obj and mat tables under "<name>obj" and "<name>mat".
// Tables that another Level shares (one had an empty name when the other was made) stay,
// minus this Level's own entries, so that nothing bound to a freed record remains.
void releaseScriptTables(Level& level) {
    Script& script = Script::instance();
    if (level.matTable && !sharedWithOtherLevel(&level, &Level::matTable)) {
        script.clearGlobalHolding(level.matTable->name, level.matTableRef);
        script.removeGlobal(level.matTable);
    } else if (level.matTable) {
        releaseSharedMaterialTables(level);
    }
    if (level.objTable && !sharedWithOtherLevel(&level, &Level::objTable)) {
        script.clearGlobalHolding(level.objTable->name, level.objTableRef);
        script.removeGlobal(level.objTable);
    } else if (level.objTable) {
        // Every table an object of this Level has, not only those its obj entries hold: a
        // table replaced under its name by a later object's may still be kept by a script,
        // and must not read the object once it is freed.
        forEachObjectTable(level, [&level](ScriptVariable*& table) { level.removeObjectTable(table); });
        // removeObjectTable erases the entry it is given: take the tables out first.
        std::vector<ScriptVariable*> owned;
        for (const auto& [key, table] : level.objTableOwners) owned.push_back(table);
        for (ScriptVariable* table : owned) level.removeObjectTable(table);
    }
    level.matTable = nullptr;
    level.objTable = nullptr;
    releaseReference(level.matTableRef);
    releaseReference(level.objTableRef);
    script.collectGarbage();
}

}  // namespace

void releaseLevel(Level& level) {
    releaseScriptTables(level);
    deleteList(level.staticList);
    for (PolyMesh* mesh : level.polyMeshes) releaseDrawCache(*mesh);
    for (Particle* particle : level.particles) releaseParticleGl(*particle);
    releaseRemovedEntries(level);
    deleteTextures(level.textures);
    deleteTextures(level.lightmaps);
    // Pixels still waiting for an upload (a failed load, no GL context yet).
    for (auto* list : {&level.textures, &level.lightmaps})
        for (TextureImage& entry : *list) releaseTextureImagePixels(entry);
    decrementInstanceCounter("Level::panels", level.panels.size());
    deleteAll(level.panels);
    deleteAll(level.particles2d);
    deleteAll(level.thumbnails);
    deleteAll(level.textPanels);
    deleteAll(level.videoPanels);
}
