// loadLevel over files made by the test builder: what each record kind becomes, the
// renames of a second load, the scene graph by depth, the failures with their messages,
// and the round trip through saveLevel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EngineSettingsScope.h"
#include "FreshLevel.h"
#include "ImageTestFiles.h"
#include "LevelFileBuilder.h"
#include "LogLines.h"
#include "TextureTestFiles.h"
#include "core/EngineSettings.h"
#include "core/ScriptMessages.h"
#include "kinds/ObjectTables.h"
#include "levelfile/BinaryStream.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "platform/Sanitizers.h"
#include "render/images/ImageData.h"
#include "render/images/Textures.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/TextureImage.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"

namespace {

namespace fs = std::filesystem;

class LevelLoad : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        bindLevelTables(level(), false);
    }

    bool load(const qzl::LevelFile& file, const std::string& name = "town.qzl") {
        file.save(name);
        return loadLevel(level(), Path(name));
    }

    static bool logged(LogChannel channel, std::size_t mark, const std::string& line) {
        const std::vector<std::string> lines = logLinesSince(channel, mark);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    static void writeImage(const std::string& file, int width, int height, uint32_t bytesPerPixel = 3) {
        fs::path folder = fs::path(file).parent_path();
        if (!folder.empty()) fs::create_directories(folder);
        std::vector<unsigned char> pixels(std::size_t(width) * height * bytesPerPixel, 90);
        ASSERT_TRUE(saveImageByType(Path(file), imagetest::imageOf(pixels.data(), width, height, bytesPerPixel)));
    }

    // A version 1 file switches the scene graph off.
    EngineSettingsScope settings;
};

// 3 textures (2 stored, 1 by reference), 2 materials, 1 lightmap and 7 objects.
qzl::LevelFile sevenObjects() {
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::stored(16, 16, 3, 1), qzl::Texture::stored(32, 16, 4, 2),
                     qzl::Texture::reference("tex/brick.bmp", "")};
    file.materials = {qzl::Material::named("stone", 0), qzl::Material::named("glass", 1)};
    file.lightmaps = {qzl::Texture::stored(16, 16, 3, 3)};
    qzl::Object box = qzl::Object::mesh("box", 0, qzl::triangle(3));
    box.lightmap = 0;
    qzl::Object lamp = qzl::Object::ofKind(2, "lamp", 2);
    lamp.light.spread = 30;
    lamp.light.colour = {1, 0.5f, 0.25f};
    qzl::Object pivot = qzl::Object::ofKind(3, "pivot");
    pivot.flags = 0x1;
    pivot.transform.pos = {1, 2, 3};
    qzl::Object ring = qzl::Object::mesh("ring", 1, qzl::triangle(6), 2);
    ring.posSource = {"pivot", 3};
    qzl::Object cam = qzl::Object::ofKind(4, "cam");
    cam.transform.pos = {0, 5, 10};
    qzl::Object path = qzl::Object::ofKind(9, "path");
    path.curve.points = {{0, 0, 0}, {1, 0, 0}};
    file.objects = {box, lamp, pivot, ring, cam, path, qzl::Object::mesh("floor", 0, qzl::triangle(3))};
    return file;
}

TEST_F(LevelLoad, EveryKindOfAVersionTwoFileWithLogLinesAndProgress) {
    writeImage("tex/brick.bmp", 16, 16);
    run("progress = {} function loadProgress(f) progress[#progress + 1] = f end");
    const std::size_t mark = logMark(LogChannel::Main);
    ASSERT_TRUE(load(sevenObjects()));
    EXPECT_FALSE(levelLoading);

    for (const char* line : {"VERSION:2", "textureCount:3", "materialcount:2", "lightmapCount:1", "objectcount:7"})
        EXPECT_TRUE(logged(LogChannel::Main, mark, line)) << line;
    // 1 + 3 + 2 + 1 + 7 records, 3 uploads, 1 step of the finish's updates (7 objects / 4):
    // 18 planned, shown at steps 5, 10 and 15, and at the last one once the load has ended.
    EXPECT_EQ(eval("table.concat(progress, ' ')"), "0.27777777777778 0.55555555555556 0.83333333333333 1");

    Level& l = level();
    ASSERT_EQ(l.textures.size(), 3u);
    EXPECT_EQ(l.textures[0].name, "town0");
    EXPECT_EQ(l.textures[1].bytesPerPixel, 4);
    EXPECT_EQ(l.textures[0].filePath, "town.qzl");
    EXPECT_EQ(l.textures[2].width, 16);
    EXPECT_EQ(l.lightmaps[0].name, "townQZ0");
    ASSERT_EQ(l.materials.size(), 2u);
    EXPECT_EQ(l.materialMap.find("glass"), l.materials[1]);
    EXPECT_EQ(l.materialIndexMap.find("glass"), 1);

    PolyMesh* box = l.polyMeshMap.find("box");
    PolyMesh* ring = l.polyMeshMap.find("ring");
    ASSERT_TRUE(box && ring);
    EXPECT_EQ(box->vertexCount, 3);
    EXPECT_EQ(box->vertices[2].weightKey, 102);
    EXPECT_EQ(box->lightmapIndex, 0);
    EXPECT_EQ(box->vertices[1].texCoords[5].x, 1.0f / 8);
    Light* lamp = l.lightMap.find("lamp");
    ASSERT_TRUE(lamp);
    EXPECT_TRUE(lamp->spot);
    EXPECT_EQ(lamp->spread, 30);
    EXPECT_EQ(lamp->color.y, 0.5f);
    Null* pivot = l.nullMap.find("pivot");
    ASSERT_TRUE(pivot);
    EXPECT_TRUE(pivot->visible);
    EXPECT_EQ(pivot->pos.z, 3);
    ASSERT_EQ(l.curves.size(), 1u);
    EXPECT_EQ(l.curves[0]->points.size(), 2u);

    // Nodes by depth: box with the lamp below it, pivot with the ring below it.
    const std::vector<SceneNode*>& top = l.sceneGraph.root.children;
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0]->object, box);
    ASSERT_EQ(top[0]->children.size(), 1u);
    EXPECT_EQ(top[0]->children[0]->object, lamp);
    EXPECT_EQ(top[0]->children[0]->kind, ObjectKind::Light);
    EXPECT_EQ(top[1]->children[0]->object, ring);
    EXPECT_EQ(ring->node, top[1]->children[0]);
    EXPECT_EQ(ring->nodeDepth, 2);
    EXPECT_EQ(l.sceneGraph.nodeMap.find("ring"), ring->node);

    // The file's camera joins the cameras and becomes the active one.
    ASSERT_EQ(l.cameras.size(), 1u);
    EXPECT_EQ(l.camera, l.cameras[0]);
    EXPECT_EQ(l.camera->pos.z, 10);
    EXPECT_EQ(eval("camera.pos.y"), "5");

    // Sources link after the objects; the tables are there.
    ASSERT_TRUE(ring->posSource);
    EXPECT_EQ(*ring->posSource, (ObjectRef{ObjectKind::Null, pivot}));
    EXPECT_EQ(eval("obj.ring.name"), "ring");
    EXPECT_EQ(eval("obj.lamp.spread"), "30");
    EXPECT_TRUE(engineSettings->sceneGraph);
}

