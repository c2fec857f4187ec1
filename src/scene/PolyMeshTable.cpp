// The methods of a polymesh's table obj[<name>].
#include <cmath>
#include <limits>

#include "core/ScriptMessages.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/MethodObject.h"
#include "scene/PolyMesh.h"
#include "script/ScriptArgs.h"
#include "script/ScriptResults.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

// Namespace-scope constants, so the per-vertex methods below look fields up without building a key
// on each call.
const ScriptKey posKey("pos");
const ScriptKey normalKey("normal");
const ScriptKey uvKey("uv");

// The polymesh of the current Level that a method's self table names by its entry name.
PolyMesh* meshOf(ScriptArgs& args) { return methodObject(args, &Level::polyMeshMap).object; }

// A script number as a vertex id, truncated toward zero and kept inside int's range.
int idOf(double number) {
    // Dropping the fraction first means 2.9 names vertex 2, and 0.9 becomes 0, which the callers
    // reject because script ids start at 1.
    const double n = std::trunc(number);
    // Written as a negated >= so that NaN, which fails every comparison, also lands here and
    // becomes the lowest int; the callers then refuse it as an id below 1. Both range checks must
    // precede the cast, since converting an out-of-range double to int is undefined.
    if (!(n >= std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (n > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(n);
}

// Sets the components of a vector that a script table gives as numbers; others stay.
void readComponent(const ScriptValue& table, const ScriptKey& key, float& into) {
    const ScriptValue entry = table.field(key);
    // A missing or non-numeric component leaves the caller's value alone, so the target must
    // already hold a sensible default.
    if (entry.isNumber()) into = static_cast<float>(entry.number());
}

void readXyz(const ScriptValue& table, Vector3& into) {
    readComponent(table, scriptKeys::x, into.x);
    readComponent(table, scriptKeys::y, into.y);
    readComponent(table, scriptKeys::z, into.z);
}

void readXy(const ScriptValue& table, Vector2& into) {
    readComponent(table, scriptKeys::x, into.x);
    readComponent(table, scriptKeys::y, into.y);
}

}  // namespace

// Returns the number of Lua results, as the other methods here do: 0 gives the script no value,
// which is also what an unknown mesh name yields, without a message.
int PolyMesh::scriptGetVertexCount(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        report("ERROR: must be accessed as a class");
        return 0;
    }
    PolyMesh* mesh = meshOf(args);
    if (!mesh) return 0;
    // This is the mesh's own count, which is set separately from the length of `vertices` and can
    // differ from it while a mesh is being filled.
    pushInt(L, mesh->vertexCount);
    return 1;
}

int PolyMesh::scriptGetVertex(lua_State* L) {
    // The position is copied out and the arguments are gone before the pushes (see
    // ScriptResults.h).
    Vector3 p;
    {
        ScriptArgs args(L);
        if (args.count() != 2) {
            report("ERROR: must be accessed as a class");
            return 0;
        }
        // Wrong argument types end quietly with no result; only a wrong argument count or a bad id
        // is reported.
        if (!args[1].isTable() || !args[2].isNumber()) return 0;
        PolyMesh* mesh = meshOf(args);
        if (!mesh) return 0;
        const int id = idOf(args[2].number());
        // Both limits are needed because vertexCount is set independently of the vector. With
        // vertexCount 10 and 8 stored vertices, id 9 passes the first limit and would read past
        // the end without the second.
        if (id < 1 || id > mesh->vertexCount || id > static_cast<int>(mesh->vertices.size())) {
            report("ERROR: bad vertex id.");
            return 0;
        }
        p = mesh->vertex(id - 1).pos;
    }
    // The result is a table holding one entry, pos, itself a table of x, y and z, the same shape
    // that scriptSetVertex accepts as its third argument.
    newTable(L);
    lua_pushliteral(L, "pos");
    pushNumberTable(L, {{"x", p.x}, {"y", p.y}, {"z", p.z}});
    setTableEntry(L);
    return 1;
}

int PolyMesh::scriptSetVertex(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 3 || !args[1].isTable()) {
        report("ERROR: bad arguments.  must be accessed as a class");
        return 0;
    }
    if (!args[2].isNumber()) {
        report("ERROR: bad arguments. no vertex id");
        return 0;
    }
    const ScriptValue vertex = args[3];
    if (!vertex.isTable()) {
        report("ERROR: bad arguments. third argument should be a table.");
        return 0;
    }
    // If the table has no pos entry, this default-constructed value is what setVertex receives.
    Vector3 position;
    if (const ScriptValue pos = vertex.field(posKey); pos.present()) {
        if (!pos.isTable()) {
            report("ERROR: bad arguments. pos is not a table.");
            return 0;
        }
        // A plain table is counted and read in one listing (every vertex of a moving mesh
        // comes this way, frame after frame).
        size_t entries = 0;
        const bool read = pos.readPlain(entries, {{scriptKeys::x, position.x}, {scriptKeys::y, position.y},
                                                  {scriptKeys::z, position.z}});
        // When the one-pass listing declines the table, the count comes from size() and the
        // components are read field by field further down.
        if (!read) entries = pos.size();
        // Only the number of entries is checked, not their names: {x=1, y=2} is refused here,
        // while three entries with other keys pass and leave the default components in place.
        if (entries != 3) {
            report("ERROR: bad arguments. pos does not have 3 elements");
            return 0;
        }
        if (!read) readXyz(pos, position);
    }
    PolyMesh* mesh = meshOf(args);
    if (!mesh) return 0;
    const int id = idOf(args[2].number());
    // The id < 1 test must come first: idOf can return the lowest int, and subtracting 1 from that
    // would overflow. The upper limit is left to setVertex, which returns false for an index
    // outside the vertex count.
    if (id < 1 || !mesh->setVertex(id - 1, position)) report("ERROR: bad vertex id.");
    return 0;
}

