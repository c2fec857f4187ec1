#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>

#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/TableBuilder.h"

bool PolyMesh::registerScript(Level& level) {
    table = level.objectTable()->addTable(Script::instance(), name);
    level.noteObjectTable(name, table);
    TableBuilder t(table);
    if (flags & flagInsideBB) t.boolean("insidebb", &insidebb);
    t.text("name", &name)
        .boolean("visible", &visible)
        .boolean("collide", &collide)
        .function("getVertexCount", PolyMesh::scriptGetVertexCount)
        .function("getVertex", PolyMesh::scriptGetVertex)
        .function("setVertex", PolyMesh::scriptSetVertex)
        .function("addPolygon", PolyMesh::scriptAddPolygon)
        .function("material", PolyMesh::scriptMaterial)
        .function("lightmap", PolyMesh::scriptLightmap)
        .function("deleteLightmap", PolyMesh::scriptDeleteLightmap)
        .text("rotMode", &rotMode)
        .number("mass", &mass)
        .number("friction", &friction)
        .number("bounce", &bounce)
        .number("bounceThreshold", &bounceThreshold)
        .boolean("dynamic", &dynamic)
        .text("collideType", &collideType)
        .xyz("pos", &pos)
        .xyz("rot", &rot)
        .xyz("scale", &scale);
    return true;
}

bool PolyMesh::unregisterScript() {
    if (currentLevel) currentLevel->removeObjectTable(table);
    return true;
}

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// The polymesh of the current Level that a method's self table names by its entry name.
PolyMesh* meshOf(const ScriptVariable& self) {
    if (!currentLevel || !self.isTable()) return nullptr;
    const ScriptVariable* name = self.findChild("name");
    const std::string key = name && name->isString() ? name->stringValue : std::string();
    return currentLevel->polyMeshMap.contains(key) ? currentLevel->polyMeshMap.get(key) : nullptr;
}

// A script number as a vertex id, truncated toward zero and kept inside int's range.
int idOf(const ScriptVariable& value) {
    const double n = std::trunc(value.value.number);
    if (!(n >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(n);
}

// Sets the named components of a vector from a script table's numbers; others stay.
template <typename V>
void readComponents(const ScriptVariable& table, std::initializer_list<std::pair<const char*, float V::*>> fields,
                    V& into) {
    for (const auto& [key, member] : fields) {
        const ScriptVariable* entry = table.findChild(key);
        if (entry && entry->isNumber()) into.*member = static_cast<float>(entry->value.number);
    }
}

void readXyz(const ScriptVariable& table, Vector3& into) {
    readComponents<Vector3>(table, {{"x", &Vector3::x}, {"y", &Vector3::y}, {"z", &Vector3::z}}, into);
}

void readXy(const ScriptVariable& table, Vector2& into) {
    readComponents<Vector2>(table, {{"x", &Vector2::x}, {"y", &Vector2::y}}, into);
}

}  // namespace

int PolyMesh::scriptGetVertexCount(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 1) {
        report("ERROR: must be accessed as a class");
        return 0;
    }
    PolyMesh* mesh = meshOf(args[0]);
    if (!mesh) return 0;
    pushInt(L, mesh->vertexCount);
    return 1;
}

