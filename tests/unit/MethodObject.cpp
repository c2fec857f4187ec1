// Which object a method reaches through the table it is called on: the one the table was built
// for while that is the current Level's object of the table's name, else the one the name
// names, as a table kept across deletes, renames and Level changes finds it.
#include "FreshLevel.h"
#include "TextureTestFiles.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "render/images/Textures.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "ui/Panel.h"
#include "ui/TextPanel.h"
#include "ui/Thumbnails.h"
#include "ui/VideoPanel.h"

namespace {

const char* const triangle = "{{pos={x=0,y=0,z=0}}, {pos={x=1,y=0,z=0}}, {pos={x=0,y=1,z=0}}}";

// Meshes "m" (3 corners) and "x" (6), text panels "label" ("A") and "other" ("B").
class MethodObjectTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        fill(level(), {"m", "x"}, {"label", "other"});
    }

    static void fill(Level& into, std::initializer_list<const char*> meshes,
                     std::initializer_list<const char*> panels) {
        int polygons = 1;
        for (const char* name : meshes) {
            ASSERT_NE(addObject(into, name, "mesh").object, nullptr);
            for (int i = 0; i < polygons; ++i)
                ASSERT_TRUE(run(std::string("obj['") + name + "']:addPolygon(" + triangle + ")"));
            ++polygons;
        }
        char text = 'A';
        for (const char* name : panels) {
            ASSERT_NE(addObject(into, name, "textpanel").object, nullptr);
            into.textPanelMap.find(name)->text = std::string(1, text++);
        }
    }
};