TEST_F(LevelLoad, WithProgressOffNothingShows) {
    engineSettings->loadProgressive = false;
    run("progress = {} function loadProgress(f) progress[#progress + 1] = f end");
    writeImage("tex/brick.bmp", 16, 16);
    ASSERT_TRUE(load(sevenObjects()));
    EXPECT_EQ(eval("#progress"), "0");
    // The next load counts its own steps from the first: the phase of the one before left
    // nothing behind. Its finish updates the 3 polymeshes and 2 materials of the first load
    // too: 18 - 1 + (3 + 7) / 4 + 4 / 4 = 20 steps.
    engineSettings->loadProgressive = true;
    ASSERT_TRUE(load(sevenObjects()));
    EXPECT_EQ(eval("table.concat(progress, ' ')"), "0.25 0.5 0.75 1");
}

// The fraction is the share of this load done, whatever the Level held before: each load of
// a file into the same Level, or into a fresh one, shows steps 5, 10, 15... over the steps it
// plans, then ends with one call of 1. A load of fewer than five steps shows only its end; a
// load that fails stops short of 1.
TEST_F(LevelLoad, TheFractionIsTheShareOfThisLoadFromAbove0To1) {
    writeImage("tex/brick.bmp", 16, 16);
    qzl::LevelFile forty(2);
    forty.textures = {qzl::Texture::reference("tex/brick.bmp", "")};
    forty.materials = {qzl::Material::named("brick", 0)};
    for (int i = 0; i < 40; ++i) {
        // Built by appending: the insert at the front of "m" + text is what GCC's overflow
        // check misreads.
        std::string name = "m";
        name += std::to_string(i);
        forty.objects.push_back(qzl::Object::mesh(name, 0, qzl::triangle(3)));
    }
    forty.save("forty.qzl");
    run(R"(
        loads = {}
        function loadProgress(f) local l = loads[#loads] l[#l + 1] = f end
        -- "ok", or how the last load's calls differ from those of `planned` steps made in full
        -- (or only `made` of them, for a load that fails).
        function check(planned, made)
          local l, shown = loads[#loads], math.floor(((made or planned) - 1) / 5)
          local calls = made and shown or shown + 1
          if #l ~= calls then return #l .. " calls of " .. calls .. ": " .. table.concat(l, " ") end
          for i = 1, shown do
            if l[i] ~= 5 * i / planned then return "call " .. i .. " is " .. l[i] end
          end
          if not made and l[#l] ~= 1 then return "ends at " .. l[#l] end
          return "ok"
        end)");
    const auto loadAgain = [&](const char* what, Level& into, int planned) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(run("loads[#loads + 1] = {}"));
        ASSERT_TRUE(loadLevel(into, Path("forty.qzl")));
        EXPECT_EQ(eval("check(" + std::to_string(planned) + ")"), "ok");
    };
    // 1 + 2 x 1 texture + 1 material + 40 objects, then (40 n) / 4 meshes and n / 4 materials.
    loadAgain("first", level(), 44 + 10);
    loadAgain("second", level(), 44 + 20);
    loadAgain("third", level(), 44 + 30);
    EXPECT_EQ(level().polyMeshes.size(), 120u);
    renewLevel();
    bindLevelTables(level(), false);
    loadAgain("fresh", level(), 44 + 10);

    // loadProgress that adds polymeshes while the load updates them: the steps planned stay.
    ASSERT_TRUE(run(R"(
        added = 0
        function loadProgress(f)
          local l = loads[#loads] l[#l + 1] = f
          added = added + 1
          level.add("extra" .. added, "mesh")
        end)"));
    loadAgain("adding", level(), 44 + 20);
    EXPECT_GE(std::stoi(eval("added")), 2);

    // Fewer than five steps: one call, at the end.
    qzl::LevelFile tiny(2);
    tiny.materials = {qzl::Material::named("stone")};
    tiny.objects = {qzl::Object::mesh("t", 0, qzl::triangle(3))};
    renewLevel();
    bindLevelTables(level(), false);
    tiny.save("tiny.qzl");
    ASSERT_TRUE(run("function loadProgress(f) local l = loads[#loads] l[#l + 1] = f end"));
    ASSERT_TRUE(run("loads[#loads + 1] = {}"));
    ASSERT_TRUE(loadLevel(level(), Path("tiny.qzl")));
    EXPECT_EQ(eval("check(3)"), "ok");

    // A load that fails after a few shown steps never reaches 1: the 41st object names no
    // material. 1 + 2 + 1 + 41 + (1 + 41) / 4 + 2 / 4 steps planned, 43 made, 40 shown.
    qzl::LevelFile broken = forty;
    broken.objects.push_back(qzl::Object::mesh("lost", 7, qzl::triangle(3)));
    broken.save("broken.qzl");
    ASSERT_TRUE(run("loads[#loads + 1] = {}"));
    EXPECT_FALSE(loadLevel(level(), Path("broken.qzl")));
    EXPECT_EQ(eval("check(55, 43)"), "ok");
}

// The record itself, for plans a load would not make: the end of a completed load shows 1
// once, whatever the steps counted, and the sanitizer build stops where they are not the
// steps planned.
TEST_F(LevelLoad, ACompletedLoadEndsAt1WhateverItsStepsCounted) {
    run("shown = {} function loadProgress(f) shown[#shown + 1] = f end");
    struct Case {
        const char* what;
        int64_t planned, made;
        const char* shown;  // before the end
    };
    const Case cases[] = {
        {"as planned", 10, 10, "0.5"},
        {"none planned", 0, 0, ""},
        {"short of the plan", 12, 7, "0.41666666666667"},
        {"past the plan", 6, 11, "0.83333333333333"},
        {"past a plan of none", 0, 5, ""},
    };
    constexpr bool checked = platform::addressSanitizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(run("shown = {}"));
        LoadProgress progress;
        progress.plan(c.planned);
        for (int64_t i = 0; i < c.made; ++i) progress.step();
        EXPECT_EQ(eval("table.concat(shown, ' ')"), c.shown);
        if (checked && c.made != c.planned) {
            const std::string message = "engine check failed: a level load completed with " + std::to_string(c.made) +
                                        " progress steps of the " + std::to_string(c.planned) + " it planned";
            EXPECT_DEATH(progress.complete(), message);
            continue;
        }
        progress.complete();
        EXPECT_EQ(eval("table.concat(shown, ' ')"), std::string(c.shown) + (*c.shown ? " 1" : "1"));
    }
}

// loadProgress gets its fraction as a number: the global is read as the script's code reads
// it (a metamethod of the globals may give it), called only when it is a function, and what it
// raises is reported with its own line; nothing else the script named (its type) is called.
TEST_F(LevelLoad, LoadProgressGetsItsFractionAsANumber) {
    const auto show = [] {
        LoadProgress progress;
        progress.plan(5);
        for (int i = 0; i < 5; ++i) progress.step();
        progress.complete();
    };
    struct Case {
        const char* set;
        const char* seen;  // after a plan of 5 steps, all made
    };
    const Case cases[] = {
        {"loadProgress = function(f) seen = seen .. type(f) .. ' ' .. f .. ';' end", "number 1;"},
        {"loadProgress = {} setmetatable(loadProgress, {__call = function() seen = 'called' end})", ""},
        {"loadProgress = 0.5", ""},
        // The globals' own metatable (the glue of bound globals) stays behind the new one.
        {"local old = getmetatable(_G) or {} setmetatable(_G, {__newindex = old.__newindex, "
         "__index = function(t, k) if k == 'loadProgress' then return function(f) "
         "seen = seen .. 'from the metamethod ' .. f end end local i = old.__index "
         "if type(i) == 'function' then return i(t, k) elseif i then return i[k] end end})",
         "from the metamethod 1"},
        {"type = function() seen = 'type called' end loadProgress = function(f) seen = seen .. f end", "1"},
    };
    ASSERT_TRUE(run("realType, realMeta = type, getmetatable(_G)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ASSERT_TRUE(run(std::string("seen = '' ") + c.set));
        show();
        EXPECT_EQ(eval("seen"), c.seen);
        ASSERT_TRUE(run("setmetatable(_G, realMeta) type = realType loadProgress = nil"));
    }

    const std::size_t errors = ScriptMessages::instance().errorCount();
    ASSERT_TRUE(run("loadProgress = function(f) error('progress ' .. f) end"));
    show();
    EXPECT_EQ(ScriptMessages::instance().errorCount(), errors + 1);
    EXPECT_NE(ScriptMessages::instance().lastError().find("progress 1"), std::string::npos)
        << ScriptMessages::instance().lastError();
    ASSERT_TRUE(run("loadProgress = nil"));
}

TEST_F(LevelLoad, AVersionOneFileIsFlatAndSwitchesTheSceneGraphOff) {
    qzl::LevelFile file(1);
    file.materials = {qzl::Material::named("stone")};
    file.objects = {qzl::Object::mesh("a", 0, qzl::triangle(3)), qzl::Object::ofKind(3, "n")};
    ASSERT_TRUE(load(file));
    EXPECT_TRUE(level().sceneGraph.root.children.empty());
    EXPECT_EQ(level().polyMeshMap.find("a")->vertexCount, 3);
    EXPECT_EQ(level().polyMeshMap.find("a")->node, nullptr);
    EXPECT_FALSE(engineSettings->sceneGraph);
}

TEST_F(LevelLoad, DepthsPlaceNodesAndOddKindsGetNone) {
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("stone")};
    const auto mesh = [](const char* name, int depth) { return qzl::Object::mesh(name, 0, qzl::triangle(3), depth); };
    // Kinds 6 and 12 build nothing and leave the cursor where it was.
    file.objects = {mesh("a", 1), mesh("b", 2), qzl::Object::ofKind(6, "values", 7), mesh("c", 2),
                    qzl::Object::ofKind(12, "odd", 9), mesh("d", 1), mesh("e", 4)};
    ASSERT_TRUE(load(file));
    const auto& top = level().sceneGraph.root.children;
    ASSERT_EQ(top.size(), 3u);
    ASSERT_EQ(top[0]->children.size(), 2u);
    EXPECT_EQ(top[0]->children[1]->object, level().polyMeshMap.find("c"));
    EXPECT_EQ(top[1]->object, level().polyMeshMap.find("d"));
    // More than one below the cursor: beside the cursor, which stays at its depth.
    EXPECT_EQ(top[2]->object, level().polyMeshMap.find("e"));
    EXPECT_EQ(level().polyMeshMap.find("e")->nodeDepth, 4);
}

TEST_F(LevelLoad, PlacementListsAndMaterialUsers) {
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::stored(16, 16, 4)};
    qzl::Material shiny = qzl::Material::named("shiny");
    shiny.reflectivity = {0, 0.5f, 0, 0};
    file.materials = {qzl::Material::named("plain"), qzl::Material::named("alpha", 0), shiny};
    const auto mesh = [](const char* name, int material, int flags, int depth = 1) {
        qzl::Object o = qzl::Object::mesh(name, material, qzl::triangle(3), depth);
        o.flags = flags;
        return o;
    };
    file.objects = {mesh("opaque", 0, 0x1),
                    mesh("seeThrough", 0, 0x20),
                    mesh("alphaTex", 1, 0x1),
                    mesh("mirror", 2, 0x1),
                    mesh("fixedV2", 0, 0x8),         // static in a version-2 file stays opaque
                    mesh("inside", 0, 0x8 | 0x100),  // insidebb clears static
                    mesh("pool", 0, 0x10 | 0x2)};
    ASSERT_TRUE(load(file));
    Level& l = level();
    const auto in = [](const std::vector<PolyMesh*>& list, PolyMesh* mesh) {
        return std::count(list.begin(), list.end(), mesh);
    };
    PolyMesh* m = l.polyMeshMap.find("opaque");
    EXPECT_EQ(in(l.opaqueMeshes, m), 1);
    EXPECT_EQ(in(l.transparentMeshes, l.polyMeshMap.find("seeThrough")), 1);
    EXPECT_EQ(in(l.transparentMeshes, l.polyMeshMap.find("alphaTex")), 1);
    EXPECT_EQ(in(l.reflectiveMeshes, l.polyMeshMap.find("mirror")), 1);
    EXPECT_EQ(in(l.opaqueMeshes, l.polyMeshMap.find("fixedV2")), 1);
    EXPECT_EQ(l.polyMeshMap.find("inside")->flags & 0x8, 0);
    EXPECT_EQ(l.water, l.polyMeshMap.find("pool"));
    EXPECT_EQ(in(l.collideMeshes, l.polyMeshMap.find("pool")), 1);
    EXPECT_TRUE(l.polyMeshMap.find("pool")->collide);
    EXPECT_TRUE(l.staticMeshes.empty());
    EXPECT_EQ(eval("obj.fixedV2"), "nil");
    EXPECT_EQ(eval("obj.opaque.name"), "opaque");

    const Material& plain = *l.materials[0];
    EXPECT_EQ(plain.userCount, 5);  // every mesh of it: opaque lists and the transparent one
    EXPECT_EQ(std::count(plain.users.begin(), plain.users.end(), m), 1);
    EXPECT_EQ(l.materials[2]->userCount, 0);  // the reflective list makes no users

    // A static mesh of a version-1 file goes to the static list and uses no material.
    qzl::LevelFile old(1);
    old.materials = {qzl::Material::named("v1")};
    old.objects = {mesh("fixedV1", 0, 0x8)};
    ASSERT_TRUE(load(old, "old.qzl"));
    EXPECT_EQ(in(l.staticMeshes, l.polyMeshMap.find("fixedV1")), 1);
    EXPECT_EQ(l.materials[3]->userCount, 0);
}

TEST_F(LevelLoad, ASecondLoadRenamesAndLinksSourcesToEarlierRecordsOnly) {
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("stone")};
    qzl::Object follower = qzl::Object::mesh("follower", 0, qzl::triangle(3));
    follower.posSource = {"leader", 0};   // an earlier record of the file
    follower.rotSource = {"trailer", 0};  // a later one
    file.objects = {qzl::Object::mesh("leader", 0, qzl::triangle(3)), follower,
                    qzl::Object::mesh("trailer", 0, qzl::triangle(3))};
    ASSERT_TRUE(load(file));
    ASSERT_TRUE(load(file));
    Level& l = level();
    EXPECT_EQ(l.materials.size(), 2u);
    EXPECT_EQ(l.materials[1]->name, "stone0");
    EXPECT_EQ(l.materialIndexMap.find("stone0"), 1);
    EXPECT_EQ(l.polyMeshMap.find("follower0")->materialIndex, 1);
    PolyMesh* second = l.polyMeshMap.find("follower0");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->posSourceName, "leader0");
    EXPECT_EQ(second->posSource->object, l.polyMeshMap.find("leader0"));
    EXPECT_EQ(second->rotSourceName, "trailer");
    EXPECT_EQ(second->rotSource->object, l.polyMeshMap.find("trailer"));
    EXPECT_EQ(eval("obj.trailer0.name"), "trailer0");
}

