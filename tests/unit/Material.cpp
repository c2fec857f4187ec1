// Materials: change detection, the one-way move to the transparent list, texture slots,
// and the material and mat tables with add and delete.
#include <cmath>
#include <limits>

#include "FreshLevel.h"
#include "core/Logger.h"
#include "kinds/LevelAdd.h"
#include "kinds/ObjectTables.h"
#include "render/images/TextureImages.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// These tests drive materials from two sides, by script calls on the material and mat tables and
// by direct calls on the scene's records, and check that both show the same state. A test makes
// materials, puts meshes on them by their place in the Level's list, and runs an update where the
// result depends on one. Change flags and the move between the opaque and transparent lists are
// worked out in that update, so they are read after it. Refused calls are checked by the messages
// left since the last mark.
class MaterialTest : public FreshLevelTest {
protected:
    // A mesh moved to the named material, as the mesh's material method does.
    PolyMesh* assignedMesh(const std::string& name, const std::string& materialName) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), name, "mesh").object);
        // assignMaterial takes a place in the list and not a name, so the material has to be added
        // before the mesh is assigned to it.
        mesh->assignMaterial(level(), level().materialIndexMap.get(materialName));
        return mesh;
    }
    void frame() { level().update(); }
};

TEST_F(MaterialTest, DiffuseAlphaMovesUsersToTheTransparentListOnce) {
    // The order matters: 'default' is added first and so takes index 0, the material a new mesh
    // starts on. The mesh "free" is never reassigned and stays there.
    ASSERT_TRUE(run("material.add('default') material.add('glass')"));
    PolyMesh* first = assignedMesh("first", "glass");
    PolyMesh* other = assignedMesh("other", "default");
    PolyMesh* second = assignedMesh("second", "glass");
    PolyMesh* onDefault = static_cast<PolyMesh*>(addObject(level(), "free", "mesh").object);
    ASSERT_TRUE(run("mat.glass.diffuse.r = 1 mat.glass.diffuse.a = 1"));
    frame();
    EXPECT_TRUE(level().transparentMeshes.empty());

    ASSERT_TRUE(run("mat.glass.diffuse.a = 0.5"));
    frame();
    // The moved meshes stand in the order they were made, although "other" was made between them
    // and stays opaque.
    EXPECT_EQ(level().transparentMeshes, (std::vector<PolyMesh*>{first, second}));
    EXPECT_EQ(level().opaqueMeshes, (std::vector<PolyMesh*>{other, onDefault}));
    // Alpha 1 must not bring the meshes back to the opaque list, and 0.4 after it must not enter
    // them a second time.
    for (const char* alpha : {"1", "0.4"}) {
        ASSERT_TRUE(run(std::string("mat.glass.diffuse.a = ") + alpha));
        frame();
        EXPECT_EQ(level().transparentMeshes, (std::vector<PolyMesh*>{first, second})) << alpha;
    }
    // A mesh made by level.add counts among the users of material 0, which it is given:
    // that material's alpha moves it as well.
    ASSERT_TRUE(run("mat.default.diffuse.a = 0.3"));
    frame();
    EXPECT_EQ(level().transparentMeshes, (std::vector<PolyMesh*>{first, second, other, onDefault}));
    EXPECT_TRUE(level().opaqueMeshes.empty());
}

