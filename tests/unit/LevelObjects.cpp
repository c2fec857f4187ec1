/*
 * Exercises adding, deleting, renaming and copying the objects of a level, partly through script
 * calls such as level.add and partly through the C++ functions addObject, deleteObject and
 * copyMesh. Results are read from two sides that must agree: the script tables reached as obj.name
 * or mat.name, and the level's own lists and name maps. Refusals show up as messages, while the
 * script run itself still succeeds. Tests that need a level in a known state build a TestLevel,
 * and their delete and copy calls run while a CurrentLevel for it is in scope. The four aliases of
 * SceneTest group the tests by operation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CurrentLevel.h"
#include "SceneFixture.h"
#include "core/InstanceCounter.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "render/passes/MeshDrawCache.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Box.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"
#include "scene/objects/Sphere.h"

namespace {

using LevelAdd = SceneTest;

// run() must still return true, because a refused add posts a message instead of raising a script
// error. The size is compared with a count taken beforehand, so the test does not depend on what
// the fixture's level already holds.
TEST_F(LevelAdd, ASecondObjectOfOneNameIsRefusedWithOneMessage) {
    const std::size_t before = level().polyMeshes.size();
    ASSERT_TRUE(run(R"(level.add("a", "mesh") level.add("a", "mesh"))"));
    EXPECT_EQ(level().polyMeshes.size(), before + 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"add error: an object named 'a' already exists!"});
}

// Checks both directions: script writes to pos.x and visible must appear in the PolyMesh, and a
// later C++ write to rot.y must be what the script reads. A table that merely copied values when
// the object was added would fail the last check.
TEST_F(LevelAdd, BoundFieldsAreTheRecordsOwn) {
    ASSERT_TRUE(run(R"(level.add("bound", "mesh") obj.bound.pos.x = 5 obj.bound.visible = false)"));
    PolyMesh* mesh = level().polyMeshMap.get("bound");
    EXPECT_EQ(mesh->pos.x, 5.0f);
    EXPECT_FALSE(mesh->visible);
    mesh->rot.y = 42.0f;
    EXPECT_EQ(eval("obj.bound.rot.y"), "42");
}

TEST_F(LevelAdd, ArgumentFormsAndUnknownTypes) {
    struct Case {
        const char* call;
        const char* message;  // "" when the call adds without a message
    };
    // Keywords match by exact spelling, so "pointLight" and "MESH" are unknown although
    // "pointlight" and "mesh" work. A lone string, or a table with an extra key, ends as the
    // unknown type '' even when the table names a valid type. A type that is not a string, no
    // arguments, or three arguments give the bad arguments message instead.
    const Case cases[] = {
        {R"(level.add("x", "pointLight"))", "level.add error: unknown type 'pointLight'"},
        {R"(level.add("x", "MESH"))", "level.add error: unknown type 'MESH'"},
        {R"(level.add{name = "c1", type = "box"})", ""},
        {R"(level.add{name = "c2"})", "level.add error: unknown type ''"},
        {R"(level.add("box1"))", "level.add error: unknown type ''"},
        {R"(level.add{name = "c3", type = "box", extra = 1})", "level.add error: unknown type ''"},
        {R"(level.add("x", 5))", "add error, bad arguments"},
        {R"(level.add())", "add error, bad arguments"},
        {R"(level.add("x", "mesh", "y"))", "add error, bad arguments"},
        {R"(level.add("pl", "Point Light"))", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The third case expects no message straight after two cases that each leave one, so
        // newestMessage() needs a fresh mark before every call.
        messageMark.mark(c.call);
        ASSERT_TRUE(run(c.call));
        EXPECT_EQ(newestMessage(), c.message);
    }
    EXPECT_TRUE(level().boxMap.contains("c1"));
    EXPECT_FALSE(level().boxMap.contains("c2"));
    EXPECT_TRUE(level().lightMap.contains("pl"));
    // Point lights and spotlights share lightMap, so the spot flag is what tells them apart.
    EXPECT_FALSE(level().lightMap.get("pl")->spot);
}

// Every keyword makes its kind with its defaults, seen through its table.
TEST_F(LevelAdd, EachKeywordGivesItsKindsDefaults) {
    struct Case {
        const char* type;
        const char* expression;  // read from the object's table k
        const char* expected;
    };
    // An expected "nil" means the kind does not offer that field to scripts: a point light has no
    // cone, a null no name and a panel no rot. Where a field is a table or a function, or only its
    // form matters, the expression asks for type() instead of a value. The long 0.80000001192093
    // is 0.8 stored as a float and then printed as a double with 14 significant digits.
    const Case cases[] = {
        {"polymesh", "k.scale.x", "1"},          {"spotlight", "k.cone", "60"},
        {"SpotLight", "k.spread", "2"},          {"pointlight", "k.cone", "nil"},
        {"pointlight", "k.falloff.stop", "100"}, {"pointlight", "k.shadowQuality", "3"},
        {"box", "k.scale.x", "0"},               {"Box", "k.color.a", "1"},
        {"sphere", "k.detail.u", "16"},          {"disk", "k.extent.theta", "360"},
        {"point", "type(k.scale)", "number"},    {"circle", "k.thickness", "2"},
        {"line", "k.thickness", "1"},            {"line2d", "k.percent", "false"},
        {"null", "k.visible", "true"},           {"null", "k.name", "nil"},
        {"curve", "k.scale.x", "0"},             {"instance", "type(k.link)", "function"},
        {"hair", "k.number", "100"},             {"hair", "k.colorTip.g", "0.80000001192093"},
        {"particle", "k.type", "lines"},         {"particles", "k.velocity.y", "-1"},
        {"particle2d", "k.type", "sprite"},      {"Particle2d", "k.number", "100"},
        {"panel", "k.scale.x", "1001"},          {"Panel", "k.rot.x", "nil"},
        {"textpanel", "k.scale.y", "100"},       {"TextPanel", "k.smartCenter", "1"},
        {"videopanel", "k.percent", "true"},     {"thumbnails", "k.thumbnailSize", "64"},
        {"Thumbnails", "type(k.rotate)", "function"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A new name for every row keeps an add from being refused as a duplicate, for example
        // kind0 for polymesh and kind1 for spotlight.
        const std::string name = "kind" + std::to_string(n++);
        // k is a script global, so it outlives this run and the eval below can read it from a
        // separate one. It is assigned anew for each row.
        ASSERT_TRUE(run("level.add('" + name + "', '" + c.type + "') k = obj." + name));
        EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    }
    EXPECT_TRUE(messages().empty());
}

// Every keyword level.add takes, with the kind of what it makes and the record's list.
TEST_F(LevelAdd, EveryKeywordMakesItsKind) {
    struct Case {
        const char* keyword;
        int kind;
        // A plain function pointer is enough here because the lambdas in the table capture nothing
        // and so convert to it.
        std::size_t (*listed)(const Level&);
    };
    const auto meshes = [](const Level& l) { return l.polyMeshes.size(); };
    const auto lights = [](const Level& l) { return l.lights.size(); };
    const auto particles = [](const Level& l) { return l.particles.size(); };
    const auto particles2d = [](const Level& l) { return l.particles2d.size(); };
    const auto panels = [](const Level& l) { return l.panels.size(); };
    // The kind alone does not settle what was made: line, sphere and box all report
    // ObjectKind::Shape, and both sorts of light report ObjectKind::Light. The list column
    // separates the shapes, since a box must lengthen boxes and not spheres. The spot checks after
    // the loop separate the lights.
    const Case cases[] = {
        {"object", ObjectKind::PolyMesh, meshes},
        {"poly", ObjectKind::PolyMesh, meshes},
        {"polygon", ObjectKind::PolyMesh, meshes},
        {"mesh", ObjectKind::PolyMesh, meshes},
        {"polymesh", ObjectKind::PolyMesh, meshes},
        {"PolyMesh", ObjectKind::PolyMesh, meshes},
        {"camera", ObjectKind::Camera, [](const Level& l) { return l.cameras.size(); }},
        {"Camera", ObjectKind::Camera, [](const Level& l) { return l.cameras.size(); }},
        {"panel", ObjectKind::Panel, panels},
        {"Panel", ObjectKind::Panel, panels},
        {"thumbnails", ObjectKind::Thumbnails, [](const Level& l) { return l.thumbnails.size(); }},
        {"Thumbnails", ObjectKind::Thumbnails, [](const Level& l) { return l.thumbnails.size(); }},
        {"videopanel", ObjectKind::VideoPanel, [](const Level& l) { return l.videoPanels.size(); }},
        {"VideoPanel", ObjectKind::VideoPanel, [](const Level& l) { return l.videoPanels.size(); }},
        {"textpanel", ObjectKind::TextPanel, [](const Level& l) { return l.textPanels.size(); }},
        {"TextPanel", ObjectKind::TextPanel, [](const Level& l) { return l.textPanels.size(); }},
        {"spotlight", ObjectKind::Light, lights},
        {"SpotLight", ObjectKind::Light, lights},
        {"pointlight", ObjectKind::Light, lights},
        {"PointLight", ObjectKind::Light, lights},
        {"Point Light", ObjectKind::Light, lights},
        {"hair", ObjectKind::Hair, [](const Level& l) { return l.hair.size(); }},
        {"Hair", ObjectKind::Hair, [](const Level& l) { return l.hair.size(); }},
        {"line", ObjectKind::Shape, [](const Level& l) { return l.lines.size(); }},
        {"Line", ObjectKind::Shape, [](const Level& l) { return l.lines.size(); }},
        {"instance", ObjectKind::Instance, [](const Level& l) { return l.instances.size(); }},
        {"Instance", ObjectKind::Instance, [](const Level& l) { return l.instances.size(); }},
        {"circle", ObjectKind::Circle, [](const Level& l) { return l.circles.size(); }},
        {"Circle", ObjectKind::Circle, [](const Level& l) { return l.circles.size(); }},
        {"sphere", ObjectKind::Shape, [](const Level& l) { return l.spheres.size(); }},
        {"Sphere", ObjectKind::Shape, [](const Level& l) { return l.spheres.size(); }},
        {"box", ObjectKind::Shape, [](const Level& l) { return l.boxes.size(); }},
        {"Box", ObjectKind::Shape, [](const Level& l) { return l.boxes.size(); }},
        {"disk", ObjectKind::Disk, [](const Level& l) { return l.disks.size(); }},
        {"Disk", ObjectKind::Disk, [](const Level& l) { return l.disks.size(); }},
        {"line2d", ObjectKind::Line2d, [](const Level& l) { return l.lines2d.size(); }},
        {"Line2d", ObjectKind::Line2d, [](const Level& l) { return l.lines2d.size(); }},
        {"point", ObjectKind::Point, [](const Level& l) { return l.points.size(); }},
        {"Point", ObjectKind::Point, [](const Level& l) { return l.points.size(); }},
        {"material", ObjectKind::Material, [](const Level& l) { return l.materials.size(); }},
        {"Material", ObjectKind::Material, [](const Level& l) { return l.materials.size(); }},
        {"particle", ObjectKind::Particle, particles},
        {"particles", ObjectKind::Particle, particles},
        {"Particle", ObjectKind::Particle, particles},
        {"particle2d", ObjectKind::Particle2d, particles2d},
        {"particles2d", ObjectKind::Particle2d, particles2d},
        {"Particle2d", ObjectKind::Particle2d, particles2d},
        {"null", ObjectKind::Null, [](const Level& l) { return l.nulls.size(); }},
        {"curve", ObjectKind::Curve, [](const Level& l) { return l.curves.size(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        // Measured just before each add, because several rows lengthen the same list: the sixth
        // polymesh keyword finds five meshes from the earlier rows already there.
        const std::size_t before = c.listed(level());
        const ObjectRef made = addObject(level(), "each" + std::to_string(n++), c.keyword);
        EXPECT_EQ(made.kind, c.kind);
        EXPECT_NE(made.object, nullptr);
        EXPECT_EQ(c.listed(level()), before + 1);
    }
    EXPECT_TRUE(messages().empty());
    // These names come from row positions counted from zero: row 16 is "spotlight" and row 18 is
    // "pointlight". Inserting or removing a row above them shifts the numbers, and these two lines
    // must then change with the table.
    EXPECT_TRUE(level().lightMap.get("each16")->spot);
    EXPECT_FALSE(level().lightMap.get("each18")->spot);
}

TEST_F(LevelAdd, CamerasAndMaterialsGetTheirOwnHomes) {
    ObjectRef camera = addObject(level(), "cam", "camera");
    EXPECT_EQ(camera.kind, ObjectKind::Camera);
    EXPECT_TRUE(level().cameraMap.contains("cam"));
    // A camera is found through cameraMap but gets no table under obj, unlike the object kinds the
    // other tests read there.
    EXPECT_EQ(eval("obj.cam"), "nil");

    ObjectRef material = addObject(level(), "shared", "material");
    EXPECT_EQ(material.kind, ObjectKind::Material);
    // Materials are reached through mat rather than obj. That separation is what lets the mesh
    // below take the name "shared" without a clash.
    EXPECT_EQ(eval("mat.shared.shiny"), "50");
    // An object may share a material's name; a second material may not.
    EXPECT_EQ(addObject(level(), "shared", "mesh").kind, ObjectKind::PolyMesh);
    // A refused addObject returns a reference of kind None, so callers can detect the refusal
    // without reading messages.
    EXPECT_EQ(addObject(level(), "shared", "Material").kind, ObjectKind::None);
    EXPECT_EQ(newestMessage(), "add error: a material named 'shared' already exists!");
}

TEST_F(LevelAdd, TheFirstPolymeshOfALevelMakesTheDefaultMaterial) {
    TestLevel fresh;
    ObjectRef added = addObject(fresh, "first", "mesh");
    // Nothing but a mesh was added, so the single material must have been made by that add. The
    // mesh then points at it with index 0.
    ASSERT_EQ(fresh.materialCount, 1);
    const Material* material = fresh.materials[0];
    EXPECT_EQ(material->name, "default");
    EXPECT_EQ(material->diffuse, Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(material->uv[0].scale.x, 6.0f);
    EXPECT_EQ(static_cast<PolyMesh*>(added.object)->materialIndex, 0);
    // A new polymesh joins the opaque list and hangs directly under the scene graph's root.
    EXPECT_EQ(fresh.opaqueMeshes.size(), 1u);
    ASSERT_EQ(fresh.sceneGraph.root.children.size(), 1u);
    EXPECT_EQ(fresh.sceneGraph.root.children[0], static_cast<PolyMesh*>(added.object)->node);

    // Later polymeshes, and those of a Level whose first material is its own, change no
    // material: the default look belongs to the material made for it.
    fresh.materials[0]->diffuse = Vector4(0.5f, 0.25f, 0.0f, 1.0f);
    fresh.materials[0]->uv[0].scale.x = 2.0f;
    addObject(fresh, "second", "mesh");
    // Here slot 0 is already taken by "stone" when the first mesh arrives. The count staying at 1
    // shows that no default material is added beside it, and the diffuse check below shows that
    // "stone" keeps its own colour.
    TestLevel own;
    addObject(own, "stone", "material");
    own.materials[0]->diffuse = Vector4(0.5f, 0.25f, 0.0f, 1.0f);
    addObject(own, "wall", "mesh");
    ASSERT_EQ(own.materialCount, 1);
    for (const Level* each : {&fresh, &own}) {
        EXPECT_EQ(each->materials[0]->diffuse, Vector4(0.5f, 0.25f, 0.0f, 1.0f));
        // The expected scales differ because fresh had its 6 changed to 2 by hand, while the
        // material in own was never touched and still has the plain scale of 1. A value of 6 in
        // either would mean the default look had been applied again.
        EXPECT_EQ(each->materials[0]->uv[0].scale.x, each == &fresh ? 2.0f : 1.0f);
    }
}

// A box and a sphere may carry the same name, and both stay in their maps. Only one table fits
// under obj.b, and the 16 read from it is the sphere's default detail, so the later add owns the
// entry.
TEST_F(LevelAdd, ALaterTableOfOneNameTakesTheEarliersPlace) {
    ASSERT_TRUE(run(R"(level.add("b", "box") level.add("b", "sphere"))"));
    EXPECT_TRUE(level().boxMap.contains("b"));
    EXPECT_TRUE(level().sphereMap.contains("b"));
    EXPECT_EQ(eval("obj.b.detail.u"), "16");
}

using LevelDelete = SceneTest;

// A kept table reads nothing and takes no writes once its object is gone, and the name is
// free again.
TEST_F(LevelDelete, EachDeletableKindLeavesAKeptTableEmpty) {
    const char* kinds[] = {"mesh", "spotlight", "particle", "null", "panel", "instance"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string add = std::string("level.add('d', '") + kind + "')";
        // t takes the table before the delete, so it stays alive in the script after obj.d has
        // been emptied.
        ASSERT_TRUE(run(add + " t = obj.d level.delete('d')"));
        EXPECT_EQ(eval("obj.d"), "nil");
        // The guard lets one expression serve kinds whose kept table has no pos to index as well
        // as those where pos is still there but reads nothing.
        EXPECT_EQ(eval("t.pos and t.pos.x"), "nil");
        EXPECT_EQ(eval("t.visible"), "nil");
        // Writes to a kept table must be ignored quietly: a script error would make run() return
        // false.
        ASSERT_TRUE(run("if t.pos then t.pos.x = 3 end t.visible = true"));
        ASSERT_TRUE(run(add));
        EXPECT_NE(eval("obj.d"), "nil");
        // Removes the second object again so that 'd' is free for the next kind in the loop.
        ASSERT_TRUE(run("level.delete('d')"));
    }
    EXPECT_TRUE(messages().empty());
}

// The new object's bindings take the freed slots; the kept table must not reach them.
TEST_F(LevelDelete, AKeptTableNeverReachesALaterObject) {
    // Deleting g before adding h gives the new mesh the chance to reuse what g's bindings
    // occupied. Setting h's pos.x to 5 gives a known value that a stray write through t would
    // change.
    ASSERT_TRUE(run(R"(level.add("g", "mesh") t = obj.g level.delete("g") level.add("h", "mesh") obj.h.pos.x = 5)"));
    EXPECT_EQ(eval("t.pos.x"), "nil");
    // t.pos has to remain a table here, since indexing nil would be a script error and fail the
    // run. The 9 and the name 'stolen' must vanish, leaving h with 5 and its own name.
    ASSERT_TRUE(run("t.pos.x = 9 t.name = 'stolen'"));
    EXPECT_EQ(level().polyMeshMap.get("h")->pos.x, 5.0f);
    EXPECT_EQ(level().polyMeshMap.get("h")->name, "h");
}

TEST_F(LevelDelete, KindsThatCannotBeDeletedAreNotFound) {
    // These kinds do exist under the names given, yet level.delete does not look among them, so it
    // answers with the same message as for a name nobody uses. The hair found in its map
    // afterwards shows that the object was left alone.
    for (const char* kind : {"camera", "hair", "box", "curve", "textpanel"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("keep") + kind;
        addObject(level(), name, kind);
        ASSERT_TRUE(run("level.delete('" + name + "')"));
        EXPECT_EQ(newestMessage(), "delete error: object '" + name + "' not found");
    }
    EXPECT_TRUE(level().hairMap.contains("keephair"));
}

// Kinds that may share a name are deleted one a call, in a fixed order, each with its count.
TEST_F(LevelDelete, ANameSharedByKindsDeletesOneAtATime) {
    // The counters are compared with these starting values rather than with zero, so objects that
    // exist before the test do not matter.
    const int nulls = instanceCounters().get("Level::nulls");
    const int panels = instanceCounters().get("Level::panels");
    const int instances = instanceCounters().get("Level::instances");
    // The null and the instance can both be called "s", but the panel is refused. Its counter must
    // therefore still equal the starting value at the end of the test.
    ASSERT_TRUE(run(R"(level.add("s", "null") level.add("s", "instance") level.add("s", "panel"))"));
    EXPECT_EQ(newestMessage(), "add error: an object named 's' already exists!");
    EXPECT_EQ(instanceCounters().get("Level::nulls"), nulls + 1);
    EXPECT_EQ(instanceCounters().get("Level::instances"), instances + 1);

    // The first delete takes the null and leaves the instance, the second takes the instance, and
    // the third finds nothing. A script that wants the name entirely free has to call delete once
    // per object sharing it.
    ASSERT_TRUE(run(R"(level.delete("s"))"));
    EXPECT_FALSE(level().nullMap.contains("s"));
    EXPECT_TRUE(level().instanceMap.contains("s"));
    EXPECT_EQ(instanceCounters().get("Level::nulls"), nulls);
    ASSERT_TRUE(run(R"(level.delete("s"))"));
    EXPECT_FALSE(level().instanceMap.contains("s"));
    EXPECT_EQ(instanceCounters().get("Level::instances"), instances);
    EXPECT_EQ(instanceCounters().get("Level::panels"), panels);
    ASSERT_TRUE(run(R"(level.delete("s"))"));
    EXPECT_EQ(newestMessage(), "delete error: object 's' not found");
}

// The box's table replaced the null's under obj.n. Deleting the null must therefore not clear that
// entry merely because the name matches; the 0 is the box's default scale, read through the
// surviving table.
TEST_F(LevelDelete, ANullsDeleteKeepsTheTableALaterBoxPutUnderItsName) {
    ASSERT_TRUE(run(R"(level.add("n", "null") level.add("n", "box") level.delete("n"))"));
    EXPECT_FALSE(level().nullMap.contains("n"));
    EXPECT_EQ(eval("obj.n.scale.x"), "0");
}

// Builds by hand one example of each way the level can refer to a polymesh, then deletes the mesh
// once. The mesh is freed by the delete, so a reference left behind would point at freed memory. A
// new kind of reference to a polymesh belongs in this list too.
TEST_F(LevelDelete, EveryLinkToADeletedPolymeshIsCleared) {
    TestLevel scene;
    auto* mesh = static_cast<PolyMesh*>(addObject(scene, "target", "mesh").object);
    auto* other = static_cast<PolyMesh*>(addObject(scene, "other", "mesh").object);
    auto* null = static_cast<Null*>(addObject(scene, "follower", "null").object);
    auto* instance = static_cast<Instance*>(addObject(scene, "copyOf", "instance").object);
    auto* hair = static_cast<Hair*>(addObject(scene, "grass", "hair").object);
    null->posSource = ObjectRef{ObjectKind::PolyMesh, mesh};
    other->rotSource = ObjectRef{ObjectKind::PolyMesh, mesh};
    other->envelopes.push_back(Envelope{});
    other->envelopes[0].target = {ObjectKind::PolyMesh, mesh};
    instance->linked = ObjectRef{ObjectKind::PolyMesh, mesh};
    instance->bindingSlot("pos") = std::make_unique<InstanceBinding>();
    // The binding holds the address of a float inside the mesh, not of the mesh itself. Clearing
    // instance->linked alone would leave this pointer dangling, which is why the bindings must be
    // gone as well.
    instance->bindings["pos"]->targets[0] = &mesh->pos.x;
    hair->mesh = mesh;
    scene.camera->collision.hitMesh = mesh;
    scene.water = mesh;
    scene.collideMeshes.push_back(mesh);
    scene.materialDrawLists[0].push_back(mesh);
    // Confirms the starting point: both meshes use the default material, in the order they were
    // added. After the delete the user list and its separate count must both drop to the one mesh
    // left.
    ASSERT_EQ(scene.materials[0]->users, (std::vector<PolyMesh*>{mesh, other}));
    ASSERT_EQ(scene.materials[0]->userCount, 2);

    // The lambda limits CurrentLevel to the delete itself while still handing the result out, so
    // the checks below run after that scope has ended.
    const bool deleted = [&] {
        const CurrentLevel deleting(scene);
        return deleteObject(scene, "target");
    }();
    ASSERT_TRUE(deleted);
    EXPECT_EQ(null->posSource, nullptr);
    EXPECT_EQ(other->rotSource, nullptr);
    EXPECT_EQ(other->envelopes[0].target.object(), nullptr);
    EXPECT_EQ(instance->linked, nullptr);
    EXPECT_TRUE(instance->bindings.empty());
    EXPECT_EQ(hair->mesh, nullptr);
    EXPECT_EQ(scene.camera->collision.hitMesh, nullptr);
    EXPECT_EQ(scene.water, nullptr);
    EXPECT_TRUE(scene.collideMeshes.empty());
    EXPECT_TRUE(scene.materialDrawLists[0].empty());
    EXPECT_EQ(scene.materials[0]->users, std::vector<PolyMesh*>{other});
    EXPECT_EQ(scene.materials[0]->userCount, 1);
    EXPECT_EQ(scene.polyMeshes, std::vector<PolyMesh*>{other});
}

// A delete finds the links to its object without a walk of the Level: each link is listed
// under what it names however it was made (set, copied with a polymesh, replaced by another
// link), and leaves that list with its holder.
TEST_F(LevelDelete, LinksMadeAnyWayAreClearedAndLeaveWithTheirHolders) {
    TestLevel scene;
    const CurrentLevel current(scene);
    const auto mesh = [&](const char* name) { return static_cast<PolyMesh*>(addObject(scene, name, "mesh").object); };
    PolyMesh* leader = mesh("leader");
    PolyMesh* other = mesh("other");
    PolyMesh* follower = mesh("follower");
    auto* pivot = static_cast<Null*>(addObject(scene, "pivot", "null").object);
    auto* instance = static_cast<Instance*>(addObject(scene, "inst", "instance").object);
    follower->posSource = ObjectRef{ObjectKind::PolyMesh, leader};
    follower->envelopes.push_back(Envelope{});
    follower->envelopes[0].target = ObjectRef{ObjectKind::Null, pivot};
    // The copy repeats the follower's two links, one to leader and one to pivot, and each must be
    // registered as a link of its own.
    ASSERT_TRUE(copyMesh(scene, "follower", "copy"));
    PolyMesh* copy = scene.polyMeshMap.get("copy");
    instance->linkObject(scene, "leader");
    // Linking again replaces the instance's earlier link, so leader must lose that entry when
    // other gains it.
    instance->linkObject(scene, "other");
    // The two links to leader are the posSource of follower and of copy; the instance no longer
    // counts. The two to pivot are the envelope targets of the same two meshes.
    EXPECT_EQ(ObjectLink::linksTo(leader), 2u);
    EXPECT_EQ(ObjectLink::linksTo(pivot), 2u);

    ASSERT_TRUE(deleteObject(scene, "follower"));
    // Deleting a holder withdraws its links: with follower gone, only copy still names leader.
    EXPECT_EQ(ObjectLink::linksTo(leader), 1u);
    ASSERT_TRUE(deleteObject(scene, "leader"));
    EXPECT_EQ(copy->posSource, nullptr);
    // Deleting leader clears just the links that name it. The copy's envelope still aims at pivot,
    // and the instance keeps its link to other together with its three bindings.
    EXPECT_EQ(copy->envelopes[0].target, (ObjectRef{ObjectKind::Null, pivot}));
    ASSERT_TRUE(instance->linked);
    EXPECT_EQ(instance->linked->object, other);
    EXPECT_EQ(instance->bindings.size(), 3u);
    ASSERT_TRUE(deleteObject(scene, "pivot"));
    // The envelope itself stays in the copy; its target becomes an empty reference.
    EXPECT_EQ(copy->envelopes[0].target, ObjectRef{});
    ASSERT_TRUE(deleteObject(scene, "inst"));
    // The instance was the last holder naming other, so its delete must bring the count to zero.
    EXPECT_EQ(ObjectLink::linksTo(other), 0u);
    ASSERT_TRUE(deleteObject(scene, "other"));
}

TEST_F(LevelDelete, ChildrenOfADeletedObjectMoveUpKeepingTheirOrder) {
    TestLevel scene;
    auto* parent = static_cast<PolyMesh*>(addObject(scene, "parent", "mesh").object);
    auto* first = static_cast<PolyMesh*>(addObject(scene, "first", "mesh").object);
    auto* light = static_cast<Light*>(addObject(scene, "lamp", "spotlight").object);
    ASSERT_TRUE(SceneNode::attach(first->node, parent->node));
    ASSERT_TRUE(SceneNode::attach(light->node, parent->node));
    first->pos.x = 7.0f;
    {
        const CurrentLevel deleting(scene);
        deleteObject(scene, "parent");
    }
    // The root must hold exactly these two, in the order they were attached to the parent. A child
    // dropped with its parent, or listed twice, would fail the comparison.
    const std::vector<SceneNode*> expected = {first->node, light->node};
    EXPECT_EQ(scene.sceneGraph.root.children, expected);
    EXPECT_EQ(first->node->parent, &scene.sceneGraph.root);
    // The child's pos keeps the value set before the delete; moving up to the root does not
    // rewrite it.
    EXPECT_EQ(first->pos.x, 7.0f);
}

using LevelRename = SceneTest;

TEST_F(LevelRename, TheTableMovesToTheNewName) {
    ASSERT_TRUE(run(R"(level.add("old", "mesh") obj.old.pos.y = 2 level.rename("old", "new"))"));
    EXPECT_EQ(eval("obj.old"), "nil");
    EXPECT_EQ(eval("obj.new.pos.y"), "2");
    EXPECT_EQ(eval("obj.new.name"), "new");
    EXPECT_FALSE(level().polyMeshMap.contains("old"));
    // Renaming a name that does not exist is silent: no script error and no message, unlike a
    // delete or a copy of a missing object.
    ASSERT_TRUE(run(R"(level.rename("nobody", "x"))"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(LevelRename, AMeshThatHadTheNewNameKeepsItsPlaceInTheLists) {
    // A rename onto a name already in use is not refused, although an add would be. Both meshes
    // stay in polyMeshes under the name r2, hence the count of two, while the map can lead to one
    // of them only.
    ASSERT_TRUE(run(R"(level.add("r1", "mesh") level.add("r2", "mesh") level.rename("r1", "r2"))"));
    PolyMesh* renamed = level().polyMeshMap.get("r2");
    EXPECT_EQ(renamed->name, "r2");
    int named = 0;
    for (PolyMesh* mesh : level().polyMeshes) named += mesh->name == "r2" ? 1 : 0;
    EXPECT_EQ(named, 2);
    EXPECT_EQ(renamed->table->name, "r2");
}

// A hook that runs inside a polymesh's delete (the first call the delete makes into the
// script state) renames or copies it by its name: it is no longer there to rename or copy, so
// no name is left leading to the freed polymesh and a later rename onto that name displaces
// nothing.
TEST_F(LevelRename, ARenameInsideThePolymeshsDeleteFindsItGone) {
    for (const char* during : {"level.rename('doomed', 'kept')", "level.copy('doomed', 'kept')"}) {
        SCOPED_TRACE(during);
        // The "c" hook fires on every function call. The first one counted is level.delete itself,
        // so the second is the first call made from inside it. Lua runs no hooks while a hook is
        // running, so the rename or copy made there does not count itself. The counter is local to
        // this chunk and is handed out through the global hookCalls.
        ASSERT_TRUE(run(std::string(R"(level.add("doomed", "mesh") level.add("other", "mesh")
            local calls = 0
            debug.sethook(function()
              calls = calls + 1
              if calls == 2 then )") + during + R"( end
            end, "c")
            level.delete("doomed")
            debug.sethook()
            hookCalls = calls)"));
        EXPECT_GE(eval("hookCalls"), "2");
        for (const auto& [name, mesh] : level().polyMeshMap) {
            int listed = 0;
            // Compares addresses without following the map's pointer, so a leftover entry for the
            // freed mesh shows up as a count of 0 instead of a read of freed memory.
            for (const PolyMesh* m : level().polyMeshes) listed += m == mesh ? 1 : 0;
            EXPECT_EQ(listed, 1) << name;
        }
        EXPECT_FALSE(level().polyMeshMap.contains("doomed"));
        // Renames the surviving mesh onto the name the hook tried to use, then deletes it. An
        // empty map shows that no entry was hidden under either name, and it leaves both names
        // free for the second pass of the loop.
        ASSERT_TRUE(run(R"(level.rename("other", "kept") level.delete("kept"))"));
        EXPECT_TRUE(level().polyMeshMap.empty());
    }
    // A rename asked for in the middle of engine work (a table being built for the same
    // polymesh) waits until the work is done.
    ASSERT_TRUE(run(R"(level.add("r", "mesh"))"));
    {
        // While busy is in scope the rename is accepted but held back, so run() succeeds and the
        // old name still leads to the mesh. It takes effect in runWaiting(), which is called after
        // the scope has closed.
        Script::Busy busy;
        ASSERT_TRUE(run(R"(level.rename("r", "s"))"));
        EXPECT_TRUE(level().polyMeshMap.contains("r"));
        EXPECT_EQ(eval("obj.s"), "nil");
    }
    Script::instance().runWaiting();
    EXPECT_FALSE(level().polyMeshMap.contains("r"));
    EXPECT_EQ(eval("obj.s.name"), "s");
}

using LevelCopy = SceneTest;

TEST_F(LevelCopy, TheCopyOwnsItsOwnDataAndJoinsTheSourcesLists) {
    TestLevel scene;
    auto* source = static_cast<PolyMesh*>(addObject(scene, "src", "mesh").object);
    source->vertices.resize(3);
    // The weights are a second allocation inside each vertex, so the copy has to be separate at
    // both levels; the data() comparisons below check the vertices and the weights in turn.
    source->vertices[0].weights = {0.5f, 0.5f};
    source->vertexCount = 3;
    source->pos = Vector3(1.0f, 2.0f, 3.0f);
    source->curves.resize(2);
    // Gives the source a draw cache, so that the copy's missing one shows the cache was left out
    // rather than never there.
    drawCache(*source).displayList = 17;
    source->flags = PolyMesh::flagInsideBB;
    source->posSource = ObjectRef{ObjectKind::Null, nullptr};
    // Adding the mesh put it in the opaque list. Moving it to the transparent list by hand shows
    // that the copy joins the lists its source is in at that moment, not the ones a new mesh would
    // get.
    scene.opaqueMeshes.clear();
    scene.transparentMeshes.push_back(source);

    {
        const CurrentLevel copying(scene);
        ASSERT_TRUE(copyMesh(scene, "src", "dst"));
    }
    auto* copy = scene.polyMeshMap.get("dst");
    EXPECT_EQ(copy->name, "dst");
    EXPECT_EQ(copy->pos, source->pos);
    EXPECT_EQ(copy->vertexCount, 3);
    EXPECT_NE(copy->vertices.data(), source->vertices.data());
    EXPECT_NE(copy->vertices[0].weights.data(), source->vertices[0].weights.data());
    EXPECT_EQ(copy->curves.size(), 2u);
    EXPECT_FALSE(copy->drawCache) << "the copy makes its own lists and buffers";
    // Both meshes have a position source, but each must own its storage; sharing it would let a
    // change to one alter the other.
    EXPECT_NE(copy->posSource.get(), source->posSource.get());
    EXPECT_NE(copy->node, source->node);
    EXPECT_EQ(copy->materialIndex, 0);
    EXPECT_EQ(scene.transparentMeshes.back(), copy);
    EXPECT_TRUE(scene.opaqueMeshes.empty());
}

TEST_F(LevelCopy, RefusalsChangeNothing) {
    ASSERT_TRUE(run(R"(level.add("ca", "mesh") level.add("cb", "mesh") obj.ca.pos.x = 9)"));
    messageMark.mark("copy");
    // The first copy fails because its target name is taken, and it reports this with the same
    // message as an add. The second fails because its source is missing. The pos.x of 9 set on ca
    // must not reach cb, and no table may appear for cc.
    ASSERT_TRUE(run(R"(level.copy("ca", "cb") level.copy("missing", "cc"))"));
    const std::vector<std::string> expected = {"add error: an object named 'cb' already exists!",
                                               "copy error, source object not found"};
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(eval("obj.cb.pos.x"), "0");
    EXPECT_EQ(eval("obj.cc"), "nil");
}

}  // namespace
