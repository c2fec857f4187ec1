// material.delete and the methods of mat[<name>] that need no image file.
#include "scene/MaterialTable.h"

#include <memory>

#include "core/ListOps.h"
#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/MethodObject.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

int materialDelete(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1 || !args[1].isString())
        report("delete material bad args");
    else
        deleteLevelMaterial(std::string(args[1].text()));
    return 0;
}

namespace {

// Removes the material's entry from the Level's mat table and cuts the table's bindings
// loose, so that a table a script kept no longer reaches the freed record.
void removeMaterialTable(Level& level, Material& material) {
    if (!material.table) return;
    // By key through the Lua API: no script text is built from a name.
    Script::instance().clearKey(level.matTableRef, material.table->name);
    Script::instance().removeVariable(material.table);
    material.table = nullptr;
}

// The current Level's material named by the self table's entry name, null when the Level has none.
Material* materialOf(ScriptArgs& args) { return methodObject(args, &Level::materialMap).object; }

}  // namespace

namespace {

bool deleteMaterial(Level* level, const std::string& name) {
    if (!level || !level->materialMap.contains(name)) {
        report("material delete error, material '" + name + "' doesn't exist");
        return false;
    }
    // The material goes by identity: a script may have renamed it, so its name need not
    // match the map key any more. The index map holds its place under the same key.
    Material* material = level->materialMap.get(name);
    int index = level->materialIndexMap.find(name);
    if (index < 0 || index >= static_cast<int>(level->materials.size()) ||
        level->materials[static_cast<std::size_t>(index)] != material)
        index = indexOf(level->materials, static_cast<const Material*>(material));
    if (material->userCount > 0 || level->materialNamed(index) || index < 0) {
        // A refused delete keeps the table of the live material.
        report("error, material '" + name + "' is still referenced by an object so it can't be deleted");
        for (const PolyMesh* mesh : material->users) report(mesh->name);
        return false;
    }
    level->materialIndexMap.erase(name);
    level->materialMap.erase(name);
    // Its place stays empty: every other index still names the material it named, with no
    // walk of the polymeshes. A polymesh whose last update saw it finds none there.
    const std::unique_ptr<Material> taken = level->takeMaterialAt(index);
    --level->materialCount;
    if (level->materialHoles > static_cast<std::size_t>(level->materialCount) + level->polyMeshes.size())
        level->compactMaterials();
    // Out of the Level before its table goes, whose removal may run script code (a finalizer):
    // that code finds no material of the name to give a polymesh, and a polymesh it makes
    // takes a material that stays, so none is left naming the empty place. The name stays
    // taken meanwhile: the removal clears mat[name], which would take a new material's table.
    level->materialGoing = name;
    removeMaterialTable(*level, *material);
    level->materialGoing.clear();
    return true;
}

}  // namespace

bool deleteLevelMaterial(const std::string& name) {
    Script::instance().expectFreeable("a material");
    Script::Busy busy;
    return deleteMaterial(currentLevel, name);
}

int Material::scriptDeleteTexture(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2 || !args[1].isTable() || !args[2].isString()) {
        report("add texture error, bad arguments");
        return 0;
    }
    Material* material = materialOf(args);
    if (!material) {
        report("eror, material not found");
        return 0;
    }
    material->deleteTexture(*currentLevel, std::string(args[2].text()));
    return 0;
}

int Material::scriptShader(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 3) {
        report("shader set error, bad arguments");
        return 0;
    }
    if (!args[1].isTable() || !args[2].isString() || !args[3].isString()) {
        report("add texture error, bad arguments");
        return 0;
    }
    Material* material = materialOf(args);
    if (!material) {
        report("eror, material not found");
        return 0;
    }
    if (args[2].text() == "builtin" && args[3].text() == "multitexturing") material->flags = 1;
    return 0;
}