qzl::Object bone(const char* name, float z, const char* root = "root") {
    qzl::Object b = qzl::Object::ofKind(7, name);
    b.chain.second.rot = {0, 0, z};
    b.chain.chainRootName = root;
    return b;
}

TEST_F(LevelLoad, ChainsLinkAndTheirRotationsHoldOverASecondLoad) {
    qzl::LevelFile file(2);
    qzl::Object root = qzl::Object::ofKind(5, "root");
    root.chain.second.rot = {0, 0, 10};
    root.chain.boneNames = {"b1", "b2", "nobody", "b3"};
    qzl::Object tip = qzl::Object::ofKind(8, "tip");
    tip.chain.chainRootName = "root";
    file.objects = {root, bone("b1", 30), bone("b2", 20), bone("b3", 5), tip};
    ASSERT_TRUE(load(file));
    Level& l = level();
    ChainRoot* chain = l.chainRootMap.find("root");
    ASSERT_TRUE(chain);
    const auto check = [&](ChainRoot* r, const char* when) {
        ASSERT_EQ(r->bones.size(), 3u) << when;  // a name with no bone adds nothing
        const float expected[] = {20, -10, -15};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(r->bones[i]->chainRot.z, expected[i], 1e-3) << when << i;
        EXPECT_EQ(r->bones[0]->chainRoot, r);
    };
    check(chain, "first load");
    EXPECT_FALSE(l.boneMap.contains("nobody"));
    EXPECT_EQ(l.effectorMap.find("tip")->chainRoot, chain);
    EXPECT_EQ(eval("obj.tip"), "nil");  // effectors have no table

    // The second load's chain root is root0, but its bones keep naming b1...; the first
    // chain is linked again and keeps its three bones.
    ASSERT_TRUE(load(file));
    check(chain, "second load");
}

