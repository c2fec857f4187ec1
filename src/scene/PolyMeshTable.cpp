#include "scene/Level.h"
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

// Seams: the vertex, material and lightmap methods do nothing yet.
int PolyMesh::scriptGetVertexCount(lua_State*) { return 0; }
int PolyMesh::scriptGetVertex(lua_State*) { return 0; }
int PolyMesh::scriptSetVertex(lua_State*) { return 0; }
int PolyMesh::scriptAddPolygon(lua_State*) { return 0; }
int PolyMesh::scriptMaterial(lua_State*) { return 0; }
int PolyMesh::scriptLightmap(lua_State*) { return 0; }
int PolyMesh::scriptDeleteLightmap(lua_State*) { return 0; }
