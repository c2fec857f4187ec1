#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/Camera.h"
#include "kinds/MaterialTable.h"
#include "levelfile/LevelTables.h"
#include "platform/Sanitizers.h"
#include "scene/PolyMesh.h"
#include "script/EngineCalls.h"
#include "script/Script.h"

namespace {

using LevelManager = SceneTest;

// Switching Levels parks the current one's obj and mat tables under its name and brings
// the shown one's back.
TEST_F(LevelManager, NewAndShowParkAndRestoreTheObjectTables) {
    Level* first = currentLevel;
    ASSERT_TRUE(run(R"(level.name = "first" level.add("a", "mesh") kept = obj.a levelManager.new())"));
    EXPECT_NE(currentLevel, first);
    EXPECT_EQ(eval("firstobj.a == kept"), "true");
    EXPECT_EQ(eval("type(firstmat.default)"), "table");
    EXPECT_EQ(eval("next(obj)"), "nil");
    EXPECT_EQ(eval("level.name"), "");

    ASSERT_TRUE(run(R"(level.name = "second" level.add("b", "box") levelManager.show("first"))"));
    EXPECT_EQ(currentLevel, first);
    EXPECT_EQ(eval("obj.a == kept"), "true");
    EXPECT_EQ(eval("secondobj.b.scale.x"), "0");
    EXPECT_EQ(eval("level.name"), "first");
    // The parked Level's objects still answer through their tables.
    ASSERT_TRUE(run("obj.a.pos.x = 4"));
    EXPECT_EQ(first->polyMeshMap.get("a")->pos.x, 4.0f);

    ASSERT_TRUE(run(R"(names = levelManager.list())"));
    EXPECT_EQ(eval("names[0]"), "first");
    EXPECT_EQ(eval("names[1]"), "second");
    EXPECT_EQ(eval("names[2]"), "nil");
    EXPECT_TRUE(messages().empty());
}

TEST_F(LevelManager, TheLevelTablesFollowTheCurrentLevel) {
    Level* first = currentLevel;
    ASSERT_TRUE(run(R"(level.name = "one" fog.color.r = 0.25 camera.pos.x = 3 level.viewport.scale.x = 0.5
                       levelManager.new() fog.near = 7 camera.fov = 45)"));
    Level* second = currentLevel;
    EXPECT_EQ(first->fog.r, 0.25f);
    EXPECT_EQ(first->camera->pos.x, 3.0);
    EXPECT_EQ(first->viewportScale.x, 0.5f);
    EXPECT_EQ(second->fog.near, 7.0f);
    EXPECT_EQ(second->camera->fov, 45.0f);
    EXPECT_EQ(first->fog.near, 100.0f);
    EXPECT_EQ(eval("fog.color.r"), "1");

    // A replaced active camera (a level load) is followed after a rebind.
    Camera* loaded = new Camera;
    loaded->fov = 30.0f;
    second->cameras.push_back(loaded);
    second->camera = loaded;
    rebindCamera(*second);
    EXPECT_EQ(eval("camera.fov"), "30");
    ASSERT_TRUE(run("camera.rot.y = 12 camera.limit.x.on = true camera.clip.far = 50"));
    EXPECT_EQ(loaded->rot.y, 12.0);
    EXPECT_TRUE(loaded->limitOn);
    EXPECT_EQ(loaded->far, 50.0f);
}

TEST_F(LevelManager, DeletingReleasesAParkedLevelAndRefusesTheCurrentOne) {
    ASSERT_TRUE(run(R"(level.name = "gone" level.add("m", "mesh") level.add("p", "panel") kept = obj.m
                       levelManager.new() level.name = "here")"));
    const std::size_t count = levels.size();
    messageMark.mark("delete");
    ASSERT_TRUE(run(R"(levelManager.delete("here") levelManager.delete("gone") levelManager.delete("gone")
                       levelManager.delete(5))"));
    const std::vector<std::string> expected = {
        "Error, can not delete the level 'here' because it is the current level.",
        "error, level gone not found",
        "Error, bad arguments to levelManager.delete()",
    };
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(levels.size(), count - 1);
    EXPECT_EQ(eval("goneobj"), "nil");
    EXPECT_EQ(eval("gonemat"), "nil");
    EXPECT_EQ(eval("kept.pos.x"), "nil");
    ASSERT_TRUE(run("kept.pos.x = 1"));
    ASSERT_TRUE(run(R"(levelManager.show("nowhere"))"));
    EXPECT_EQ(newestMessage(), "error, level 'nowhere' not found");
}

// What script code asks for while engine work is under way (loadProgress, a finalizer during
// a binding), deletes and Level switches alike, waits until the work is done and then goes in
// the order asked for, each as if the script had asked for it then: a delete asked for after a
// switch acts in the Level switched to, a Level that is current by then stays, and a switch to
// a Level deleted by then finds none.
TEST_F(LevelManager, RequestsAskedForWhileBusyWaitUntilTheWorkIsDone) {
    static std::once_flag registered;
    std::call_once(registered, registerMaterialTable);
    ASSERT_TRUE(run(R"(level.name = "busy" level.add("m", "mesh") level.add("unused", "material")
                       levelManager.new() level.name = "current" level.add("x", "null"))"));
    Level* busyLevel = levels[levels.size() - 2];
    Level* current = currentLevel;
    messageMark.mark("busy");
    {
        Script::Busy busy;
        ASSERT_TRUE(run(R"(levelManager.show("busy") seen = level.name level.delete("m") material.delete("unused")
                           levelManager.show("current") level.delete("x") levelManager.delete("busy")
                           levelManager.show("busy") levelManager.new())"));
        Script::instance().runWaiting();
        EXPECT_EQ(currentLevel, current);
        EXPECT_EQ(evalScript("seen"), "current");
        EXPECT_TRUE(busyLevel->polyMeshMap.contains("m"));
        EXPECT_TRUE(busyLevel->materialMap.contains("unused"));
        EXPECT_TRUE(current->nullMap.contains("x"));
        EXPECT_TRUE(messages().empty());
    }
    const std::size_t levelCount = levels.size();
    Script::instance().runWaiting();
    EXPECT_EQ(std::find(levels.begin(), levels.end(), busyLevel), levels.end());
    EXPECT_FALSE(current->nullMap.contains("x"));
    EXPECT_EQ(levels.size(), levelCount);  // one deleted, one made
    EXPECT_EQ(levels.back(), currentLevel);
    // The deletes acted in "busy", switched to before them, and found what they named.
    EXPECT_EQ(messages(), std::vector<std::string>{"error, level 'busy' not found"});

    ASSERT_TRUE(run(R"(level.name = "again" levelManager.new() level.name = "next")"));
    messageMark.mark("current by then");
    {
        Script::Busy busy;
        ASSERT_TRUE(run(R"(levelManager.show("again") levelManager.delete("again"))"));
    }
    Script::instance().runWaiting();
    EXPECT_EQ(currentLevel->name, "again");
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "Error, can not delete the level 'again' because it is the current level."});
}

// Thousands of requests asked inside one piece of engine work are all made, each once and in
// the order asked: a chain of renames ends under the last name only if every step found the
// one before.
TEST_F(LevelManager, ManyWaitingRequestsAreMadeInTheOrderAsked) {
    constexpr int count = 3000;
    ASSERT_TRUE(run(R"(level.add("step0", "mesh") function chain(n)
                         for i = 1, n do level.rename("step" .. (i - 1), "step" .. i) end end)"));
    {
        Script::Busy busy;
        ASSERT_TRUE(run("chain(" + std::to_string(count) + ")"));
        EXPECT_EQ(Script::instance().waitingCount(), std::size_t(count));
        EXPECT_TRUE(currentLevel->polyMeshMap.contains("step0"));
    }
    Script::instance().runWaiting();
    EXPECT_EQ(Script::instance().waitingCount(), 0u);
    EXPECT_EQ(currentLevel->polyMeshMap.size(), 1u);
    EXPECT_TRUE(currentLevel->polyMeshMap.contains("step" + std::to_string(count)));
    EXPECT_EQ(eval("obj.step" + std::to_string(count) + ".name"), "step" + std::to_string(count));
}

// A delete leaves the material's place empty and moves no index: a new polymesh still takes
// the first material there is, a polymesh that named a material by its place still names it,
// and a save writes the materials closed up, as the load reads them back. Deletes close the
// places themselves once the empty ones outnumber the materials and polymeshes.
TEST_F(LevelManager, DeletedMaterialPlacesAreSeenByNothing) {
    static std::once_flag registered;
    std::call_once(registered, registerMaterialTable);
    ASSERT_TRUE(run(R"(material.add('a') material.add('b') material.add('c')
                       material.delete('a') level.add('m', 'mesh') first = obj.m:material()
                       obj.m:material('c') material.delete('b') level.add('n', 'mesh') obj.n.pos.x = 4
                       local f = io.open('one.obj', 'w') f:write('o imported\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n')
                       f:close() level.load('one.obj') imported = obj.imported:material()
                       level.name = 'holes' level.save('holes.qzl', false))"));
    EXPECT_EQ(eval("first"), "b");
    EXPECT_EQ(eval("imported"), "c");
    EXPECT_EQ(eval("obj.m:material()"), "c");
    EXPECT_EQ(eval("obj.n:material()"), "c");
    ASSERT_TRUE(run(R"(levelManager.new() level.load('holes.qzl'))"));
    EXPECT_EQ(currentLevel->materialCount, 1);
    EXPECT_EQ(eval("obj.m:material()"), "c");
    EXPECT_EQ(eval("obj.n:material()"), "c");
    EXPECT_EQ(eval("obj.n.pos.x"), "4");

    ASSERT_TRUE(run("for i = 1, 60 do material.add('x' .. i) end for i = 1, 59 do material.delete('x' .. i) end"));
    EXPECT_EQ(currentLevel->materialCount, 2);
    EXPECT_LE(currentLevel->materials.size(), 2u * (2 + currentLevel->polyMeshes.size()) + 1);
    EXPECT_EQ(eval("mat.x60.name"), "x60");
    ASSERT_TRUE(run("obj.n:material('x60')"));
    EXPECT_EQ(currentLevel->polyMeshMap.get("n")->material(level()), currentLevel->materialMap.get("x60"));
}

// Whether a function waits is said where it is bound: a function named like a request, in a
// table of the request's table name, runs at once inside engine work; a request bound with an
// upvalue waits and then runs with its upvalue and its arguments.
TEST_F(LevelManager, AFunctionWaitsWhenItIsBoundAsARequest) {
    static std::once_flag registered;
    static int lookalikeCalls = 0;
    static double upvalue = 0, argument = 0;
    std::call_once(registered, [] {
        Script& script = Script::instance();
        script.addTable("lookalike")->addTable(script, "level")->addFunction(script, "delete", [](lua_State*) {
            ++lookalikeCalls;
            return 0;
        });
        lua_State* L = script.luaState;
        lua_pushnumber(L, 7);
        pushEngineFunction(
            L,
            [](lua_State* L) {
                upvalue = lua_tonumber(L, lua_upvalueindex(1));
                argument = lua_tonumber(L, 1);
                return 0;
            },
            1, EngineFunctionKind::Request);
        lua_setglobal(L, "waiter");
    });
    lookalikeCalls = 0;
    upvalue = argument = 0;
    {
        Script::Busy busy;
        ASSERT_TRUE(run("lookalike.level.delete('x') waiter(5)"));
        EXPECT_EQ(lookalikeCalls, 1);
        EXPECT_EQ(upvalue, 0);
    }
    Script::instance().runWaiting();
    EXPECT_EQ(upvalue, 7);
    EXPECT_EQ(argument, 5);
    ASSERT_TRUE(run("waiter(6)"));  // outside engine work: at once
    EXPECT_EQ(argument, 6);
}

// A freeing function that should wait but is not bound as a request: its free under engine
// work stops the sanitizer build, so that a forgotten one fails the tests. A request, asked
// for in the same place, waits and frees nothing until the work is done.
TEST_F(LevelManager, AFreeUnderEngineWorkStopsTheCheckedBuild) {
    if (!platform::addressSanitizer) GTEST_SKIP() << "the check is the sanitizer build's";
    static std::once_flag registered;
    std::call_once(registered, [] {
        Script& script = Script::instance();
        script.addTable("forgotten")->addFunction(script, "delete", [](lua_State* L) {
            if (currentLevel) deleteObject(*currentLevel, lua_tostring(L, 1));
            return 0;
        });
    });
    ASSERT_TRUE(run(R"(level.add("x", "null"))"));
    {
        Script::Busy busy;
        ASSERT_TRUE(run(R"(level.delete("x"))"));
        EXPECT_TRUE(currentLevel->nullMap.contains("x"));
    }
    Script::instance().runWaiting();
    EXPECT_FALSE(currentLevel->nullMap.contains("x"));

    ASSERT_TRUE(run(R"(level.add("y", "null") forgotten.delete("y"))"));  // outermost: it may free
    ASSERT_TRUE(run(R"(level.add("z", "null"))"));
    EXPECT_DEATH(
        {
            Script::Busy busy;
            run(R"(forgotten.delete("z"))");
        },
        "engine check failed: an object freed in the middle of engine work");
}

// Names are keys, never script text.
TEST_F(LevelManager, AnyLevelNameParksWithoutRunningAnything) {
    const char* names[] = {"my level", "x\"]os.exit()--", "a'b\\c"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        currentLevel->name = name;
        ASSERT_TRUE(run(R"(level.add("held", "box") levelManager.new())"));
        lua_State* L = Script::instance().luaState;
        lua_getglobal(L, (std::string(name) + "obj").c_str());
        ASSERT_TRUE(lua_istable(L, -1));
        lua_getfield(L, -1, "held");
        EXPECT_TRUE(lua_istable(L, -1));
        lua_pop(L, 2);
        ASSERT_TRUE(run("levelManager.show(" + std::string("[==[") + name + "]==])"));
        EXPECT_EQ(currentLevel->name, name);
        EXPECT_EQ(eval("obj.held.scale.x"), "0");
        deleteObject(*currentLevel, "held");
    }
}

// Misuse of the level and levelManager functions, as one script of calls and the message
// each leaves.
TEST_F(LevelManager, MisuseMessages) {
    ASSERT_TRUE(run(R"lua(
        misuse = {
            {"level.add('m1', 'mesh') level.add('m1', 'light')", "add error: an object named 'm1' already exists!"},
            {"level.add('m2', 'pointLight')", "level.add error: unknown type 'pointLight'"},
            {"level.add(1, 2)", "add error, bad arguments"},
            {"level.add{name = 'm3'}", "level.add error: unknown type ''"},
            {"level.delete('nothing')", "delete error: object 'nothing' not found"},
            {"level.copy('nothing', 'm4')", "copy error, source object not found"},
            {"level.save('x.qzl')", "level.save error, needs two arguments"},
            {"levelManager.delete()", "Error, bad arguments to levelManager.delete()"},
            {"levelManager.delete('a', 'b')", "Error, bad arguments to levelManager.delete()"},
            {"levelManager.show('nowhere')", "error, level 'nowhere' not found"},
            {"levelManager.delete('nowhere')", "error, level nowhere not found"},
            {"obj.m1.pos.x = 'text'", "Error, tried to set variable 'x' to a bad type."},
        }
    )lua"));
    lua_State* L = Script::instance().luaState;
    lua_getglobal(L, "misuse");
    const int count = static_cast<int>(lua_objlen(L, -1));
    lua_pop(L, 1);
    ASSERT_EQ(count, 12);
    for (int i = 1; i <= count; ++i) {
        const std::string call = eval("misuse[" + std::to_string(i) + "][1]");
        SCOPED_TRACE(call);
        messageMark.mark(call);
        ASSERT_TRUE(run(call));
        EXPECT_EQ(newestMessage(), eval("misuse[" + std::to_string(i) + "][2]"));
    }
}

TEST_F(LevelManager, HideAndListArguments) {
    EXPECT_EQ(eval("select('#', levelManager.hide('anything'))"), "0");
    EXPECT_FALSE(hideLevel("anything"));
    EXPECT_EQ(eval("type(levelManager.list())"), "table");
}

}  // namespace
