#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/ScriptMessages.h"
#include "script/LuaHelpers.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

namespace {

Script& script() { return Script::instance(); }

std::string lastMessage() {
    const auto& entries = ScriptMessages::instance().getEntries();
    return entries.empty() ? std::string() : entries.back();
}

// Runs `expression` in the script and returns it as text (tostring), or "<error>".
std::string eval(const std::string& expression) {
    if (!script().doString("evalResult = tostring(" + expression + ")")) return "<error>";
    lua_State* L = script().luaState;
    lua_getglobal(L, "evalResult");
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return text;
}

// Each test binds variables of its own stack frame: the globals it adds are removed when it
// ends, so that no later test of this process reaches a variable that is gone.
class BindingTree : public testing::Test {
protected:
    void SetUp() override { before = globalNodes(); }
    void TearDown() override {
        for (ScriptVariable* node : globalNodes())
            if (std::find(before.begin(), before.end(), node) == before.end()) script().removeGlobal(node);
    }

private:
    static std::vector<ScriptVariable*> globalNodes() {
        std::vector<ScriptVariable*> nodes;
        for (const auto& node : script().globals) nodes.push_back(node.get());
        return nodes;
    }
    std::vector<ScriptVariable*> before;
};

}  // namespace

TEST_F(BindingTree, BoundFloatIsSharedBothWays) {
    float f = 0.0f;
    ScriptVariable* t = script().addTable("bindFloat");
    t->addFloat(script(), "f", &f);
    f = 2.5f;
    EXPECT_EQ(eval("bindFloat.f"), "2.5");
    ASSERT_TRUE(script().doString("bindFloat.f = 7.25"));
    EXPECT_EQ(f, 7.25f);
    // The variable is never stored in the Lua table itself.
    EXPECT_EQ(eval("rawget(bindFloat, 'f')"), "nil");
}

TEST_F(BindingTree, NumberVariablesRefuseOtherTypes) {
    float f = 1.5f;
    ScriptVariable* t = script().addTable("badType");
    t->addFloat(script(), "f", &f);
    for (const char* value : {"'5'", "'text'", "true", "{}", "nil"}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(script().doString(std::string("badType.f = ") + value));
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(lastMessage().rfind("Error, tried to set variable 'f' to a bad type.", 0), 0u);
    }
}