int PolyMesh::scriptGetVertex(lua_State* L) {
    // The position is copied out and the arguments are gone before the pushes (see
    // ScriptResults.h).
    Vector3 p;
    {
        const std::vector<ScriptVariable> args = Script::instance().getArgs(L);
        if (args.size() != 2) {
            report("ERROR: must be accessed as a class");
            return 0;
        }
        if (!args[0].isTable() || !args[1].isNumber()) return 0;
        PolyMesh* mesh = meshOf(args[0]);
        if (!mesh) return 0;
        const int id = idOf(args[1]);
        if (id < 1 || id > mesh->vertexCount || id > static_cast<int>(mesh->vertices.size())) {
            report("ERROR: bad vertex id.");
            return 0;
        }
        p = mesh->vertex(id - 1).pos;
    }
    newTable(L);
    lua_pushliteral(L, "pos");
    pushNumberTable(L, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
    setTableEntry(L);
    return 1;
}

int PolyMesh::scriptSetVertex(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 3 || !args[0].isTable()) {
        report("ERROR: bad arguments.  must be accessed as a class");
        return 0;
    }
    if (!args[1].isNumber()) {
        report("ERROR: bad arguments. no vertex id");
        return 0;
    }
    if (!args[2].isTable()) {
        report("ERROR: bad arguments. third argument should be a table.");
        return 0;
    }
    Vector3 position;
    for (const auto& entry : args[2].children) {
        if (entry->name != "pos") continue;
        if (!entry->isTable()) {
            report("ERROR: bad arguments. pos is not a table.");
            return 0;
        }
        if (entry->children.size() != 3) {
            report("ERROR: bad arguments. pos does not have 3 elements");
            return 0;
        }
        position = Vector3();
        readXyz(*entry, position);
    }
    PolyMesh* mesh = meshOf(args[0]);
    if (!mesh) return 0;
    const int id = idOf(args[1]);
    if (id < 1 || !mesh->setVertex(id - 1, position)) report("ERROR: bad vertex id.");
    return 0;
}

int PolyMesh::scriptAddPolygon(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 2) {
        report("add polygon should be accessed as a class!");
        return 0;
    }
    const ScriptVariable* name = args[0].isTable() ? args[0].findChild("name") : nullptr;
    if (!name || !name->isString() || name->stringValue.empty()) {
        report("error, name not specified!");
        return 0;
    }
    if (!args[1].isTable() || args[1].children.size() != 3) {
        report("error, should be a triangle");
        return 0;
    }
    Vertex corners[3];
    for (const auto& entry : args[1].children) {
        const int index = entry->name.empty() ? entry->numericKey - 1 : -1;
        if (index < 0 || index > 2) {
            report("vertex table index error, indices should be 1,2, and 3");
            return 0;
        }
        Vertex& v = corners[index];
        if (const ScriptVariable* p = entry->findChild("pos")) readXyz(*p, v.pos);
        if (const ScriptVariable* n = entry->findChild("normal")) readXyz(*n, v.normal);
        if (const ScriptVariable* uv = entry->findChild("uv")) {
            readXy(*uv, v.texCoords[1]);
            v.texCoords[0] = v.texCoords[1];
        }
    }
    if (PolyMesh* mesh = meshOf(args[0])) mesh->addPolygon(corners);
    return 0;
}

int PolyMesh::scriptMaterial(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.empty() || args.size() > 2) {
        report("Error, material() bad arguments, must be accessed as a class");
        return 0;
    }
    if (args.size() == 1) {
        PolyMesh* mesh = meshOf(args[0]);
        const Material* material = mesh ? mesh->material(*currentLevel) : nullptr;
        if (!material) return 0;
        return pushString(L, material->name) ? 1 : 0;
    }
    const std::string name = args[1].isString() ? args[1].stringValue : std::string();
    if (!currentLevel || !currentLevel->materialMap.contains(name)) {
        report("Error, material '" + name + "' not found");
        return 0;
    }
    if (PolyMesh* mesh = meshOf(args[0])) mesh->assignMaterial(*currentLevel, currentLevel->materialIndexMap.get(name));
    return 0;
}

int PolyMesh::scriptLightmap(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 2) {
        report("shader set error, bad arguments");
        return 0;
    }
    if (!args[0].isTable() || !args[1].isString()) {
        report("lightmap error, bad arguments");
        return 0;
    }
    PolyMesh* mesh = meshOf(args[0]);
    if (!mesh) {
        report("eror, object not found");
        return 0;
    }
    mesh->setLightmap(*currentLevel, args[1].stringValue);
    return 0;
}

int PolyMesh::scriptDeleteLightmap(lua_State* L) {
    std::vector<ScriptVariable> args = Script::instance().getArgs(L);
    if (args.size() != 1) {
        report("shader set error, bad arguments");
        return 0;
    }
    if (!args[0].isTable()) {
        report("lightmap error, bad arguments");
        return 0;
    }
    if (PolyMesh* mesh = meshOf(args[0])) {
        mesh->lightmapIndex = -1;
        mesh->compiled = false;  // its display list binds the lightmap
    }
    return 0;
}