TEST_F(LevelLoad, EnvelopesGiveEveryVertexItsWeights) {
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("skin")};
    qzl::Object mesh = qzl::Object::mesh("arm", 0, qzl::triangle(3));
    mesh.vertices[0].weightKey = 7;
    mesh.envelopes = {{"upper", 7, {{7, 50}}}, {"lower", 3, {{7, 25}, {9, 100}}}};
    file.objects = {qzl::Object::ofKind(7, "upper"), qzl::Object::ofKind(3, "lower"), mesh};
    ASSERT_TRUE(load(file));
    PolyMesh* arm = level().polyMeshMap.find("arm");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->vertices[0].weights.values(), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(arm->vertices[1].weights.values(), (std::vector<float>{0, 0}));
    EXPECT_EQ(arm->envelopes[0].target, (ObjectRef{ObjectKind::Bone, level().boneMap.find("upper")}));
    EXPECT_EQ(arm->envelopes[1].target, (ObjectRef{ObjectKind::Null, level().nullMap.find("lower")}));
}

TEST_F(LevelLoad, ScriptFunctionsAreCalledByNameOnly) {
    run("made = {} function onMade(what) made[#made + 1] = what end");
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("stone")};
    qzl::Object good = qzl::Object::mesh("good", 0, qzl::triangle(3));
    good.scriptFunction = "onMade";
    qzl::Object evil = qzl::Object::mesh("evil", 0, qzl::triangle(3));
    evil.scriptFunction = "os.exit(3)";  // were it run as text, the test process would end
    file.objects = {good, evil};
    ASSERT_TRUE(load(file));
    EXPECT_EQ(eval("table.concat(made, ',')"), "create");
}