int PolyMesh::scriptAddPolygon(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report("add polygon should be accessed as a class!");
        return 0;
    }
    // Separates a self table without a name, which is reported, from a name that matches no mesh,
    // which passes here and ends silently at the last step.
    if (!methodObject(args, &Level::polyMeshMap).named) {
        report("error, name not specified!");
        return 0;
    }
    const ScriptValue triangle = args[2];
    if (!triangle.isTable() || triangle.size() != 3) {
        report("error, should be a triangle");
        return 0;
    }
    // Corners start as default vertices, so whatever the script leaves out keeps its default
    // value.
    Vertex corners[3];
    bool indexError = false;
    triangle.forEach([&](const ScriptValue::Entry& entry) {
        // Script keys 1 to 3 become indices 0 to 2. A string key maps to -1 and so fails the same
        // range test as a key such as 4.
        const int index = entry.name.empty() ? entry.numericKey - 1 : -1;
        if (index < 0 || index > 2) {
            indexError = true;
            return false;
        }
        Vertex& v = corners[index];
        if (const ScriptValue p = entry.value.field(posKey); p.present()) readXyz(p, v.pos);
        if (const ScriptValue n = entry.value.field(normalKey); n.present()) readXyz(n, v.normal);
        if (const ScriptValue uv = entry.value.field(uvKey); uv.present()) {
            // One uv pair fills the first two coordinate sets, and the other six keep their
            // defaults. Reading into set 1 and then copying keeps the two equal even when uv gives
            // only x or y.
            readXy(uv, v.texCoords[1]);
            v.texCoords[0] = v.texCoords[1];
        }
        return true;
    });
    // Tested before the mesh is touched, so a bad key adds nothing, even if other corners had
    // already been read.
    if (indexError) {
        report("vertex table index error, indices should be 1,2, and 3");
        return 0;
    }
    if (PolyMesh* mesh = meshOf(args)) mesh->addPolygon(corners);
    return 0;
}

// With the self table alone this returns the name of the mesh's material; with a second argument
// it assigns the material of that name and returns nothing.
int PolyMesh::scriptMaterial(lua_State* L) {
    // Declared outside the block so that it outlives `args`, which must be gone before the name is
    // pushed, as in scriptGetVertex.
    const Material* material = nullptr;
    {
        ScriptArgs args(L);
        if (args.count() == 0 || args.count() > 2) {
            report("Error, material() bad arguments, must be accessed as a class");
            return 0;
        }
        PolyMesh* mesh = meshOf(args);
        if (args.count() == 1) {
            material = mesh ? mesh->material(*currentLevel) : nullptr;
        } else {
            const std::string_view name = args[2].text();
            // find keeps the entry it found last, so a material set again costs no search.
            if (!currentLevel ||
                (!currentLevel->materialMap.find(name) && !currentLevel->materialMap.contains(name))) {
                report("Error, material '" + std::string(name) + "' not found");
                return 0;
            }
            // The name is checked before the mesh is used, so an unknown material is reported even
            // when the mesh does not exist. Going through assignMaterial keeps the users and
            // counts of the old and new materials in step.
            if (mesh) mesh->assignMaterial(*currentLevel, currentLevel->materialIndexMap.find(name));
            return 0;
        }
    }
    // Covers both a mesh that was not found and one whose material index names nothing.
    if (!material) return 0;
    return pushString(L, material->name) ? 1 : 0;
}

int PolyMesh::scriptDeleteLightmap(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 1) {
        report("shader set error, bad arguments");
        return 0;
    }
    if (!args[1].isTable()) {
        report("lightmap error, bad arguments");
        return 0;
    }
    if (PolyMesh* mesh = meshOf(args)) {
        // -1 is the index a mesh without a lightmap starts with.
        currentLevel->setLightmap(*mesh, -1);
        mesh->compiled = false;  // its display list binds the lightmap
    }
    return 0;
}