TEST_F(MaterialTest, ChangeDetection) {
    Material* m = static_cast<Material*>(addObject(level(), "m", "material").object);
    // One update first, so that the cases start with the flag down and each change is the only
    // reason for it to go up.
    m->update(level());
    EXPECT_FALSE(m->changed);
    struct Case {
        const char* what;
        void (*change)(Material&);
    };
    // The NaN case has to stay last: once it is set, every later update reports a change, which
    // would hide what a following case does.
    const Case cases[] = {
        {"ambient", [](Material& x) { x.ambient.y = 0.5f; }},
        {"specular", [](Material& x) { x.specular.w = 0.5f; }},
        {"shininess", [](Material& x) { x.shininess = 10.0f; }},
        {"diffuse red", [](Material& x) { x.diffuse.x = 0.5f; }},
        {"not a number", [](Material& x) { x.ambient.x = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const Case& c : cases) {
        c.change(*m);
        m->update(level());
        EXPECT_TRUE(m->changed) << c.what;
        // A second update without a new change must lower the flag again, since the first one took
        // the new value into the cache.
        if (std::string(c.what) != "not a number") {
            m->update(level());
            EXPECT_FALSE(m->changed) << c.what;
        }
    }
    m->update(level());
    EXPECT_TRUE(m->changed) << "a NaN never equals its cache";
}

TEST_F(MaterialTest, UserTurnsALevelFileMaterialIntoAScriptTable) {
    // The material is entered by hand in the list, both maps and the count, with no script table.
    // It gets one only after an update has seen a user and bindDueMaterialTables has run.
    level().materialTable();
    Material* loaded = level().newMaterial();
    loaded->name = "stone";
    level().materialMap.get("stone") = loaded;
    level().materialIndexMap.get("stone") = 0;
    ++level().materialCount;
    loaded->update(level());
    EXPECT_FALSE(loaded->hasScriptTable);
    EXPECT_EQ(eval("mat.stone"), "nil");
    // The count is set directly in place of a real mesh; with zero users the update above left the
    // material without a table.
    loaded->userCount = 1;
    loaded->update(level());
    bindDueMaterialTables(level());
    EXPECT_TRUE(loaded->hasScriptTable);
    EXPECT_EQ(eval("mat.stone.shiny"), "50");
}

TEST_F(MaterialTest, TextureSlots) {
    Material* m = static_cast<Material*>(addObject(level(), "m", "material").object);
    // The slot holds only an index, so 3 will do although the Level has no textures.
    level().setTextureSlot(*m, Material::Layer1, 3);
    EXPECT_FALSE(m->deleteTexture(level(), "front"));
    EXPECT_EQ(newestMessage(), "unknown texture type front");
    EXPECT_EQ(m->textures[Material::Layer1], 3);
    // The type name matches in any case here, "LAYER1" for Layer1, and an emptied slot reads -1.
    EXPECT_TRUE(m->deleteTexture(level(), "LAYER1"));
    EXPECT_EQ(m->textures[Material::Layer1], -1);
    EXPECT_TRUE(m->changed);

    messageMark.mark("missing file");
    // A missing file fails before anything is entered: the reason goes to the messages and the
    // renderer log, the texture list stays empty and the slot stays -1.
    EXPECT_FALSE(addMaterialTexture(*m, "diffuse", Path("no/such.bmp")));
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Material::addTexture error, file 'no/such.bmp' not found! (no such file or directory)"});
    EXPECT_EQ(Logs::channel(LogChannel::Renderer).getLines().back().find("not found!") != std::string::npos, true);
    EXPECT_FALSE(addMaterialTexture(*m, "bump", Path("no/such.bmp")));
    EXPECT_TRUE(level().textures.empty());
    EXPECT_EQ(m->textures[Material::Diffuse], -1);
}

TEST(TextureEntryName, FromTheFileText) {
    // Folders up to the last forward slash and the last extension are cut, then remaining dots
    // dropped, so "a.b.jpg" gives "ab". A backslash is kept as part of the name, and a file
    // without a dot gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"textures/brick.jpg", "brick"}, {"a.b.jpg", "ab"}, {"noext", ""}, {"x\\y.bmp", "x\\y"}, {".bmp", ""}};
    for (const auto& [file, name] : cases) EXPECT_EQ(textureEntryName(file), name) << file;
}

TEST_F(MaterialTest, AddAndDeleteThroughTheTables) {
    ASSERT_TRUE(run("material.add('wood') mat.wood.diffuse.a = 0.5"));
    EXPECT_EQ(level().materialMap.get("wood")->diffuse.w, 0.5f);
    struct Case {
        const char* call;
        const char* message;
    };
    // The table passed as self is looked up by its name field: {} has none and is a bad name,
    // while {name='gone'} is a good name that finds no material.
    const Case misuse[] = {
        {"material.add('wood')", "add error: a material named 'wood' already exists!"},
        {"material.add()", "add material bad args"},
        {"material.add(1)", "add material bad args"},
        {"material.delete()", "delete material bad args"},
        {"material.delete('nope')", "material delete error, material 'nope' doesn't exist"},
        {"mat.wood.addTexture(mat.wood, 'diffuse')", "add texture error, bad arguments"},
        {"mat.wood.addTexture({}, 'diffuse', 'x.bmp')", "eror, material name bad"},
        {"mat.wood.addTexture({name='gone'}, 'diffuse', 'x.bmp')", "eror, material not found"},
        {"mat.wood:deleteTexture(1)", "add texture error, bad arguments"},
        {"mat.wood.deleteTexture({name='gone'}, 'diffuse')", "eror, material not found"},
        {"mat.wood:shader('builtin')", "shader set error, bad arguments"},
        {"mat.wood:shader(1, 2)", "add texture error, bad arguments"},
        {"mat.wood:deleteTexture('glow')", "unknown texture type glow"},
    };
    for (const Case& c : misuse) {
        messageMark.mark(c.call);
        // Misuse is no script error: the run succeeds and leaves exactly one message.
        EXPECT_TRUE(run(c.call)) << c.call;
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.call;
    }
    EXPECT_EQ(level().materialCount, 1);

    // Unlike texture types, the shader name is matched with its case, so the capital M leaves the
    // flags at 0.
    ASSERT_TRUE(run("mat.wood:shader('builtin', 'Multitexturing')"));
    EXPECT_EQ(level().materialMap.get("wood")->flags, 0);
    ASSERT_TRUE(run("mat.wood:shader('builtin', 'multitexturing')"));
    EXPECT_EQ(level().materialMap.get("wood")->flags, 1);

    // An unnamed material has no table.
    ASSERT_TRUE(run("material.add('')"));
    // It still counts as a material and has its place in the list.
    EXPECT_EQ(level().materialCount, 2);
    EXPECT_EQ(level().materials.back()->table, nullptr);
}

TEST_F(MaterialTest, DeleteRenumbersAndRefusesMaterialsInUse) {
    // The indices start as default 0, wood 1, stone 2 and oak 3. Deleting wood empties place 1,
    // and closing up the list then moves stone to 1 and oak to 2.
    ASSERT_TRUE(run("material.add('default') material.add('wood') material.add('stone') material.add('oak')"));
    PolyMesh* mesh = assignedMesh("rock", "stone");
    PolyMesh* tree = assignedMesh("tree", "oak");
    // Both meshes take in their assignment now, so that a change reported after the renumbering
    // could only come from the renumbering.
    mesh->update(level());
    tree->update(level());
    Material* stone = level().materialMap.get("stone");

    ASSERT_TRUE(run("material.delete('wood')"));
    EXPECT_EQ(eval("mat.wood"), "nil");
    EXPECT_FALSE(level().materialMap.contains("wood"));
    EXPECT_EQ(level().materialCount, 3);
    // Its place stays empty until the list is closed up (as a save or a load does), which
    // moves every index with its material.
    EXPECT_EQ(mesh->material(level()), stone);
    EXPECT_EQ(level().materials[std::size_t(level().materialIndexMap.get("oak"))], tree->material(level()));
    level().compactMaterials();
    EXPECT_EQ(mesh->materialIndex, 1);
    EXPECT_EQ(level().materials[1], stone);
    EXPECT_EQ(level().materialIndexMap.get("oak"), 2);
    // The renumbered mesh is no change for the next update and keeps its users entry.
    mesh->update(level());
    EXPECT_FALSE(mesh->changed);
    EXPECT_EQ(stone->users, std::vector<PolyMesh*>{mesh});

    messageMark.mark("refused");
    ASSERT_TRUE(run("material.delete('stone')"));
    // A refusal leaves the reason first and then the name of the mesh that still uses the
    // material.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "error, material 'stone' is still referenced by an object so it can't be deleted", "rock"}));
    EXPECT_EQ(eval("mat.stone.shiny"), "50");
    EXPECT_EQ(level().materials[1], stone);

    // A material the script renamed is deleted by identity, not by its new name.
    ASSERT_TRUE(run("obj.tree:material('default') mat.oak.name = 'stone'"));
    messageMark.mark("renamed");
    ASSERT_TRUE(run("material.delete('oak')"));
    EXPECT_TRUE(messages().empty());
    level().compactMaterials();
    EXPECT_EQ(level().materials.size(), 2u);
    EXPECT_EQ(level().materials[1], stone);
    EXPECT_EQ(eval("mat.oak"), "nil");
    EXPECT_EQ(eval("mat.stone.name"), "stone");
    EXPECT_EQ(tree->materialIndex, 0);
}

TEST_F(MaterialTest, ScriptMeshOnTheOnlyMaterialBlocksItsDelete) {
    // The Level has no material yet, so adding the mesh also makes 'default' and counts the mesh
    // as its user.
    addObject(level(), "m", "mesh");
    messageMark.mark("refused");
    ASSERT_TRUE(run("material.delete('default')"));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "error, material 'default' is still referenced by an object so it can't be deleted", "m"}));
    EXPECT_EQ(level().materialCount, 1);
    EXPECT_NE(eval("mat.default"), "nil");
}

}  // namespace