// The first update takes the bounds gathered while the vertices were read only where
// they still hold: the same box and coordinate ranges as a pass over the final vertices.
TEST_F(LevelLoad, FirstBoundsAreThoseOfTheVerticesAsTheFirstUpdateFindsThem) {
    struct Case {
        const char* what;
        qzl::TexTransform uv;     // the material's first coordinate transform
        const char* create;       // the body of the mesh's create function
    };
    const Case cases[] = {
        {"as stored", {0, 0, 1, 1}, ""},
        {"coordinates moved by the material", {0.5f, -0.25f, 2, 3}, ""},
        {"a vertex moved by the create function", {0, 0, 1, 1}, "obj.m:setVertex(2, {pos={x=-7,y=40,z=0.5}})"},
        {"a polygon added by the create function", {0, 0, 1, 1},
         "obj.m:addPolygon({{pos={x=0,y=0,z=-9}, uv={x=5,y=-6}}, {pos={x=1,y=0,z=0}}, {pos={x=0,y=1,z=0}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renewLevel();
        bindLevelTables(level(), false);
        ASSERT_TRUE(run(std::string("function made() ") + c.create + " end"));
        qzl::LevelFile file(2);
        file.materials = {qzl::Material::named("stone")};
        file.materials[0].uv[0] = c.uv;
        qzl::Object mesh = qzl::Object::mesh("m", 0, qzl::triangle(6));
        mesh.transform.scale = {1, 1, 1};
        mesh.scriptFunction = "made";
        file.objects = {mesh};
        ASSERT_TRUE(load(file));
        const PolyMesh* loaded = level().polyMeshMap.find("m");
        ASSERT_TRUE(loaded);
        ASSERT_TRUE(loaded->boundsComputed);

        PolyMesh pass;
        pass.vertices = loaded->vertices;
        pass.vertexCount = loaded->vertexCount;
        pass.computeBounds();
        EXPECT_EQ(loaded->localBounds, pass.localBounds);
        EXPECT_EQ(loaded->worldBounds, pass.localBounds);
        for (int j = 0; j < 7; ++j) EXPECT_EQ(loaded->texRanges[j], pass.texRanges[j]) << "pair " << j + 1;
    }
}

struct Failure {
    const char* what;
    std::function<qzl::LevelFile()> file;
    const char* fileName;
    LogChannel channel;
    std::string line;
};

TEST_F(LevelLoad, FailuresLogTheirMessageAndEndTheLoad) {
    fs::create_directories("tex");
    ASSERT_TRUE(texturetest::writeGreyJpeg("tex/grey.jpg", 16, 16, 90));
    const auto withMesh = [](qzl::LevelFile f, qzl::Object o) {
        f.materials = {qzl::Material::named("stone")};
        f.objects = {o};
        return f;
    };
    const Failure cases[] = {
        {"bad tag", [] { qzl::LevelFile f; f.tag = "QZL3"; return f; }, "a.qzl", LogChannel::Main,
         "unknown level format :QZL3"},
        {"extension in capitals", [] { return qzl::LevelFile(2); }, "a.QZL", LogChannel::Main,
         "unknown level format :QZL2"},
        {"texture too wide",
         [] {
             qzl::LevelFile f;
             f.textures = {qzl::Texture::stored(2049, 1, 3)};
             return f;
         },
         "a.qzl", LogChannel::Main, "bad texture size 2049 1 3"},
        {"slot equal to the texture count",
         [] {
             qzl::LevelFile f;
             f.textures = {qzl::Texture::stored(16, 16, 3)};
             f.materials = {qzl::Material::named("m", 1)};
             return f;
         },
         "a.qzl", LogChannel::Main, "TEXCNT:1"},
        {"polymesh without material", [&] { return withMesh(qzl::LevelFile(2), qzl::Object::mesh("box", -1, qzl::triangle(3))); },
         "a.qzl", LogChannel::Main, "error, object box doesn't have a material 0"},
        {"material past the list", [&] { return withMesh(qzl::LevelFile(2), qzl::Object::mesh("box", 1, qzl::triangle(3))); },
         "a.qzl", LogChannel::Main, "error, object box doesn't have a material 0"},
        {"first object at depth 2", [&] { return withMesh(qzl::LevelFile(2), qzl::Object::mesh("box", 0, qzl::triangle(3), 2)); },
         "a.qzl", LogChannel::Script, "SCENE GRAPH ERROR"},
        {"first object at depth 0", [&] { return withMesh(qzl::LevelFile(2), qzl::Object::mesh("box", 0, qzl::triangle(3), 0)); },
         "a.qzl", LogChannel::Script, "SCENE GRAPH ERROR"},
        {"missing reference without relative path",
         [] {
             qzl::LevelFile f;
             f.textures = {qzl::Texture::reference("gone.bmp", "")};
             return f;
         },
         "a.qzl", LogChannel::Renderer, "Error, no relative path stored, so can't search for file"},
        {"missing reference and similar file",
         [] {
             qzl::LevelFile f;
             f.textures = {qzl::Texture::reference("gone.bmp", "..\\gone.bmp")};
             return f;
         },
         "a.qzl", LogChannel::Renderer, "texture file doesn't exist:gone.bmp"},
        {"lightmap too large",
         [] {
             qzl::LevelFile f;
             f.lightmaps = {qzl::Texture::stored(16, 4096, 3)};
             return f;
         },
         "a.qzl", LogChannel::Main, "bad lightmap size 16 4096 3"},
    };
    for (const Failure& c : cases) {
        renewLevel();
        bindLevelTables(level(), false);
        ScriptMessages::instance().add(c.what);  // so that a repeated message is logged again
        const std::size_t mark = logMark(c.channel);
        c.file().save(c.fileName);
        std::string reason;
        EXPECT_FALSE(loadLevel(level(), Path(c.fileName), &reason)) << c.what;
        EXPECT_TRUE(logged(c.channel, mark, c.line)) << c.what << ": " << c.line;
        // The reason that level.load puts after its message tells the same.
        EXPECT_NE(reason.find(c.line), std::string::npos) << c.what << ": " << reason;
        EXPECT_FALSE(levelLoading) << c.what;  // perframe runs again at the next frame
    }
}

TEST_F(LevelLoad, AFailureKeepsWhatWasAppendedBeforeIt) {
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::stored(16, 16, 3)};
    file.materials = {qzl::Material::named("stone")};
    file.objects = {qzl::Object::mesh("first", 0, qzl::triangle(3)),
                    qzl::Object::mesh("second", 0, qzl::triangle(3), 0)};
    EXPECT_FALSE(load(file));
    Level& l = level();
    EXPECT_EQ(l.textureCount, 1u);
    EXPECT_EQ(l.materials.size(), 1u);
    EXPECT_EQ(l.objectCount, 2);
    EXPECT_TRUE(l.polyMeshMap.contains("first"));
    EXPECT_EQ(l.path.text, "town.qzl");
    // The refused record is in the lists but in no node.
    EXPECT_EQ(l.polyMeshMap.find("second")->node, nullptr);
    // The tables of what was appended are there, that of the material its mesh uses too.
    EXPECT_EQ(eval("obj.first.name .. ' ' .. mat.stone.name"), "first stone");
}

