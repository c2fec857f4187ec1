// Which object a method reaches through the table it is called on: the one the table was built
// for while that is the current Level's object of the table's name, else the one the name
// names, as a table kept across deletes, renames and Level changes finds it.
#include "FreshLevel.h"
#include "kinds/LevelAdd.h"
#include "scene/PolyMesh.h"
#include "ui/TextPanel.h"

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
        // The table is still the one built for the object: it finds it without its glue.
        {"its metatable removed", "setmetatable(kept, nil) setmetatable(label, nil)", nullptr, "3", "A"},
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

}  // namespace