TEST_F(BindingTree, NumberConversionsOnWrite) {
    int i = 0;
    unsigned int u = 0;
    double d = 0;
    ScriptVariable* t = script().addTable("conv");
    t->addInt(script(), "i", &i);
    t->addUnsigned(script(), "u", &u);
    t->addDouble(script(), "d", &d);

    struct IntCase { const char* value; int expected; };
    for (const IntCase& c : {IntCase{"2.9", 2}, IntCase{"-2.9", -2}, IntCase{"0/0", 0},
                             IntCase{"1e300", 2147483647}, IntCase{"-1e300", -2147483647 - 1},
                             IntCase{"1/0", 2147483647}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(script().doString(std::string("conv.i = ") + c.value));
        EXPECT_EQ(i, c.expected);
    }
    struct UnsignedCase { const char* value; unsigned int expected; };
    for (const UnsignedCase& c : {UnsignedCase{"-1", 4294967295u}, UnsignedCase{"3.7", 3u},
                                  UnsignedCase{"4294967296", 0u}, UnsignedCase{"0/0", 0u},
                                  UnsignedCase{"4000000000", 4000000000u}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(script().doString(std::string("conv.u = ") + c.value));
        EXPECT_EQ(u, c.expected);
    }
    u = 4000000000u;
    EXPECT_EQ(eval("conv.u"), "4000000000");
    ASSERT_TRUE(script().doString("conv.d = 0.1"));
    EXPECT_EQ(d, 0.1);
}

TEST_F(BindingTree, BoolAndStringVariables) {
    bool b = false;
    std::string s = "start";
    ScriptVariable* t = script().addTable("bs");
    t->addBool(script(), "b", &b);
    t->addString(script(), "s", &s);

    struct BoolCase { const char* value; bool expected; };
    for (const BoolCase& c : {BoolCase{"0", true}, BoolCase{"''", true}, BoolCase{"nil", false},
                              BoolCase{"{}", true}, BoolCase{"false", false}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(script().doString(std::string("bs.b = ") + c.value));
        EXPECT_EQ(b, c.expected);
    }
    EXPECT_EQ(eval("bs.s"), "start");
    ASSERT_TRUE(script().doString("bs.s = 'new text'"));
    EXPECT_EQ(s, "new text");
    const size_t messages = ScriptMessages::instance().getEntries().count();
    ASSERT_TRUE(script().doString("bs.s = 12"));
    EXPECT_EQ(s, "new text");
    EXPECT_EQ(ScriptMessages::instance().getEntries().count(), messages);  // ignored silently
    ASSERT_TRUE(script().doString("bs.s = nil"));
    EXPECT_EQ(s, "");
    b = true;
    EXPECT_EQ(eval("bs.b"), "true");
}

TEST_F(BindingTree, ConstantsFunctionsAndPlainKeys) {
    std::string source = "copied";
    ScriptVariable* t = script().addTable("consts");
    t->addIntConstant(script(), "i", -7);
    t->addUnsignedConstant(script(), "u", 4294967295u);
    t->addBoolConstant(script(), "b", true);
    t->addStringConstant(script(), "s", "text");
    t->addCStringConstant(script(), "c", "ctext");
    t->addStringConstantAt(script(), "at", &source);
    t->addFunction(script(), "f", [](lua_State* L) {
        lua_pushnumber(L, 42);
        return 1;
    });
    float v = 1;
    t->addFloat(script(), "v", &v);
    source = "changed later";
    EXPECT_EQ(eval("consts.i"), "-7");
    EXPECT_EQ(eval("consts.u"), "4294967295");
    EXPECT_EQ(eval("consts.b"), "true");
    EXPECT_EQ(eval("consts.s .. consts.c .. consts.at"), "textctextcopied");
    EXPECT_EQ(eval("consts.f()"), "42");
    // Constants are plain entries; a new key on a table with glue is a plain entry too.
    EXPECT_EQ(eval("rawget(consts, 'i')"), "-7");
    ASSERT_TRUE(script().doString("consts.newKey = 'plain'"));
    EXPECT_EQ(eval("rawget(consts, 'newKey')"), "plain");
    EXPECT_EQ(eval("consts.missing"), "nil");
}

TEST_F(BindingTree, NestedTablesAndElements) {
    int x = 1024;
    ScriptVariable* top = script().addTable("nest");
    ScriptVariable* size = top->addTable(script(), "window")->addTable(script(), "size");
    size->addInt(script(), "x", &x);
    EXPECT_EQ(eval("nest.window.size.x"), "1024");
    ScriptVariable* element = top->addElement(script(), 3);
    EXPECT_EQ(element->name, "");
    EXPECT_EQ(eval("type(nest[3])"), "table");
    element->addIntConstant(script(), "k", 5);
    EXPECT_EQ(eval("nest[3].k"), "5");
    // A second child table of the same name replaces the first one in Lua.
    top->addTable(script(), "window");
    EXPECT_EQ(eval("nest.window.size"), "nil");
    EXPECT_EQ(top->children.size(), 3u);
}

TEST_F(BindingTree, AddTableReturnsExistingGlobal) {
    ScriptVariable* first = script().addTable("once");
    const size_t registered = script().registry.size();
    EXPECT_EQ(script().addTable("once"), first);
    EXPECT_EQ(script().registry.size(), registered);
}

TEST_F(BindingTree, GlobalVariables) {
    float g = 3.0f;
    script().addFloat("globalFloat", &g);
    EXPECT_EQ(eval("globalFloat"), "3");
    ASSERT_TRUE(script().doString("globalFloat = 4"));
    EXPECT_EQ(g, 4.0f);
    // Other globals still work through the chained glue.
    ASSERT_TRUE(script().doString("someOtherGlobal = 9"));
    EXPECT_EQ(eval("someOtherGlobal"), "9");
}

TEST_F(BindingTree, TwoNamesOneVariableAndRebinding) {
    float a = 1.0f, b = 10.0f;
    bool flag = false;
    ScriptVariable* t = script().addTable("alias");
    ScriptVariable* p = t->addFloat(script(), "p", &a);
    t->addFloat(script(), "q", &a);
    ScriptVariable* onOff = t->addBool(script(), "on", &flag);
    ASSERT_TRUE(script().doString("alias.p = 5"));
    EXPECT_EQ(eval("alias.q"), "5");
    p->rebindFloat(&b);
    EXPECT_EQ(eval("alias.p"), "10");
    EXPECT_EQ(eval("alias.q"), "5");
    double dd = 0.5;
    p->rebindDouble(&dd);
    EXPECT_EQ(eval("alias.p"), "0.5");
    bool other = true;
    onOff->rebindBool(&other);
    EXPECT_EQ(eval("alias.on"), "true");
}

TEST_F(BindingTree, PairsListsOwnEntriesThenBoundVariables) {
    float a = 1.5f;
    int b = 2;
    ScriptVariable* t = script().addTable("listed");
    t->addStringConstant(script(), "name", "box");
    t->addIntConstant(script(), "kind", 3);
    t->addBoolConstant(script(), "solid", true);
    t->addFunction(script(), "play", [](lua_State*) { return 0; });
    t->addFunction(script(), "stop", [](lua_State*) { return 0; });
    t->addTable(script(), "pos");
    t->addFloat(script(), "a", &a);
    t->addInt(script(), "b", &b);
    a = 6.5f;
    ASSERT_TRUE(script().doString(R"(
        seen, order, count = {}, {}, {}
        for k, v in pairs(listed) do
          seen[k] = v
          order[#order + 1] = k
          count[k] = (count[k] or 0) + 1
        end
        twice = false
        for k, n in rawnext, count do if n > 1 then twice = true end end)"));
    EXPECT_EQ(eval("#order"), "8");
    EXPECT_EQ(eval("twice"), "false");
    EXPECT_EQ(eval("seen.name .. seen.kind .. tostring(seen.solid)"), "box3true");
    EXPECT_EQ(eval("type(seen.play) .. type(seen.stop) .. type(seen.pos)"), "functionfunctiontable");
    EXPECT_EQ(eval("seen.a"), "6.5");
    EXPECT_EQ(eval("seen.b"), "2");
    // The bound names come after every own entry.
    EXPECT_EQ(eval("(order[7] == 'a' or order[7] == 'b') and (order[8] == 'a' or order[8] == 'b')"), "true");
}

TEST_F(BindingTree, MethodCalledWithColonSeesBoundName) {
    static std::string received;
    std::string objectName = "crate";
    ScriptVariable* t = script().addTable("methodObj");
    t->addString(script(), "name", &objectName);
    t->addFunction(script(), "who", [](lua_State* L) {
        ScriptArgs args(L);
        received = std::string(args.name());
        return 0;
    });
    ASSERT_TRUE(script().doString("methodObj:who()"));
    EXPECT_EQ(received, "crate");
    objectName = "barrel";
    ASSERT_TRUE(script().doString("methodObj:who()"));
    EXPECT_EQ(received, "barrel");
}

TEST_F(BindingTree, RemovedVariablesReadNilAndIgnoreWrites) {
    float f = 3.0f;
    int kept = 4;
    ScriptVariable* t = script().addTable("removal");
    ScriptVariable* node = t->addFloat(script(), "f", &f);
    t->addInt(script(), "kept", &kept);
    ASSERT_TRUE(script().doString("heldTable = removal"));
    EXPECT_TRUE(script().removeVariable(node));
    EXPECT_EQ(t->children.size(), 1u);
    EXPECT_EQ(eval("heldTable.f"), "nil");
    ASSERT_TRUE(script().doString("heldTable.f = 99"));
    EXPECT_EQ(f, 3.0f);
    EXPECT_EQ(eval("heldTable.kept"), "4");

    ScriptVariable* global = script().addTable("removedGlobal");
    float inside = 1;
    global->addFloat(script(), "inside", &inside);
    ASSERT_TRUE(script().doString("heldGlobal = removedGlobal"));
    EXPECT_FALSE(script().removeGlobal(t->children.front().get()));  // not a global
    EXPECT_TRUE(script().removeGlobal(global));
    EXPECT_EQ(eval("heldGlobal.inside"), "nil");
    // A node that is no longer in its list is not found again.
    ScriptVariable stray;
    EXPECT_FALSE(script().removeVariable(&stray));
}

// A removed variable's slot goes to the next node bound: the newer node is reached through
// its own name, every kind of variable in it, and never through a name of the old one,
// also from a table a script kept.
TEST_F(BindingTree, ReusedSlotIsReachedOnlyByTheNewerName) {
    float oldValue = 3.0f;
    ScriptVariable* t = script().addTable("reused");
    ASSERT_TRUE(script().doString("reusedHeld = reused"));
    float f = 1.5f;
    double d = 2.5;
    int i = -4;
    unsigned int u = 7;
    bool b = true;
    std::string text = "abc";
    const std::function<ScriptVariable*(const std::string&)> adders[] = {
        [&](const std::string& n) { return t->addFloat(script(), n, &f); },
        [&](const std::string& n) { return t->addDouble(script(), n, &d); },
        [&](const std::string& n) { return t->addInt(script(), n, &i); },
        [&](const std::string& n) { return t->addUnsigned(script(), n, &u); },
        [&](const std::string& n) { return t->addBool(script(), n, &b); },
        [&](const std::string& n) { return t->addString(script(), n, &text); },
    };
    const char* reads[] = {"1.5", "2.5", "-4", "7", "true", "abc"};
    for (size_t k = 0; k < std::size(adders); ++k) {
        SCOPED_TRACE(k);
        ScriptVariable* old = t->addFloat(script(), "old" + std::to_string(k), &oldValue);
        const int32_t slot = old->registryIndex;
        EXPECT_TRUE(script().removeVariable(old));
        ScriptVariable* newer = adders[k]("new" + std::to_string(k));
        ASSERT_EQ(newer->registryIndex, slot);
        EXPECT_EQ(eval("reusedHeld.old" + std::to_string(k)), "nil");
        EXPECT_EQ(eval("reusedHeld.new" + std::to_string(k)), reads[k]);
        ASSERT_TRUE(script().doString("reusedHeld.old" + std::to_string(k) + " = 99"));
        EXPECT_EQ(eval("reusedHeld.new" + std::to_string(k)), reads[k]);
        EXPECT_EQ(oldValue, 3.0f);
    }
    ASSERT_TRUE(script().doString("reusedHeld.new0 = 8 reusedHeld.new2 = 9.75 reusedHeld.new5 = 'xy'"));
    EXPECT_EQ(f, 8.0f);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(text, "xy");
}

// What a finalizer run by a binding removes stays allocated for the binding that holds it,
// and nothing is stored or glued through it into a newer table of the same name.
TEST_F(BindingTree, TableRemovedWhileBusyWaitsAndReachesNothing) {
    float a = 1.0f, b = 2.0f;
    ScriptVariable* parent = script().addTable("busyParent");
    {
        Script::Busy busy;
        ScriptVariable* old = parent->addTable(script(), "child");
        old->addFloat(script(), "a", &a);
        EXPECT_TRUE(script().removeVariable(old));
        ScriptVariable* newer = parent->addTable(script(), "child");
        newer->addFloat(script(), "b", &b);
        old->addFloat(script(), "late", &a);
        old->addTable(script(), "sub");
        script().runWaiting();
    }
    EXPECT_EQ(eval("busyParent.child.b"), "2");
    for (const char* key : {"a", "late", "sub"})
        EXPECT_EQ(eval(std::string("busyParent.child.") + key), "nil") << key;
}

// A batch glues each table that waits once, at its end; a table removed meanwhile, freed at
// once, gets none, nor does any table below it.
TEST_F(BindingTree, ABatchGluesAtItsEndOnlyTheTablesStillThere) {
    float a = 1, b = 2, c = 3, d = 4;
    ScriptVariable* root = script().addTable("batched");
    ASSERT_TRUE(script().doString("heldBatch = batched"));
    {
        Script::GlueBatch batch;
        ScriptVariable* kept = root->addTable(script(), "kept");
        kept->addFloat(script(), "a", &a);
        kept->addFloat(script(), "b", &b);
        ScriptVariable* gone = root->addTable(script(), "gone");
        gone->addFloat(script(), "c", &c);
        ScriptVariable* below = gone->addTable(script(), "below");
        below->addFloat(script(), "d", &d);
        EXPECT_EQ(eval("batched.kept.a"), "nil");
        EXPECT_TRUE(script().removeVariable(gone));
    }
    EXPECT_EQ(eval("batched.kept.a"), "1");
    EXPECT_EQ(eval("batched.kept.b"), "2");
    EXPECT_EQ(eval("heldBatch.gone.c"), "nil");
    EXPECT_EQ(eval("heldBatch.gone.below.d"), "nil");
}

TEST_F(BindingTree, RenameTable) {
    float f = 8.0f;
    ScriptVariable* mat = script().addTable("renMat");
    mat->addFloat(script(), "f", &f);
    EXPECT_EQ(script().renameTable(mat, "renMat"), mat);
    EXPECT_EQ(lastMessage(), "ERROR: attemping to rename a variable to its original name");
    EXPECT_EQ(script().renameTable(mat, "Level2renMat"), mat);
    EXPECT_EQ(mat->name, "Level2renMat");
    EXPECT_EQ(eval("Level2renMat.f"), "8");
    EXPECT_EQ(eval("renMat.f"), "nil");
    EXPECT_EQ(eval("type(renMat)"), "table");
    // Children added after the rename go to the table under its new name.
    int later = 3;
    mat->addInt(script(), "later", &later);
    EXPECT_EQ(eval("Level2renMat.later"), "3");
    // A name that is not a Lua identifier still renames one global, nothing more.
    EXPECT_EQ(script().renameTable(mat, "odd\"] = nil x = [\"name"), mat);
    EXPECT_EQ(eval("getfenv(0)['odd\"] = nil x = [\"name'].f"), "8");
}

TEST_F(BindingTree, HostileNamesStayKeys) {
    float f = 1.0f;
    const std::string name = "a\"]) os = nil --\n\\\0z";
    ScriptVariable* t = script().addTable("hostile");
    t->addFloat(script(), name, &f);
    t->addIntConstant(script(), name + "c", 2);
    EXPECT_NE(eval("os"), "nil");
    lua_State* L = script().luaState;
    lua_getglobal(L, "hostile");
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, -2);
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_settop(L, 0);
}

TEST_F(BindingTree, UnbindableNodesStayInTree) {
    ScriptVariable orphan;
    orphan.type = ScriptVariable::Element;
    EXPECT_FALSE(script().bind(&orphan));
    EXPECT_GE(orphan.registryIndex, 0);
    script().registry[orphan.registryIndex] = nullptr;  // the node is about to go away
    // cGetFunc and cSetFunc with indexes that name no node do nothing.
    EXPECT_EQ(eval("select('#', cGetFunc(-5))"), "0");
    EXPECT_EQ(eval("select('#', cGetFunc(1e12))"), "0");
    EXPECT_EQ(eval("select('#', cGetFunc(0/0))"), "0");
    EXPECT_EQ(eval("select('#', cGetFunc(" + std::to_string(orphan.registryIndex) + "))"), "0");
    EXPECT_TRUE(script().doString("cSetFunc(1e12, 4)"));
    EXPECT_FALSE(script().doString("cGetFunc('x')"));
}

TEST_F(BindingTree, CopyIsDeep) {
    ScriptVariable a;
    a.type = ScriptVariable::Table;
    a.name = "a";
    appendNewNode(a.children)->name = "child";
    a.children[0]->children.push_back(std::make_unique<ScriptVariable>());
    ScriptVariable b(a);
    ASSERT_EQ(b.children.size(), 1u);
    EXPECT_NE(b.children[0].get(), a.children[0].get());
    EXPECT_EQ(b.children[0]->name, "child");
    EXPECT_EQ(b.children[0]->children.size(), 1u);
    ScriptVariable c;
    c = a;
    c.children[0]->name = "changed";
    EXPECT_EQ(a.children[0]->name, "child");
    // Assigning a node its own child keeps the child's data intact.
    a = *a.children[0];
    EXPECT_EQ(a.name, "child");
    EXPECT_EQ(a.children.size(), 1u);
}

TEST_F(BindingTree, GlueChainsTheMetatableItReplaces) {
    ScriptVariable* t = script().addTable("chained");
    ASSERT_TRUE(script().doString(R"(
        setmetatable(chained, {
          __index = {inherited = 5},
          __newindex = function(t, k, v) rawset(t, k, v * 2) end,
        }))"));
    float values[40];
    for (int i = 0; i < 40; ++i) {
        values[i] = static_cast<float>(i);
        // Appended, not "v" + text: GCC 12 gives a false -Wrestrict warning on the latter.
        t->addFloat(script(), std::string("v").append(std::to_string(i)), &values[i]);
    }
    // Every name is served, by the newest glue, and unbound keys go down the whole chain.
    ASSERT_TRUE(script().doString("sum = 0 for i = 0, 39 do sum = sum + chained['v' .. i] end"));
    EXPECT_EQ(eval("sum"), "780");
    EXPECT_EQ(eval("chained.inherited"), "5");
    EXPECT_EQ(eval("chained.nothing"), "nil");
    ASSERT_TRUE(script().doString("chained.fresh = 4 chained.v7 = 70"));
    EXPECT_EQ(eval("rawget(chained, 'fresh')"), "8");
    EXPECT_EQ(values[7], 70.0f);

    // A handler further down that raises an error is an ordinary error of the script.
    ScriptVariable* strict = script().addTable("strictTable");
    ASSERT_TRUE(script().doString("setmetatable(strictTable, {__index = function(t, k) error('no field ' .. k) end})"));
    float s = 1;
    strict->addFloat(script(), "s", &s);
    EXPECT_EQ(eval("strictTable.s"), "1");
    EXPECT_FALSE(script().doString("return strictTable.other"));
}

TEST_F(BindingTree, ParentTableGoneFromLua) {
    ScriptVariable* gone = script().addTable("vanishing");
    ScriptVariable* inner = gone->addTable(script(), "inner");
    ASSERT_TRUE(script().doString("vanishing = nil"));
    // Nothing can be made in Lua; the nodes still enter the tree and the registry.
    ScriptVariable* constant = inner->addIntConstant(script(), "k", 1);
    EXPECT_EQ(inner->children.size(), 1u);
    EXPECT_EQ(script().registry[constant->registryIndex], constant);
    float f = 2;
    const size_t messages = ScriptMessages::instance().getEntries().count();
    inner->addFloat(script(), "f", &f);
    EXPECT_GT(ScriptMessages::instance().getEntries().count(), messages);  // the glue text failed
    ScriptVariable* child = inner->addTable(script(), "deeper");
    EXPECT_TRUE(child->unbound);
    child->addIntConstant(script(), "x", 1);  // below an unbound table: nothing happens
    EXPECT_EQ(eval("vanishing"), "nil");
    EXPECT_EQ(lua_gettop(script().luaState), 0);
}

// A finalizer that assigns a bound string while a read of it is being pushed must not
// free the text under the read: short texts and long ones take different paths.
TEST_F(BindingTree, BoundStringReadWhileFinalizerAssignsIt) {
    std::string text;
    ScriptVariable* t = script().addTable("gcText");
    t->addString(script(), "title", &text);
    for (int length : {40, 4000}) {
        SCOPED_TRACE(length);
        text = std::string(static_cast<size_t>(length), 'x');
        ASSERT_TRUE(script().doString("gcLength = " + std::to_string(length) + R"(
            gcRunning, gcWrites, gcBad = true, 0, 0
            local arm
            arm = function()
              local p = newproxy(true)
              getmetatable(p).__gc = function()
                if not gcRunning then return end
                gcWrites = gcWrites + 1
                -- Lengths vary, so each write takes a new buffer.
                gcText.title = string.rep(gcWrites % 2 == 0 and "x" or "y", gcLength + gcWrites % 7 * 50)
                arm()
              end
            end
            arm()
            -- Every allocation point now runs a whole cycle, finalizers included: the
            -- push of each read below runs one that assigns the variable.
            collectgarbage("setpause", 0)
            collectgarbage("setstepmul", 1000000)
            collectgarbage()
            for i = 1, 60 do
              local s = gcText.title
              if not (s:match("^x+$") or s:match("^y+$")) then gcBad = gcBad + 1 end
            end
            gcRunning = false
            collectgarbage("setpause", 200)
            collectgarbage("setstepmul", 200))"));
        EXPECT_GT(std::stoi(eval("gcWrites")), 60);
        EXPECT_EQ(eval("gcBad"), "0");
    }
}

// The glue's handlers are reachable from scripts (getmetatable(t).__newindex, ...) and
// may be called with anything: what they rely on is checked and a misuse is a Lua error.
TEST_F(BindingTree, HandlersCalledWithWrongValuesRaiseErrors) {
    float f = 1, g = 2;
    script().addTable("misused")->addFloat(script(), "f", &f);
    script().addFloat("misusedGlobal", &g);  // gives the global environment glue too
    struct Case {
        const char* call;
        const char* error;  // part of the message; empty: the call succeeds
    };
    const Case cases[] = {
        {"getmetatable(misused).__newindex(0, 'k', 0)", "table expected"},
        {"getmetatable(misused).__newindex('text', 'k', 0)", "table expected"},
        {"getmetatable(getfenv(0)).__newindex(nil, 'k', 0)", "table expected"},
        {"getmetatable(misused).__newindex(misused, nil, 0)", "index is nil"},
        {"getmetatable(misused).__next(0)", "table expected"},
        {"getmetatable(misused).__index(0, 'k')", ""},
        {"getmetatable(misused).__index(0, 'f')", ""},
        {"getmetatable(misused).__index()", ""},
        {"getmetatable(misused).__newindex(0, 'f', 3)", ""},
        {"getmetatable(misused).__newindex(misused, 'f')", ""},  // no value: nil, refused
        {"next(0)", "table expected"},
        {"next()", "table expected"},
        {"for k in pairs(5) do end", "table expected"},
        {"cGetFunc('x')", "number expected"},
        {"cSetFunc()", "number expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(script().doString(std::string("misuseOk, misuseError = pcall(function() ") + c.call + " end)"));
        if (*c.error) {
            EXPECT_EQ(eval("misuseOk"), "false");
            EXPECT_NE(eval("misuseError").find(c.error), std::string::npos) << eval("misuseError");
        } else {
            EXPECT_EQ(eval("misuseOk"), "true") << eval("misuseError");
        }
    }
    EXPECT_EQ(f, 3.0f);  // a bound name needs no table: the handler was asked for f
    EXPECT_EQ(lastMessage().rfind("Error, tried to set variable 'f' to a bad type.", 0), 0u);
}

// A key reaches a bound variable when it is the bound name, whichever way the script made
// the text; a key of another type whose text is the same is a plain key.
TEST_F(BindingTree, KeysMatchBoundNamesByTextAndType) {
    ScriptVariable* t = script().addTable("keyed");
    float one = 1.5f;
    t->addFloat(script(), "1", &one);
    static int values[300];
    for (int i = 0; i < 300; ++i) {
        values[i] = i * 3;
        t->addInt(script(), std::string("n").append(std::to_string(i)), &values[i]);
    }
    EXPECT_EQ(eval("keyed['1']"), "1.5");
    EXPECT_EQ(eval("keyed[1]"), "nil");
    ASSERT_TRUE(script().doString("keyed[1] = 9"));
    EXPECT_EQ(one, 1.5f);
    EXPECT_EQ(eval("rawget(keyed, 1)"), "9");
    ASSERT_TRUE(script().doString("keyed[string.char(49)] = 4"));  // "1", made while running
    EXPECT_EQ(one, 4.0f);
    // Every name, each made by concatenation, reads its own variable; unbound ones read nil.
    ASSERT_TRUE(script().doString(R"(
        keyedWrong = {}
        for i = 0, 299 do
          if keyed["n" .. i] ~= i * 3 then keyedWrong[#keyedWrong + 1] = "n" .. i end
          keyed["n" .. i] = i
        end
        for _, k in ipairs({"n300", "n-1", "n", "N1", "n01"}) do
          if keyed[k] ~= nil then keyedWrong[#keyedWrong + 1] = k end
        end)"));
    EXPECT_EQ(eval("table.concat(keyedWrong, ' ')"), "");
    EXPECT_EQ(values[299], 299);
}

// One access costs one native call however many names the table binds, so a read deep in
// nested protected calls does not run out of C stack.
TEST_F(BindingTree, AccessDepthDoesNotGrowWithBoundNames) {
    ScriptVariable* t = script().addTable("manyNames");
    static float values[300];
    for (int i = 0; i < 300; ++i) {
        values[i] = static_cast<float>(i);
        t->addFloat(script(), std::string("v").append(std::to_string(i)), &values[i]);
    }
    ASSERT_TRUE(script().doString(R"(
        local function deep(n, f)
          if n == 0 then return f() end
          local ok, value = pcall(deep, n - 1, f)
          if not ok then error(value, 0) end
          return value
        end
        depthResults = {}
        local steps = {
          function() return manyNames.v0 end,         -- the first name bound
          function() return manyNames.missing end,    -- no name at all
          function() manyNames.v1 = 11 return manyNames.v1 end,
          function() manyNames.plain = 5 return rawget(manyNames, "plain") end,
        }
        for i, f in ipairs(steps) do
          local ok, value = pcall(deep, 60, f)
          depthResults[i] = tostring(ok) .. ":" .. tostring(value)
        end)"));
    EXPECT_EQ(eval("depthResults[1]"), "true:0");
    EXPECT_EQ(eval("depthResults[2]"), "true:nil");
    EXPECT_EQ(eval("depthResults[3]"), "true:11");
    EXPECT_EQ(eval("depthResults[4]"), "true:5");
    EXPECT_EQ(values[1], 11.0f);
}

// The glue answers every read and write as the chain of one handler per added variable
// would, each handing the keys it does not bind to the metatable it replaced. A model of
// that chain in Lua, over the same registry entries, runs beside a real table while
// scripts replace and extend the metatable between the additions.
TEST_F(BindingTree, GlueAnswersAsTheChainOfHandlers) {
    ASSERT_TRUE(script().doString(R"(
        function chainGlue(t, names)
          local old = getmetatable(t)
          local oldIndex, oldNewIndex
          if old ~= nil then oldIndex, oldNewIndex = old.__index, old.__newindex end
          setmetatable(t, {
            __index = function(t, k)
              if names[k] ~= nil then return cGetFunc(names[k]) end
              if type(oldIndex) == "function" then return oldIndex(t, k) end
              if oldIndex ~= nil then return oldIndex[k] end
            end,
            __newindex = function(t, k, v)
              if names[k] ~= nil then cSetFunc(names[k], v)
              elseif type(oldNewIndex) == "function" then oldNewIndex(t, k, v)
              elseif oldNewIndex ~= nil then oldNewIndex[k] = v
              else rawset(t, k, v) end
            end,
          })
        end
        model, sinks = {}, {}
        local keys = {"a", "b", "c", "d", "e", "u", "k", "inh", "ext", "zz", 1}
        local function show(t, key) return tostring(rawget(t, key)) .. "/" .. tostring(t[key]) end
        -- Reads and writes every key on both tables; the differences, or "".
        function compareChains()
          local diffs = {}
          local function check(what, r, m) if r ~= m then diffs[#diffs + 1] = what .. ": " .. r .. " vs " .. m end end
          for _, key in ipairs(keys) do check("read " .. key, show(real, key), show(model, key)) end
          for round, value in ipairs({42, "text", false}) do
            for _, key in ipairs(keys) do
              real[key] = value
              model[key] = value
              check("write " .. key, show(real, key), show(model, key))
              if sinks[real] then check("sink " .. key, show(sinks[real], key), show(sinks[model], key)) end
              if key ~= "k" then rawset(real, key, nil) rawset(model, key, nil) end
            end
          end
          return table.concat(diffs, "; ")
        end)"));
    ScriptVariable* real = script().addTable("real");
    float a = 1;
    int b = 2;
    std::string c = "c";
    bool d = true;
    double e = 5;
    unsigned u = 6;
    // After each added variable the model gets the chain link the real table got.
    auto mirror = [&] {
        std::string names = "{";
        for (const auto& child : real->children)
            if (child->type != ScriptVariable::Table && child->type != ScriptVariable::Element &&
                child->type != ScriptVariable::Function)
                names += "[" + luaQuoted(child->name) + "] = " +
                         std::to_string(static_cast<long long>(script().glueKey(child.get()))) + ", ";
        ASSERT_TRUE(script().doString("chainGlue(model, " + names + "})"));
    };
    // The same script statement on both tables, `X` standing for each.
    auto onBoth = [&](const std::string& statement) {
        ASSERT_TRUE(script().doString("for _, X in ipairs({real, model}) do " + statement + " end"));
    };
    struct Step {
        const char* label;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"script handlers", [&] {
             onBoth("setmetatable(X, {__index = function(t, k) return 'h:' .. tostring(k) end, "
                    "__newindex = function(t, k, v) rawset(t, k, 'w:' .. tostring(v)) end})");
         }},
        {"a and b bound", [&] {
             real->addFloat(script(), "a", &a);
             mirror();
             real->addInt(script(), "b", &b);
             mirror();
         }},
        {"constant k", [&] {
             real->addIntConstant(script(), "k", 7);
             ASSERT_TRUE(script().doString("model.k = 7"));
         }},
        {"metatable replaced", [&] {
             onBoth("sinks[X] = {} setmetatable(X, {__index = {inh = 'I', a = 'shadow'}, __newindex = sinks[X]})");
         }},
        {"c bound", [&] {
             real->addString(script(), "c", &c);
             mirror();
         }},
        {"metatable extended", [&] {
             onBoth("local m = getmetatable(X) local prev = m.__index "
                    "m.__index = function(t, k) if k == 'ext' then return 'E' end return prev(t, k) end");
         }},
        {"d bound, b removed, e bound", [&] {
             real->addBool(script(), "d", &d);
             mirror();
             ASSERT_TRUE(script().removeVariable(real->findChild("b")));
             real->addDouble(script(), "e", &e);
             mirror();
         }},
        {"metatable dropped, u bound", [&] {
             onBoth("sinks[X] = nil setmetatable(X, nil)");
             real->addUnsigned(script(), "u", &u);
             mirror();
         }},
        {"c removed, b bound again", [&] {
             ASSERT_TRUE(script().removeVariable(real->findChild("c")));
             real->addInt(script(), "b", &b);
             mirror();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.run();
        EXPECT_EQ(eval("compareChains()"), "");
    }
}