// A level large enough to have its records decoded several at once, while its textures are
// read, loads as one read record by record: the meshes in the table's order with their
// vertices and the stored pixels as written. A bad record fails the load with its message,
// keeping what came before it; a texture refused or an object table that does not fit fails
// it before any record is entered.
TEST_F(LevelLoad, ALargeLevelLoadsAsReadRecordByRecord) {
    struct Case {
        const char* what;
        std::function<void(qzl::Bytes&, const qzl::Layout&)> patch;
        const char* failure;              // the main-log line of a failed load, or null
        std::vector<std::string> meshes;  // in the level's order after the load
    };
    const auto setOffset = [](qzl::Bytes& b, const qzl::Layout& l, std::size_t i, uint32_t offset) {
        qzl::LevelFile::patchU32(b, l.objectBlock + 4 * i, offset);
    };
    const char* corrupt = "level file truncated or corrupt: 'large.qzl'";
    const Case cases[] = {
        {"as written", [](qzl::Bytes&, const qzl::Layout&) {}, nullptr, {"a", "b", "c", "d"}},
        {"two offsets swapped",
         [&](qzl::Bytes& b, const qzl::Layout& l) {
             setOffset(b, l, 1, l.objects[2]);
             setOffset(b, l, 2, l.objects[1]);
         },
         nullptr,
         {"a", "c", "b", "d"}},
        {"a bad second record",
         [](qzl::Bytes& b, const qzl::Layout& l) { qzl::LevelFile::patchU32(b, l.objectCountFields[1], 1u << 30); },
         corrupt,
         {"a"}},
        {"a refused texture", [](qzl::Bytes& b, const qzl::Layout& l) { b[l.textures[1] + 9] = 2; },
         "bad texture size 64 32 2", {}},
        {"an object offset past the end",
         [&](qzl::Bytes& b, const qzl::Layout& l) { setOffset(b, l, 3, uint32_t(b.size())); }, corrupt, {}},
    };
    // Above 8 MiB of vertices.
    constexpr int perMesh = 36000;
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::stored(256, 256, 4, 5), qzl::Texture::stored(64, 32, 3, 6)};
    file.materials = {qzl::Material::named("stone")};
    for (const char* name : {"a", "b", "c", "d"}) file.objects.push_back(qzl::Object::mesh(name, 0, qzl::triangle(perMesh)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renewLevel();
        bindLevelTables(level(), false);
        qzl::Layout layout;
        qzl::Bytes bytes = file.bytes(&layout);
        ASSERT_GT(bytes.size(), std::size_t(8) << 20);
        c.patch(bytes, layout);
        qzl::LevelFile::saveBytes("large.qzl", bytes);
        const std::size_t mark = logMark(LogChannel::Main);
        const bool loaded = loadLevel(level(), Path("large.qzl"));
        EXPECT_EQ(loaded, c.failure == nullptr);
        if (c.failure) { EXPECT_TRUE(logged(LogChannel::Main, mark, c.failure)); }
        ASSERT_EQ(level().polyMeshes.size(), c.meshes.size());
        for (std::size_t i = 0; i < c.meshes.size(); ++i) {
            const PolyMesh& mesh = *level().polyMeshes[i];
            EXPECT_EQ(mesh.name, c.meshes[i]);
            ASSERT_EQ(mesh.vertexCount, perMesh);
            ASSERT_EQ(mesh.vertices.size(), std::size_t(perMesh));
            for (int k : {0, 1, perMesh / 2, perMesh - 1})
                EXPECT_EQ(mesh.vertices[std::size_t(k)].pos, Vector3(float(k), float(k + 1), float(k + 2))) << k;
        }
        if (!loaded) continue;
        ASSERT_EQ(level().textures.size(), file.textures.size());
        for (std::size_t t = 0; t < file.textures.size(); ++t) {
            const TextureImage& entry = level().textures[t];
            const qzl::Bytes& stored = file.textures[t].pixels;
            ASSERT_NE(entry.pixels, nullptr) << t;
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), entry.pixels)) << t;
        }
    }
}

// Every cut of the file fails with the one message, and nothing crashes.
TEST_F(LevelLoad, AFileCutShortIsCorrupt) {
    writeImage("tex/brick.bmp", 16, 16);
    const qzl::Bytes whole = sevenObjects().bytes();
    // An empty file is read as a stream, not mapped: it fails the same way.
    const std::size_t cuts[] = {0, 3, 100, 262, 291, 300, whole.size() / 4, whole.size() / 3, whole.size() / 2,
                                whole.size() - 40, whole.size() - 1};
    for (std::size_t cut : cuts) {
        renewLevel();
        bindLevelTables(level(), false);
        qzl::LevelFile::saveBytes("cut.qzl", qzl::Bytes(whole.begin(), whole.begin() + long(cut)));
        const std::size_t mark = logMark(LogChannel::Main);
        EXPECT_FALSE(loadLevel(level(), Path("cut.qzl"))) << cut;
        EXPECT_TRUE(logged(LogChannel::Main, mark, "level file truncated or corrupt: 'cut.qzl'")) << cut;
    }
    // Counts the file cannot hold are refused before anything is appended.
    qzl::LevelFile huge(2);
    huge.objectCount = 0x40000000u;
    renewLevel();
    EXPECT_FALSE(load(huge, "huge.qzl"));
    EXPECT_EQ(level().objectCount, 0);
}

// A file cut short while it loads, by the load's own loadProgress, fails as a short file does
// and leaves the run going: small files and large ones (decoded ahead on helper threads), cut
// to nothing, at a page boundary while the helpers decode, and inside a page (whose rest
// reads as zeros without a fault). A Level then loads the whole large file.
TEST_F(LevelLoad, AFileCutWhileItLoadsFailsAsAShortFile) {
    writeImage("tex/brick.bmp", 16, 16);
    // Progress shows at every fifth step: after the header and four small textures (before
    // the large one), then after the large one and four more small ones.
    qzl::LevelFile large(2);
    const qzl::Texture small = qzl::Texture::stored(4, 4, 3, 7);
    large.textures = {small, small, small, small, qzl::Texture::stored(256, 256, 4, 5),
                      small, small, small, small, qzl::Texture::stored(64, 32, 3, 6)};
    large.materials = {qzl::Material::named("stone")};
    for (const char* name : {"a", "b", "c", "d"}) large.objects.push_back(qzl::Object::mesh(name, 0, qzl::triangle(36000)));
    const qzl::Bytes smallBytes = sevenObjects().bytes();
    const qzl::Bytes largeBytes = large.bytes();
    ASSERT_GT(largeBytes.size(), std::size_t(8) << 20);
    struct Case {
        const char* what;
        const qzl::Bytes& whole;
        std::size_t keep;  // bytes left after the cut
        int call;          // the loadProgress call that cuts
    };
    const Case cases[] = {
        {"small, to nothing", smallBytes, 0, 1},
        {"small, inside a page", smallBytes, smallBytes.size() / 2, 1},
        {"large, to nothing, before its large texture", largeBytes, 0, 1},
        {"large, at a page, after its large texture", largeBytes, 4096 * 80, 2},
    };
    run(R"(
        function loadProgress()
          if cutTo == nil then return end
          calls = calls + 1
          if calls < cutAtCall then return end
          local f = io.open("cut.qzl", "wb")
          f:write(whole:sub(1, cutTo))
          f:close()
          cutTo = nil
        end)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renewLevel();
        bindLevelTables(level(), false);
        qzl::LevelFile::saveBytes("cut.qzl", c.whole);
        ASSERT_TRUE(run("whole = io.open('cut.qzl', 'rb'):read('*a') cutTo = " + std::to_string(c.keep) +
                        " calls = 0 cutAtCall = " + std::to_string(c.call)));
        const std::size_t mark = logMark(LogChannel::Main);
        EXPECT_FALSE(loadLevel(level(), Path("cut.qzl")));
        EXPECT_EQ(eval("tostring(cutTo)"), "nil");
        EXPECT_TRUE(logged(LogChannel::Main, mark, "level file truncated or corrupt: 'cut.qzl'"));
        EXPECT_FALSE(levelLoading);
    }
    ASSERT_TRUE(run("whole = nil loadProgress = nil"));
    qzl::LevelFile::saveBytes("cut.qzl", largeBytes);
    renewLevel();
    bindLevelTables(level(), false);
    EXPECT_TRUE(loadLevel(level(), Path("cut.qzl")));
    EXPECT_EQ(level().polyMeshes.size(), 4u);
}

