// The methods of the scene's tables that read image files into the Level's texture and
// lightmap entries.
#include <string>

#include "core/Path.h"
#include "core/ScriptMessages.h"
#include "render/images/TextureImages.h"
#include "render/images/Textures.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/MethodObject.h"
#include "scene/PolyMesh.h"
#include "script/ScriptArgs.h"

namespace {

void report(const std::string& text) { ScriptMessages::instance().add(text); }

}  // namespace

// Called as a method, so the three arguments are the material's own table, the texture type and
// the file. The script gets no return value; these refusals show only in the script messages.
int materialAddTexture(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 3 || !args[1].isTable() || !args[2].isString() || !args[3].isString()) {
        report("add texture error, bad arguments");
        return 0;
    }
    const auto found = methodObject(args, &Level::materialMap);
    // A table without a usable name is told apart from a name that no material has.
    if (!found.named) {
        report("eror, material name bad");
        return 0;
    }
    Material* material = found.object;
    if (!material) {
        report("eror, material not found");
        return 0;
    }
    const std::string type(args[2].text());
    Path file;
    file.setRelative(std::string(args[3].text()));
    addMaterialTexture(*material, type, file);
    return 0;
}

int meshLightmap(lua_State* L) {
    ScriptArgs args(L);
    if (args.count() != 2) {
        report("shader set error, bad arguments");
        return 0;
    }
    if (!args[1].isTable() || !args[2].isString()) {
        report("lightmap error, bad arguments");
        return 0;
    }
    PolyMesh* mesh = methodObject(args, &Level::polyMeshMap).object;
    if (!mesh) {
        report("eror, object not found");
        return 0;
    }
    // The entry must be in the Level's list before the next call, which walks that list and loads
    // every lightmap still waiting, not just this one. One whose file fails to load is taken out
    // again there.
    mesh->addLightmap(*currentLevel, std::string(args[2].text()));
    // With a GL context the picture loads now; otherwise before the first draw.
    loadWaitingLightmaps(*currentLevel);
    return 0;
}