TEST_F(MethodObjectTest, TableReachesTheObjectItsNameNames) {
    struct Case {
        const char* what;
        const char* before;  // run first
        void (*change)(Level&);
        const char* mesh;    // what kept:getVertexCount() gives, kept being obj.m before the change
        const char* panel;   // what label:text() gives, label being obj.label before the change
    };
    const Case cases[] = {
        {"its own table", "", nullptr, "3", "A"},
        {"renamed to another's name", "kept.name = 'x' label.name = 'other'", nullptr, "6", "B"},
        {"renamed to a free name", "kept.name = 'gone' label.name = 'gone'", nullptr, "nil", "nil"},
        {"renamed away and back", "kept.name = 'x' kept.name = 'm' label.name = 'other' label.name = 'label'",
         nullptr, "3", "A"},
        // Without its glue the table has no name entry, and so names no object.
        {"its metatable removed", "setmetatable(kept, nil) setmetatable(label, nil)", nullptr, "nil", "nil"},
        {"deleted, its name taken again", "",
         [](Level& level) {
             ASSERT_TRUE(deleteObject(level, "m"));
             ASSERT_NE(addObject(level, "m", "mesh").object, nullptr);
             ASSERT_TRUE(run(std::string("obj.m:addPolygon(") + triangle + ")"));
         },
         "nil", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renewLevel();
        fill(level(), {"m", "x"}, {"label", "other"});
        ASSERT_TRUE(run(std::string("kept, label = obj.m, obj.label ") + c.before));
        if (c.change) c.change(level());
        EXPECT_EQ(eval("(kept:getVertexCount())"), c.mesh);
        EXPECT_EQ(eval("(label:text())"), c.panel);
    }
}

TEST_F(MethodObjectTest, SelfTablesOfOtherKindsOrWithoutGlue) {
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        {"(obj.label.text(obj.m))", "nil"},
        {"(obj.m.getVertexCount(obj.label))", "nil"},
        {"(obj.m.getVertexCount({name = 'x'}))", "6"},
        {"(obj.m.getVertexCount(setmetatable({}, getmetatable(obj.x))))", "6"},
        {"(obj.label.text(setmetatable({}, getmetatable(obj.other))))", "B"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.result) << c.expression;
    EXPECT_TRUE(messages().empty());
}

TEST_F(MethodObjectTest, TableOfAnotherLevelFindsTheCurrentLevelsObjectOfItsName) {
    ASSERT_TRUE(run("kept, label = obj.m, obj.label"));
    {
        TestLevel other;
        CurrentLevel now(other);
        fill(other, {"x", "m"}, {"other", "label"});
        EXPECT_EQ(eval("(kept:getVertexCount())"), "6");
        EXPECT_EQ(eval("(label:text())"), "B");
    }
    EXPECT_EQ(eval("(kept:getVertexCount())"), "3");
    EXPECT_EQ(eval("(label:text())"), "A");
    // Once its Level is released, a kept table reaches nothing, not the next Level's object.
    renewLevel();
    fill(level(), {"m"}, {"label"});
    EXPECT_EQ(eval("(kept:getVertexCount())"), "nil");
    EXPECT_EQ(eval("(label:text())"), "nil");
}

// Every kind whose table has methods, each method of it that shows without a GL context which
// object it acted on: the objects "a" and "b" of the kind in the current Level, and a probe that
// calls the method of a's table m on the table t and says "a", "b" or "none".
struct MethodProbe {
    const char* what;
    const char* tables;  // where scripts find the kind's tables
    bool ownName;        // the name is an entry of the table itself, not bound through its glue
    void (*fill)(Level&);
    std::string (*probe)(Level&);
};

// Which of the records a and b of `map` passes `acted`.
template <typename T, typename Acted>
std::string actedOn(NameMap<T>& map, Acted acted) {
    if (acted(*map.get("a"))) return "a";
    if (acted(*map.get("b"))) return "b";
    return "none";
}

// The object a value of a method's result stands for.
std::string valueOf(const std::string& expression, const char* a, const char* b) {
    const std::string value = evalScript(expression);
    return value == a ? "a" : value == b ? "b" : "none";
}

void addObjects(Level& level, const char* kind) {
    for (const char* name : {"a", "b"}) ASSERT_NE(addObject(level, name, kind).object, nullptr) << kind;
}

void addMeshes(Level& level) {
    addObjects(level, "mesh");
    ASSERT_TRUE(Script::instance().doString(std::string("obj.a:addPolygon(") + triangle + ") for i = 1, 2 do obj.b:addPolygon(" +
                                            triangle + ") end"));
}

const char* const addedPolygon = "m.addPolygon(t, {{pos={x=0,y=0,z=0}}, {pos={x=1,y=0,z=0}}, {pos={x=0,y=1,z=0}}})";

const MethodProbe methodProbes[] = {
    {"polymesh getVertexCount", "obj", false, addMeshes,
     [](Level&) { return valueOf("(m.getVertexCount(t))", "3", "6"); }},
    {"polymesh setVertex", "obj", false, addMeshes,
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.setVertex(t, 1, {pos = {x = 9, y = 9, z = 9}})"));
         return actedOn(level.polyMeshMap, [](PolyMesh& m) { return m.vertex(0).pos.x == 9; });
     }},
    {"polymesh addPolygon", "obj", false, addMeshes,
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString(addedPolygon));
         if (level.polyMeshMap.get("a")->vertexCount == 6) return std::string("a");
         return std::string(level.polyMeshMap.get("b")->vertexCount == 9 ? "b" : "none");
     }},
    {"polymesh deleteLightmap", "obj", false, addMeshes,
     [](Level& level) {
         for (PolyMesh* mesh : level.polyMeshes) mesh->lightmapIndex = 0;
         EXPECT_TRUE(Script::instance().doString("m.deleteLightmap(t)"));
         return actedOn(level.polyMeshMap, [](PolyMesh& m) { return m.lightmapIndex == -1; });
     }},
    {"panel disableMouseover", "obj", false, [](Level& level) { addObjects(level, "panel"); },
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.disableMouseover(t)"));
         return actedOn(level.panelMap, [](Panel& p) { return !p.mouseoverEnabled; });
     }},
    {"text panel text", "obj", false,
     [](Level& level) {
         addObjects(level, "textpanel");
         level.textPanelMap.get("a")->text = "A";
         level.textPanelMap.get("b")->text = "B";
     },
     [](Level&) { return valueOf("(m.text(t))", "A", "B"); }},
    {"instance link", "obj", false,
     [](Level& level) {
         addObjects(level, "instance");
         ASSERT_NE(addObject(level, "target", "mesh").object, nullptr);
     },
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.link(t, 'target')"));
         return actedOn(level.instanceMap, [](Instance& i) { return i.linked != nullptr; });
     }},
    {"curve getPos", "obj", false,
     [](Level& level) {
         addObjects(level, "curve");
         float x = 0;
         for (const char* name : {"a", "b"}) {
             Curve* curve = level.curveMap.get(name);
             curve->points = {Vector3(x, 0, 0), Vector3(x + 10, 0, 0)};
             curve->type = 1;
             x += 100;
         }
     },
     [](Level&) { return valueOf("(m.getPos(t, 0) or {}).x", "0", "100"); }},
    {"material shader", "mat", false, [](Level& level) { addObjects(level, "material"); },
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.shader(t, 'builtin', 'multitexturing')"));
         return actedOn(level.materialMap, [](Material& m) { return m.flags == 1; });
     }},
    {"hair setObject", "obj", false,
     [](Level& level) {
         addObjects(level, "hair");
         ASSERT_NE(addObject(level, "ground", "mesh").object, nullptr);
     },
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.setObject(t, 'ground')"));
         return actedOn(level.hairMap, [](Hair& h) { return h.mesh != nullptr; });
     }},
    {"thumbnails add", "obj", false, [](Level& level) { addObjects(level, "thumbnails"); },
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.add(t, 'dot.bmp')"));
         return actedOn(level.thumbnailsMap, [](Thumbnails& p) { return !p.entries.empty(); });
     }},
    {"video panel autoplay", "obj", false, [](Level& level) { addObjects(level, "videopanel"); },
     [](Level& level) {
         EXPECT_TRUE(Script::instance().doString("m.autoplay(t, 1, true)"));
         return actedOn(level.videoPanelMap, [](VideoPanel& p) { return !p.autoplay.empty() && p.autoplay[0]; });
     }},
    // Images belong to no Level: each fill makes them anew.
    {"image getValue", "image", true,
     [](Level&) {
         ASSERT_TRUE(Script::instance().doString("texture.delete('a') texture.delete('b') "
                                                 "texture.add('a', 1, 1, 4) texture.add('b', 1, 1, 4) "
                                                 "image.a:setValue(0, 0, 1, 0, 0, 1) image.b:setValue(0, 0, 0, 1, 0, 1)"));
     },
     [](Level&) { return valueOf("(function(v) return (v.r or 0) + 2 * (v.g or 0) end)(m.getValue(t, 0, 0) or {})", "1", "2"); }},
};

class MethodProbeTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        static const bool tables = (registerTextureTable(), true);
        (void)tables;
        System::get().workingDirectory = platform::workingDirectory();
        texturetest::writePicture("dot.bmp", 2, 2, {255, 255, 255});
    }
};

// What each method acts on after the table t = <kind>.a or its name entry changed, or for
// another table: the object its name entry names in the current Level, whatever the table
// was built for.
TEST_F(MethodProbeTest, EveryMethodActsOnTheObjectItsTablesNameEntryNames) {
    struct Change {
        const char* what;
        const char* script;  // run with t = <tables>.a
        const char* glued;   // the object acted on, for a name bound through the glue
        const char* own;     // the same for a name that is an entry of the table
        const char* before = "";  // run before the objects are made (the hook is removed after)
    };
    const Change changes[] = {
        {"its own table", "", "a", "a"},
        {"its name written", "t.name = 'b'", "b", "b"},
        {"its name set raw to the other's", "rawset(t, 'name', 'b')", "b", "b"},
        {"its name set raw to no object's", "rawset(t, 'name', 'nosuch')", "none", "none"},
        {"its name set raw to a number", "rawset(t, 'name', 5)", "none", "none"},
        {"its name set raw to nothing", "rawset(t, 'name', nil)", "a", "none"},
        {"its metatable removed", "setmetatable(t, nil)", "none", "a"},
        {"its metatable's __index changed",
         "local mt = getmetatable(t) if mt then local old = mt.__index "
         "mt.__index = function(s, k) if k == 'name' then return 'b' end return old(s, k) end end",
         "b", "a"},
        // Its listing then reads each bound name from the globals, and stops at the first nil.
        {"package.seeall and a global name", "package.seeall(t) name = 'b'", "not a", "a"},
        {"a plain table naming the other", "t = {name = 'b'}", "b", "b"},
        {"its metatable's __index changed through debug.getmetatable",
         "local mt = debug.getmetatable(t) if mt then local old = mt.__index "
         "mt.__index = function(s, k) if k == 'name' then return 'b' end return old(s, k) end end",
         "b", "a"},
        {"its metatable removed through debug.setmetatable", "debug.setmetatable(t, nil)", "none", "a"},
        // A hook reads the metatable a glue is making from the glue's locals.
        {"its metatable read from a running glue's locals",
         "local mt = made[t] if mt then local old = mt.__index "
         "mt.__index = function(s, k) if k == 'name' then return 'b' end return old(s, k) end end",
         "b", "a",
         "made = setmetatable({}, {__mode = 'k'}) debug.sethook(function() local v = {} "
         "for i = 1, 20 do local n, x = debug.getlocal(2, i) if not n then break end v[n] = x end "
         "if type(v.t) == 'table' and type(v.mt) == 'table' then made[v.t] = v.mt end end, 'l')"},
        // A hook puts a table of its own in place of the metatable a glue is making (the glue's
        // local 10, "mt", once it is declared): the glue fills that table and sets it.
        {"its metatable put in a running glue's locals",
         "for _, mt in ipairs(made) do local old = mt.__index "
         "mt.__index = function(s, k) if k == 'name' then return 'b' end return old(s, k) end end",
         "b", "a",
         "made, done, mine = {}, false, {} debug.sethook(function(event) "
         "if event == 'call' then if debug.getinfo(2, 'S').what ~= 'C' then done = false end "
         "elseif not done and debug.setlocal(2, 10, mine) == 'mt' then "
         "done = true made[#made + 1] = mine mine = {} end end, 'cl')"},
    };
    for (const MethodProbe& kind : methodProbes) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(kind.what) + ", " + change.what);
            renewLevel();
            // debug.getlocal and debug.setlocal end the trust in every table for the rest of
            // the run: each row starts with it.
            Script::instance().identitiesTrustworthy = true;
            if (*change.before) { ASSERT_TRUE(run(change.before)); }
            kind.fill(level());
            if (*change.before) { ASSERT_TRUE(run("debug.sethook()")); }
            ASSERT_TRUE(run(std::string("name = nil t = ") + kind.tables + ".a m = t " + change.script));
            const std::string expected = kind.ownName ? change.own : change.glued;
            if (expected == "not a")
                EXPECT_NE(kind.probe(level()), "a");
            else
                EXPECT_EQ(kind.probe(level()), expected);
        }
    }
    ASSERT_TRUE(run("name = nil made = nil"));
    Script::instance().identitiesTrustworthy = true;
}

// Where a method refuses a table without a name, one without its glue is refused alike.
TEST_F(MethodProbeTest, TableWithoutItsGlueIsRefusedAsOneWithoutAName) {
    addMeshes(level());
    ASSERT_TRUE(run("t = obj.a m = t setmetatable(t, nil)"));
    ASSERT_TRUE(run(addedPolygon));
    EXPECT_EQ(newestMessage(), "error, name not specified!");
    EXPECT_EQ(level().polyMeshMap.get("a")->vertexCount, 3);
}

}  // namespace