TEST_F(LevelLoad, AMissingFileFailsWithItsName) {
    const std::size_t mark = logMark(LogChannel::Main);
    std::string reason;
    EXPECT_FALSE(loadLevel(level(), Path("nowhere.qzl"), &reason));
    const std::vector<std::string> lines = logLinesSince(LogChannel::Main, mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Could not open file: '", 0), 0u);
    EXPECT_NE(lines.back().find("nowhere.qzl'"), std::string::npos);
    EXPECT_EQ(reason, lines.back());
    EXPECT_FALSE(levelLoading);
}

// A name that is not a regular file is refused before it is opened, level file or OBJ: a
// named pipe would block the open until a signal, a link to an endless device would be read
// until the memory ran out, a folder is no level.
TEST_F(LevelLoad, ANameThatIsNotAFileIsRefusedUnopened) {
    fs::remove_all("special");
    fs::create_directories("special/folder.qzl");
    fs::create_directories("special/folder.obj");
    ASSERT_EQ(mkfifo("special/pipe.qzl", 0600), 0);
    ASSERT_EQ(mkfifo("special/pipe.obj", 0600), 0);
    fs::create_symlink("/dev/zero", "special/zero.obj");
    fs::create_symlink("/dev/zero", "special/zero.qzl");
    fs::create_symlink("pipe.obj", "special/to-pipe.obj");
    const std::pair<const char*, const char*> cases[] = {
        {"special/pipe.qzl", "a named pipe"}, {"special/pipe.obj", "a named pipe"},
        {"special/to-pipe.obj", "a named pipe"}, {"special/zero.qzl", "a device"},
        {"special/zero.obj", "a device"},     {"special/folder.qzl", "a folder"},
        {"special/folder.obj", "a folder"},
    };
    // Should a pipe be opened after all, a writer lets the open go after a while, so that the
    // case fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        for (int waited = 0; waited < 200 && !done; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const char* pipe : {"special/pipe.qzl", "special/pipe.obj"}) {
            const int fd = ::open(pipe, O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        const std::size_t mark = logMark(LogChannel::Main);
        const auto start = std::chrono::steady_clock::now();
        std::string reason;
        EXPECT_FALSE(loadLevel(level(), Path(name), &reason));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        const std::string line = "Could not open file: '" + Path(name).absolute() + "': " + kind + ", not a file";
        EXPECT_EQ(reason, line);
        EXPECT_TRUE(logged(LogChannel::Main, mark, line));
        EXPECT_TRUE(level().polyMeshes.empty());
        EXPECT_TRUE(level().path.text.empty());
        EXPECT_FALSE(levelLoading);
    }
    done = true;
    unblock.join();
    fs::remove_all("special");
}

TEST_F(LevelLoad, ReferencedImagesAreFoundBesideTheLevelAndSharedBetweenEntries) {
    fs::create_directories("data/levels");
    writeImage("data/textures/wall.bmp", 32, 16);
    qzl::LevelFile file(2);
    // Stored as a path from another working folder; found by the relative path written
    // from the level file's folder.
    file.textures = {qzl::Texture::reference("elsewhere/data/textures/wall.bmp", "..\\textures\\wall.bmp"),
                     qzl::Texture::reference("data/textures/wall.bmp", "", 0x40)};
    const std::size_t mark = logMark(LogChannel::Renderer);
    ASSERT_TRUE(load(file, "data/levels/town.qzl"));
    EXPECT_TRUE(logged(LogChannel::Renderer, mark, "texture file doesn't exist:elsewhere/data/textures/wall.bmp"));
    const std::vector<std::string> lines = logLinesSince(LogChannel::Renderer, mark);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("try to load similar file:", 0) == 0 && line.find("data/levels/../textures/wall.bmp") != std::string::npos;
    }));
    EXPECT_EQ(level().textures[0].width, 32);
    EXPECT_EQ(level().textures[0].name, "wall");
    // Bit 0x40 makes a normal map of three bytes per pixel, whatever the image's depth.
    EXPECT_EQ(level().textures[1].bytesPerPixel, 3);

    // A second load: the reference named by the same path shares the first entry.
    ASSERT_TRUE(load(file, "data/levels/town.qzl"));
    EXPECT_EQ(level().textures[3].name, "wall3");
    EXPECT_EQ(level().textures[3].width, 32);
}

TEST_F(LevelLoad, ARoundTripThroughSaveKeepsTheValues) {
    ASSERT_TRUE(run(R"(
        level.add("floor", "polymesh")
        obj.floor.pos.x = 5
        obj.floor.rot.y = 90
        level.add("stone", "material")
        mat.stone.diffuse.g = 0.5
        level.add("lamp", "spotlight")
        obj.lamp.spread = 30
        obj.lamp.intensity = 2
        obj.lamp.color.b = 0.25
        level.add("pivot", "null")
        obj.pivot.pos.z = -3
        obj.pivot.scale.x = 4
    )"));
    PolyMesh* floor = level().polyMeshMap.find("floor");
    Vertex corners[3];
    for (int i = 0; i < 3; ++i) corners[i].pos = Vector3(float(i), float(i * i), 1);
    floor->addPolygon(corners);
    floor->vertexCount = int(floor->vertices.size());
    floor->materialIndex = 1;
    const std::vector<Vertex> saved = floor->vertices;
    ASSERT_TRUE(saveLevel(level(), Path("round.qzl"), true));

    renewLevel();
    bindLevelTables(level(), false);
    ASSERT_TRUE(loadLevel(level(), Path("round.qzl")));
    Level& l = level();
    PolyMesh* back = l.polyMeshMap.find("floor");
    ASSERT_TRUE(back);
    ASSERT_EQ(back->vertices.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(back->vertices[i].pos, saved[i].pos) << i;
        EXPECT_EQ(back->vertices[i].normal, saved[i].normal) << i;
        EXPECT_EQ(back->vertices[i].primitiveMarker, saved[i].primitiveMarker) << i;
    }
    EXPECT_EQ(back->pos.x, 5);
    EXPECT_EQ(back->rot.y, 90);
    ASSERT_EQ(l.materials.size(), 2u);
    EXPECT_EQ(l.materials[back->materialIndex]->name, "stone");
    EXPECT_EQ(l.materials[back->materialIndex]->diffuse.y, 0.5f);
    Light* lamp = l.lightMap.find("lamp");
    ASSERT_TRUE(lamp);
    EXPECT_EQ(lamp->spread, 30);
    EXPECT_EQ(lamp->intensity, 2);
    EXPECT_EQ(lamp->color.z, 0.25f);
    EXPECT_TRUE(lamp->spot);
    Null* pivot = l.nullMap.find("pivot");
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->nodeDepth, 1);
    EXPECT_EQ(pivot->pos.z, -3);
    EXPECT_EQ(pivot->scale.x, 4);
}

