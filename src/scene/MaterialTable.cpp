#include "scene/MaterialTable.h"

#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/TableBuilder.h"

// Seam: an empty material table.
bool registerMaterialTable() { return Script::instance().addTable("material") != nullptr; }

bool Material::registerScript(Level& level) {
    if (name.empty()) return false;
    Script& script = Script::instance();
    table = level.materialTable()->addTable(script, name);
    TableBuilder t(table);
    t.function("addTexture", Material::scriptAddTexture)
        .function("deleteTexture", Material::scriptDeleteTexture)
        .function("shader", Material::scriptShader)
        .number("shiny", &shininess)
        .text("name", &name)
        .rgba("diffuse", &diffuse)
        .rgba("ambient", &ambient)
        .rgba("specular", &specular)
        .rgba("reflectivity", &reflectivity);
    auto addTransform = [&](const std::string& key, TexTransform& transform) {
        ScriptVariable* child = t.table()->addTable(script, key);
        TableBuilder(child).xy("pos", &transform.pos).xy("scale", &transform.scale);
    };
    addTransform("uvLightmap", uvLightmap);
    for (int i = 0; i < 6; ++i) addTransform("uv" + std::to_string(i), uv[i]);
    return true;
}

// Seams: the mat methods do nothing yet.
int Material::scriptAddTexture(lua_State*) { return 0; }
int Material::scriptDeleteTexture(lua_State*) { return 0; }
int Material::scriptShader(lua_State*) { return 0; }