// One record of every kind a file holds, with a material of each sort: used by opaque and
// transparent polymeshes, used only by a reflective one (which makes no user) and unused.
qzl::LevelFile everyKind() {
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::stored(16, 8, 3)};
    qzl::Material shiny = qzl::Material::named("shiny");
    shiny.reflectivity = {0, 0.5f, 0, 0};
    file.materials = {qzl::Material::named("stone", 0), qzl::Material::named("glass"), shiny,
                      qzl::Material::named("spare")};
    file.lightmaps = {qzl::Texture::stored(16, 16, 3, 3)};
    const auto mesh = [](const char* name, int material, int flags) {
        qzl::Object o = qzl::Object::mesh(name, material, qzl::triangle(3));
        o.flags = flags;
        return o;
    };
    qzl::Object box = mesh("box", 0, 0x1);
    box.lightmap = 0;
    const auto placed = [](uint8_t kind, const char* name, float x, int flags = 0x1) {
        qzl::Object o = qzl::Object::ofKind(kind, name);
        o.flags = flags;
        o.transform.pos = {x, 0, 0};
        return o;
    };
    qzl::Object lamp = placed(2, "lamp", 0);
    lamp.light.spread = 30;
    qzl::Object root = placed(5, "root", 5);
    root.chain.boneNames = {"arm"};
    qzl::Object arm = placed(7, "arm", 7);
    arm.chain.chainRootName = "root";
    qzl::Object tip = placed(8, "tip", 8);
    tip.chain.chainRootName = "root";
    qzl::Object cam = placed(4, "cam", 4);
    qzl::Object path = placed(9, "path", 9);
    path.curve.points = {{0, 0, 0}, {1, 0, 0}};
    file.objects = {box,  mesh("pane", 1, 0x20), mesh("mirror", 2, 0x1), mesh("fixed", 0, 0x8),
                    placed(1, "bulb", 1), lamp, placed(1, "unlisted", 2, 0x8), placed(3, "pivot", 3),
                    root, arm, tip, cam, path};
    return file;
}

TEST_F(LevelLoad, EveryTableTheFileGivesIsThereWhenTheLoadReturns) {
    static const bool imageTable = (registerTextureTable(), true);
    (void)imageTable;
    everyKind().save("town.qzl");
    ASSERT_TRUE(run("level.load('town.qzl')"));
    const std::pair<const char*, const char*> seen[] = {
        {"obj.box.name", "box"},
        {"obj.pane.name", "pane"},
        {"obj.mirror.name", "mirror"},
        {"obj.fixed", "nil"},  // static
        {"obj.bulb.name", "bulb"},
        {"obj.lamp.spread", "30"},
        {"obj.unlisted", "nil"},  // static
        {"obj.pivot.pos.x", "3"},
        {"obj.root.pos.x", "5"},
        {"obj.arm.pos.x", "7"},
        {"obj.tip", "nil"},  // effectors have none
        {"obj.path.name", "path"},
        {"obj.cam", "nil"},  // the camera table follows the file's camera
        {"camera.pos.x", "4"},
        {"mat.stone.name", "stone"},
        {"mat.glass.name", "glass"},
        {"mat.shiny", "nil"},
        {"mat.spare", "nil"},
        {"image.town0.size.x", "16"},
    };
    for (const auto& [expression, value] : seen) EXPECT_EQ(eval(expression), value) << expression;
    // The tables are bound to the records, and the next update builds none anew.
    ASSERT_TRUE(run("stone = mat.stone stone.diffuse.r = 0.5"));
    EXPECT_EQ(level().materialMap.find("stone")->diffuse.x, 0.5f);
    level().update();
    bindDueMaterialTables(level());
    EXPECT_EQ(eval("rawequal(stone, mat.stone)"), "true");
    EXPECT_EQ(eval("mat.shiny"), "nil");
}

// A file whose materials have no user: its only polymeshes are static in a version-1 file.
qzl::LevelFile unusedMaterials() {
    qzl::LevelFile file(1);
    file.materials = {qzl::Material::named("base"), qzl::Material::named("rock"), qzl::Material::named("spare")};
    qzl::Object fixed = qzl::Object::mesh("fixed", 1, qzl::triangle(3));
    fixed.flags = 0x8;
    file.objects = {fixed};
    return file;
}

TEST_F(LevelLoad, AMaterialsFirstUserGivesItsTableAtTheCall) {
    unusedMaterials().save("bare.qzl");
    std::ofstream("tri.obj") << "o tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    struct Case {
        const char* calls;
        const char* tables;  // the types of mat.base, mat.rock and mat.spare after them
    };
    const Case cases[] = {
        {"", "nil nil nil"},
        {"level.add('m', 'mesh')", "table nil nil"},  // material 0
        {"level.add('m', 'mesh') obj.m:material('rock')", "table table nil"},
        {"level.copy('fixed', 'c')", "table table nil"},  // the copy uses the source's
        {"level.load('tri.obj')", "table nil nil"},
        {"level.add('m', 'mesh') obj.m:material('nosuch') obj.m:material(1)", "table nil nil"},
    };
    for (const Case& c : cases) {
        renewLevel();
        bindLevelTables(level(), false);
        ASSERT_TRUE(run("level.load('bare.qzl')")) << c.calls;
        ASSERT_TRUE(run(c.calls)) << c.calls;
        EXPECT_EQ(eval("type(mat.base) .. ' ' .. type(mat.rock) .. ' ' .. type(mat.spare)"), c.tables) << c.calls;
        // Built once: the frame's update keeps the same tables and makes no other.
        ASSERT_TRUE(run("kept = {mat.base, mat.rock}"));
        level().update();
        bindDueMaterialTables(level());
        EXPECT_EQ(eval("rawequal(kept[1], mat.base) and rawequal(kept[2], mat.rock) and mat.spare == nil"), "true")
            << c.calls;
    }
}

TEST_F(LevelLoad, ACopyIsAUserOfItsSourcesMaterialOnly) {
    // The source's change of material is complete (an update has run) when it is copied.
    ASSERT_TRUE(run("material.add('base') material.add('glass') level.add('a', 'mesh') obj.a:material('glass')"));
    Level& l = level();
    l.update();
    ASSERT_TRUE(run("level.copy('a', 'c')"));
    PolyMesh* source = l.polyMeshMap.find("a");
    PolyMesh* copy = l.polyMeshMap.find("c");
    ASSERT_TRUE(source && copy);
    const Material& base = *l.materialMap.find("base");
    const Material& glass = *l.materialMap.find("glass");
    EXPECT_EQ(copy->materialIndex, 1);
    EXPECT_EQ(glass.userCount, 2);
    EXPECT_EQ(glass.users, (std::vector<PolyMesh*>{source, copy}));
    EXPECT_EQ(base.userCount, 0);
    EXPECT_TRUE(base.users.empty());
    // Its material's alpha moves it to the transparent pass with its source; material 0's
    // does not.
    ASSERT_TRUE(run("mat.base.diffuse.a = 0.5"));
    l.update();
    EXPECT_TRUE(l.transparentMeshes.empty());
    ASSERT_TRUE(run("mat.glass.diffuse.a = 0.5"));
    l.update();
    EXPECT_EQ(l.transparentMeshes, (std::vector<PolyMesh*>{source, copy}));
}

TEST_F(LevelLoad, MemoryLoadsMatchFileLoads) {
    const qzl::Bytes bytes = sevenObjects().bytes();
    writeImage("tex/brick.bmp", 16, 16);
    BinaryReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loadLevelFrom(level(), in, Path("memory.qzl")));
    EXPECT_EQ(level().polyMeshes.size(), 3u);
    EXPECT_EQ(level().textures[0].name, "memory0");
}

}  // namespace
