/*
 * Runs short Lua scripts that call C++ functions and checks what those functions receive and
 * return. The `capture` function copies its arguments into a variable of this file, which the
 * tests inspect after the script has run. The later tests read the same arguments in place through
 * ScriptArgs and compare the result with those copies. All of them work on one shared script
 * state, so registered functions, globals and bound variables stay behind for the tests that
 * follow. A function must be registered before the first script that names it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScriptMessages.h"
#include "script/Script.h"
#include "script/ScriptArgs.h"

#include "ScriptEval.h"

namespace {

// One instance serves the whole process, so the tests give their globals names of their own to
// keep out of each other's way.
Script& script() { return Script::instance(); }

// What the last call of `capture` received, and the stack height it left.
std::vector<ScriptVariable> captured;
// Starts at -1, which no stack height can be, so a check for 0 cannot pass before `capture` has
// run.
int stackAfterRead = -1;

// The arguments as whole copies: values, and tables through Script::readTable (in protected
// mode, cycles cut, a metatable's __next honoured). Empties the stack.
std::vector<ScriptVariable> copyArguments(lua_State* L) {
    // Read once at the start, because the table case below pushes onto the same stack while the
    // loop runs.
    const int count = lua_gettop(L);
    std::vector<ScriptVariable> copies(static_cast<size_t>(count));
    for (int i = 1; i <= count; ++i) {
        ScriptVariable& node = copies[static_cast<size_t>(i - 1)];
        // Switches on the actual type: lua_isnumber would also accept the text '5', which has to
        // stay a text.
        switch (lua_type(L, i)) {
        case LUA_TNUMBER:
            node.type = ScriptVariable::Number;
            node.value.number = lua_tonumber(L, i);
            break;
        case LUA_TSTRING:
            node.type = ScriptVariable::String;
            // Assigned from a C string, so the copy ends at the first zero byte: 'a\0b' becomes
            // "a".
            node.stringValue = lua_tostring(L, i);
            break;
        case LUA_TBOOLEAN:
            node.type = ScriptVariable::Boolean;
            node.value.boolean = lua_toboolean(L, i) != 0;
            break;
        case LUA_TTABLE:
            node.type = ScriptVariable::Table;
            // readTable works on the table at the top of the stack, so a second reference to the
            // argument goes there. The pop takes it off again, and the indices of the remaining
            // arguments stay valid.
            lua_pushvalue(L, i);
            Script::instance().readTable(node.children, L);
            lua_pop(L, 1);
            break;
        // Nil, functions, threads and userdata land here. Each keeps its place in the result, so
        // the positions of later arguments do not shift.
        default: node.type = ScriptVariable::None; break;
        }
    }
    lua_settop(L, 0);
    return copies;
}

int capture(lua_State* L) {
    captured = copyArguments(L);
    // Measured after copyArguments has emptied the stack, so 0 also shows that the reads left
    // nothing on it.
    stackAfterRead = lua_gettop(L);
    return 0;
}

void registerCapture() {
    // The flag lets every test ask for the function without registering it a second time.
    static bool done = false;
    if (!done) script().registerFunction("capture", capture);
    done = true;
}

// Runs a script and returns what its last call of `capture` received. The old result is cleared
// first, so a script that fails before the call gives an empty vector and not the arguments of an
// earlier test.
std::vector<ScriptVariable> argsOf(const std::string& call) {
    registerCapture();
    captured.clear();
    EXPECT_TRUE(script().doString(call)) << call;
    return captured;
}

const ScriptVariable* childNamed(const ScriptVariable& table, const std::string& name) {
    return table.findChild(name);
}

// Gives the newest message, or an empty text when there is none, so that the searches in the tests
// fail cleanly instead of reading past an empty list.
std::string lastMessage() {
    const auto& entries = ScriptMessages::instance().getEntries();
    return entries.empty() ? std::string() : entries.back();
}

}  // namespace

TEST(ScriptArgs, ReadsEveryKindInOrder) {
    auto args = argsOf("capture(1, 'a', true, {x=2})");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(stackAfterRead, 0);
    EXPECT_EQ(args[0].type, ScriptVariable::Number);
    EXPECT_EQ(args[0].value.number, 1.0);
    EXPECT_EQ(args[1].type, ScriptVariable::String);
    EXPECT_EQ(args[1].stringValue, "a");
    EXPECT_EQ(args[2].type, ScriptVariable::Boolean);
    EXPECT_TRUE(args[2].value.boolean);
    ASSERT_EQ(args[3].type, ScriptVariable::Table);
    ASSERT_EQ(args[3].children.size(), 1u);
    EXPECT_EQ(args[3].children[0]->name, "x");
    EXPECT_EQ(args[3].children[0]->type, ScriptVariable::Number);
    EXPECT_EQ(args[3].children[0]->value.number, 2.0);
    // Arguments are roots of their own trees; none hangs under another node.
    for (const auto& a : args) EXPECT_EQ(a.parent, nullptr);
}

TEST(ScriptArgs, ValuesKeepTheirOwnType) {
    // The doubled backslash leaves the escape to Lua, which builds a text of three bytes with a
    // zero in the middle.
    auto args = argsOf("capture('5', 5, 'a\\0b')");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].type, ScriptVariable::String);  // a numeric text stays a text
    EXPECT_EQ(args[1].type, ScriptVariable::Number);
    EXPECT_EQ(args[2].stringValue, "a");               // up to the first zero
}

TEST(ScriptArgs, UncarriedValuesStillCount) {
    EXPECT_TRUE(argsOf("capture()").empty());
    // `uncarried` is the index of the argument whose value is lost: in capture(1, nil) it is 1,
    // and the count is still 2.
    struct Case { const char* call; size_t count; size_t uncarried; };
    for (const Case& c : {Case{"capture(nil)", 1, 0}, Case{"capture(print)", 1, 0}, Case{"capture(1, nil)", 2, 1},
                          Case{"capture(coroutine.create(function() end), 7)", 2, 0},
                          Case{"capture(io.stdout, 'x')", 2, 0}}) {
        SCOPED_TRACE(c.call);
        auto args = argsOf(c.call);
        ASSERT_EQ(args.size(), c.count);
        const ScriptVariable& odd = args[c.uncarried];
        // Checks that the node claims no type a caller could act on, while its position is kept.
        EXPECT_FALSE(odd.isNumber() || odd.isString() || odd.isBoolean() || odd.isTable());
    }
    auto args = argsOf("capture(1, nil)");
    EXPECT_EQ(args[0].type, ScriptVariable::Number);
    args = argsOf("capture(io.stdout, 'x')");
    EXPECT_EQ(args[1].stringValue, "x");
}

TEST(ScriptArgs, TableKeysAndNestedValues) {
    auto args = argsOf("capture({10, 20})");
    ASSERT_EQ(args[0].children.size(), 2u);
    std::vector<int> keys;
    for (const auto& c : args[0].children) {
        EXPECT_EQ(c->name, "");
        keys.push_back(c->numericKey);
    }
    // The order in which Lua walks a table is not fixed, so the keys are sorted before they are
    // compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{1, 2}));

    // Number keys become int by cutting the fraction: 1.5 gives 1 and -2.7 gives -2. 1e20 does not
    // fit and is held at 2147483647. The entry under the key true stays in the list but loses its
    // value.
    args = argsOf("capture({[1.5] = 'a', [-2.7] = 'b', [1e20] = 'c', [true] = 'd'})");
    std::vector<int> numeric;
    int noKey = 0;
    for (const auto& c : args[0].children) {
        // The three entries with number keys carry one-letter texts, so an empty text singles out
        // the entry whose key was a boolean.
        if (c->stringValue.empty()) {
            ++noKey;
            EXPECT_FALSE(c->isString() || c->isNumber() || c->isBoolean() || c->isTable());
        } else {
            numeric.push_back(c->numericKey);
        }
    }
    std::sort(numeric.begin(), numeric.end());
    EXPECT_EQ(numeric, (std::vector<int>{-2, 1, 2147483647}));
    EXPECT_EQ(noKey, 1);

    args = argsOf("capture({inner = {deep = {v = 'x'}}, f = print, b = false})");
    const ScriptVariable* inner = childNamed(args[0], "inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(inner->type, ScriptVariable::Table);
    const ScriptVariable* deep = childNamed(*inner, "deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(childNamed(*deep, "v")->stringValue, "x");
    // Inside a table a function is marked as Function, whereas as a direct argument it is copied
    // as None.
    EXPECT_EQ(childNamed(args[0], "f")->type, ScriptVariable::Function);
    EXPECT_EQ(childNamed(args[0], "b")->type, ScriptVariable::Boolean);
    EXPECT_FALSE(childNamed(args[0], "b")->value.boolean);
}

TEST(ScriptArgs, CyclicTablesDoNotRecurse) {
    // The table reaches itself in two ways, directly through `self` and through a second table in
    // `list`. Both have to end the descent.
    auto args = argsOf("local t = {name = 'loop'} t.self = t t.list = {t} capture(t, 3)");
    ASSERT_EQ(args.size(), 2u);
    const ScriptVariable* self = childNamed(args[0], "self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->type, ScriptVariable::Table);
    // The inner occurrence keeps its type but lists no entries, which is how a cut cycle looks to
    // a caller.
    EXPECT_TRUE(self->children.empty());
    EXPECT_EQ(childNamed(args[0], "name")->stringValue, "loop");
    EXPECT_EQ(args[1].value.number, 3.0);
    // The same table twice side by side is not a cycle: both are read.
    args = argsOf("local s = {v = 1} capture({a = s, b = s})");
    EXPECT_EQ(childNamed(args[0], "a")->children.size(), 1u);
    EXPECT_EQ(childNamed(args[0], "b")->children.size(), 1u);
    // The global table holds itself through _G and package.loaded.
    args = argsOf("capture(_G, 'after')");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_NE(childNamed(args[0], "string"), nullptr);
    EXPECT_EQ(args[1].stringValue, "after");
}

TEST(ScriptArgs, DeeplyNestedTableIsReadWithoutCrash) {
    // Builds 20000 tables, each inside the one before. How deep the copy goes is left open; the
    // check is that the read returns and the argument after the table still arrives.
    auto args = argsOf("local t = {} local top = t for i = 1, 20000 do t.n = {} t = t.n end capture(top, 1)");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1].value.number, 1.0);
}

TEST(ScriptArgs, HonoursNextOfTheMetatable) {
    // The metatable's function is called with the previous key, nil at first, and the listing ends
    // when it returns nothing. The table itself is empty, so both entries can come only from
    // __next.
    auto args = argsOf(R"(
        local t = setmetatable({}, {__next = function(t, k)
            if k == nil then return 'a', 1 end
            if k == 'a' then return 'b', 2 end
        end})
        capture(t))");
    ASSERT_EQ(args[0].children.size(), 2u);
    EXPECT_EQ(childNamed(args[0], "b")->value.number, 2.0);

    // A metatable without __next reads like a plain table.
    args = argsOf("capture(setmetatable({q = 1}, {__index = {}}))");
    ASSERT_EQ(args[0].children.size(), 1u);

    // An error inside __next keeps what was read and the other arguments.
    args = argsOf(R"(
        local t = setmetatable({}, {__next = function(t, k)
            if k == nil then return 'first', 1 end
            error('broken next')
        end})
        capture('before', t, 'after'))");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].stringValue, "before");
    ASSERT_EQ(args[1].children.size(), 1u);
    EXPECT_EQ(args[1].children[0]->name, "first");
    EXPECT_EQ(args[2].stringValue, "after");
    // The error does not make the script fail, as argsOf would report that; it turns up among the
    // script messages instead.
    EXPECT_NE(lastMessage().find("broken next"), std::string::npos);

    // A __next that drops its metatable and yields a key the table lacks: the plain step
    // cannot go on from that key, so the table ends there instead of raising past the reader.
    args = argsOf(R"(
        local t = setmetatable({1, 2}, {__next = function(t, k)
            setmetatable(t, nil)
            return 'notAKey', 3
        end})
        capture(t, 'after'))");
    ASSERT_EQ(args.size(), 2u);
    ASSERT_EQ(args[0].children.size(), 1u);
    EXPECT_EQ(args[0].children[0]->name, "notAKey");
    EXPECT_EQ(args[1].stringValue, "after");
}

TEST(ScriptArgs, BoundTableArrivesWithCurrentValues) {
    // Static: the binding outlives the test in the shared script state.
    static float speed;
    speed = 1.0f;
    ScriptVariable* t = script().addTable("argsObject");
    t->addStringConstant(script(), "name", "ship");
    t->addFloat(script(), "speed", &speed);
    registerCapture();
    // Puts the C++ function into the bound table from the script side, so that the colon call
    // below passes the table itself as the one argument.
    ASSERT_TRUE(script().doString("argsObject.take = capture"));
    // Changed after the binding was made: a copy taken at that time would show 1. 12.5 is exact in
    // a float, so it can be compared without a tolerance.
    speed = 12.5f;
    ASSERT_TRUE(script().doString("argsObject:take()"));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(childNamed(captured[0], "name")->stringValue, "ship");
    EXPECT_EQ(childNamed(captured[0], "speed")->value.number, 12.5);
    EXPECT_EQ(childNamed(captured[0], "take")->type, ScriptVariable::Function);
}

// A method's own table gives its "name" entry as the whole read would give it, for bound,
// constant, plain and foreign tables alike; the other arguments read as before.
TEST(ScriptArgs, MethodNamesAreTheNameEntryOfTheWholeRead) {
    // Static, because a lambda that serves as a plain Lua C function cannot capture; static locals
    // can be used without it.
    static std::string methodName;
    static int methodCount = 0;
    static int methodStack = 0;
    script().registerFunction("captureMethod", [](lua_State* L) {
        {
            ScriptArgs args(L);
            methodName = std::string(args.name());
            methodCount = args.count();
        }
        // Taken after the reader has gone out of scope, so anything its destruction did to the
        // stack would show here too.
        methodStack = lua_gettop(L);
        return 0;
    });
    registerCapture();
    static std::string boundName = "first";
    static float speed = 3;
    ScriptVariable* bound = script().addTable("methodBound");
    bound->addString(script(), "name", &boundName);
    bound->addFloat(script(), "speed", &speed);
    bound->addTable(script(), "pos")->addFloat(script(), "x", &speed);
    ScriptVariable* constant = script().addTable("methodConstant");
    constant->addStringConstant(script(), "name", "fixed");
    constant->addFloat(script(), "speed", &speed);
    script().addTable("methodNameless")->addFloat(script(), "speed", &speed);
    // Assigned after the binding, so a name remembered from that moment would read "first" and
    // fail the table below.
    boundName = "current";

    struct Case {
        const char* self;  // the first argument, a Lua expression
        const char* name;  // the name it gives, "" for none
    };
    for (const Case& c : {Case{"methodBound", "current"}, Case{"methodConstant", "fixed"}, Case{"methodNameless", ""},
                          Case{"{name = 'plain', other = 1}", "plain"}, Case{"{other = 1}", ""}, Case{"{name = 7}", ""},
                          // Not a binding's glue: its __index is not listed, its __next is.
                          Case{"setmetatable({a = 1}, {__index = {name = 'hidden'}})", ""},
                          Case{"setmetatable({}, {__next = function(t, k) if k == nil then return 'name', 'listed' end end})",
                               "listed"}}) {
        SCOPED_TRACE(c.self);
        // Closes both calls with the same two further arguments, so each function sees three in
        // total.
        const std::string rest = ", {k = 1}, 'text')";
        ASSERT_TRUE(script().doString("local self = " + std::string(c.self) + " captureMethod(self" + rest +
                                      " capture(self" + rest));
        EXPECT_EQ(methodCount, 3);
        // The arguments stay where they lie.
        EXPECT_EQ(methodStack, 3);
        ASSERT_EQ(captured.size(), 3u);
        const ScriptVariable* whole = childNamed(captured[0], "name");
        // A name that is missing or is not a text counts as none: {name = 7} gives a number node
        // and therefore "".
        EXPECT_EQ(whole && whole->isString() ? whole->stringValue : std::string(), c.name);
        EXPECT_EQ(methodName, c.name);
    }

    // The method form of a call on a bound table; a first argument that is no table has none.
    ASSERT_TRUE(script().doString("methodBound.take = captureMethod methodBound:take(2)"));
    EXPECT_EQ(methodName, "current");
    EXPECT_EQ(methodCount, 2);
    ASSERT_TRUE(script().doString("captureMethod('x', methodBound)"));
    EXPECT_EQ(methodName, "");
}

TEST(ScriptArgs, ResultHelpersBuildValues) {
    // Returns five values in the order they are pushed: a table, 0.5, a text, false and a list.
    script().registerFunction("makeResults", [](lua_State* L) {
        lua_settop(L, 0);
        newTable(L);
        setNumberField(L, "x", 1.5f);
        setFunctionField(L, "f", [](lua_State* L2) {
            pushInt(L2, 7);
            return 1;
        });
        // The key goes on first, then the value; setTableEntry stores the pair in the table
        // beneath them and leaves that table on top for the pushes that follow.
        lua_pushliteral(L, "sub");
        pushNumberTable(L, {{"d", 0.25f}, {"e", 2.0f}});
        setTableEntry(L);
        pushFloat(L, 0.5f);
        // The explicit length of 9 keeps the zero byte and "more" in the std::string. The expected
        // output shows that Lua gets "text" only.
        pushString(L, std::string("text\0more", 9));
        pushBoolean(L, false);
        // The last argument is the index of the first element. With 0 the two texts land at
        // list[0] and list[1], and list[2] is nil. "one\0two" is cut at the zero as well.
        pushStringList(L, {std::string("one\0two", 7), "three"}, 0);
        return 5;
    });
    // Joins the results into one text, so a wrong value, a wrong order or a missing result each
    // changes the one string compared below.
    ASSERT_TRUE(script().doString(R"(
        local t, f, s, b, list = makeResults()
        resultText = t.x .. ' ' .. t.f() .. ' ' .. t.sub.d .. ' ' .. t.sub.e .. ' ' .. f .. ' ' .. s .. ' ' ..
                     tostring(b) .. ' ' .. list[0] .. ' ' .. list[1] .. ' ' .. tostring(list[2]))"));
    lua_State* L = script().luaState;
    lua_getglobal(L, "resultText");
    EXPECT_STREQ(lua_tostring(L, -1), "1.5 7 0.25 2 0.5 text false one three nil");
    lua_settop(L, 0);
}

TEST(ScriptArgs, AddingNodesEmptiesTheStack) {
    script().registerFunction("addsNode", [](lua_State* L) {
        const int count = lua_gettop(L);
        lua_settop(L, 0);
        // Leaves a value on the stack before the nodes are added. Without it a height of 0
        // afterwards would prove nothing.
        lua_pushnumber(L, 1);
        ScriptVariable* table = Script::instance().addTable("addedFromCall");
        table->addIntConstant(Script::instance(), "n", count);
        // Must be read before the result is pushed, which would itself raise the height to 1.
        int height = lua_gettop(L);
        pushInt(L, height);
        return 1;
    });
    // Two arguments make count 2, the value looked up in the new table further down.
    ASSERT_TRUE(script().doString("height = addsNode(1, 2)"));
    lua_State* L = script().luaState;
    lua_getglobal(L, "height");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_getglobal(L, "addedFromCall");
    // The table was pushed last, so -1 refers to it and not to the height beneath it.
    lua_getfield(L, -1, "n");
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_settop(L, 0);
}

// A finalizer that raises in the middle of a read (at the allocation of the step to the
// next entry) interrupts that read only: the error is reported, and the same table reads
// in full afterwards, since the set of tables being read is restored.
TEST(ScriptArgs, FinalizerRaisingDuringATableReadLeavesNothingBehind) {
    registerCapture();
    ASSERT_TRUE(script().doString(raisingGarbage));
    ASSERT_TRUE(script().doString("readTwice = setmetatable({a = 1, b = 2}, {})"));
    // Arms the finalizer, makes the garbage it belongs to and reads the table straight away, so
    // that the collection falls into the read. The pcall keeps an error that gets out from ending
    // the script before `armed` is cleared.
    ASSERT_TRUE(script().doString("arm() pcall(function() garbage() capture(readTwice) end) armed = false"));
    // An earlier test's same message makes this one a repeat ("... [X2]").
    EXPECT_EQ(lastMessage().rfind("finalizer raised", 0), 0u) << lastMessage();
    ASSERT_EQ(captured.size(), 1u);
    // At least one entry is missing, which shows that the finalizer really raised during the read
    // and not before or after it.
    EXPECT_LT(captured[0].children.size(), 2u);
    // Reads the same table with the finalizer disarmed. Had it stayed in the set of tables being
    // read, it would be taken for a cycle and come back without entries.
    ASSERT_TRUE(script().doString("capture(readTwice)"));
    relaxCollector();
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].children.size(), 2u);
    EXPECT_NE(childNamed(captured[0], "a"), nullptr);
    EXPECT_NE(childNamed(captured[0], "b"), nullptr);
    EXPECT_EQ(stackAfterRead, 0);
}

TEST(ScriptArgs, TextPushesMetByARaisingFinalizerPushNothing) {
    // Texts longer than a string keeps inside itself: a copy lost to the raise would leak.
    // No argument read: the push is the first allocation of each call.
    script().registerFunction("pushedText", [](lua_State* L) {
        // The push tells whether it put a value on the stack, and the function returns that many
        // results. Returning 1 after a failed push would hand Lua a value that is not there.
        return pushString(L, std::string(100, 't')) ? 1 : 0;
    });
    script().registerFunction("pushedList", [](lua_State* L) {
        return pushStringList(L, {std::string(100, 'a'), std::string(100, 'b')}, 1) ? 1 : 0;
    });
    ASSERT_TRUE(script().doString(raisingGarbage));
    for (const char* call : {"pushedText", "pushedList"}) {
        SCOPED_TRACE(call);
        // select('#', ...) counts the results of the call, which tells no result apart from a nil.
        ASSERT_TRUE(script().doString(std::string("arm() ok = pcall(function() garbage() count = select('#', ") +
                                      call + "()) end) armed = false"));
        EXPECT_EQ(evalScript("raised"), "1");
        EXPECT_EQ(lastMessage().rfind("finalizer raised", 0), 0u) << lastMessage();
        // The raise was caught inside the push; had it passed through the C++ function, the pcall
        // would have returned false.
        EXPECT_EQ(evalScript("ok"), "true");
        EXPECT_EQ(evalScript("count"), "0");
        EXPECT_EQ(lua_gettop(script().luaState), 0);
        // The count goes on from one call to the next, so it is reset for the second function to
        // show 1 again.
        ASSERT_TRUE(script().doString("raised = 0"));
    }
    relaxCollector();
    // With the collector back to normal the same functions deliver their texts, so the empty
    // results above came from the finalizer alone.
    EXPECT_EQ(evalScript("#pushedText()"), "100");
    EXPECT_EQ(evalScript("pushedList()[2]:sub(1, 1)"), "b");
}

// The reader of arguments where they lie (ScriptArgs) against the whole copy above: the same
// values, types and entries for every kind of argument, bound tables included.
namespace {

// Maps the reader's types onto those of the copy, so both sides can be described by the same code.
// Whatever has no counterpart becomes None, as in copyArguments.
ScriptVariable::Type typeOf(const ScriptValue& value) {
    switch (value.type()) {
    case ScriptValue::Type::Number: return ScriptVariable::Number;
    case ScriptValue::Type::String: return ScriptVariable::String;
    case ScriptValue::Type::Boolean: return ScriptVariable::Boolean;
    case ScriptValue::Type::Table: return ScriptVariable::Table;
    case ScriptValue::Type::Function: return ScriptVariable::Function;
    default: return ScriptVariable::None;
    }
}

// What the stack reader gives, as the copy's nodes (nested tables to a few levels).
void materialize(const ScriptValue& value, ScriptVariable& into, int depth) {
    into.type = typeOf(value);
    // Asked of every kind of value, not only numbers; describe prints it for number nodes alone,
    // so the rest has no effect on the comparison.
    into.value.number = value.number();
    if (value.isBoolean()) into.value.boolean = value.boolean();
    into.stringValue = std::string(value.text());
    // The argument is depth 0, so tables at depth 5 keep their type but list no entries. describe
    // stops at the same depth; changing one limit without the other would make deep tables differ.
    if (!value.isTable() || depth > 4) return;
    value.forEach([&](const ScriptEntry& entry) {
        ScriptVariable* child = appendNewNode(into.children);
        child->name = std::string(entry.name);
        child->numericKey = entry.numericKey;
        materialize(entry.value, *child, depth + 1);
        return true;
    });
}

// Turns a node into a text that is equal for equal trees: type, value, then the entries with name,
// number key and their own description. The number 2 ends in ":2.000000".
std::string describe(const ScriptVariable& node, int depth) {
    std::string text = std::to_string(node.type) + ":";
    if (node.isNumber()) text += std::to_string(node.value.number);
    if (node.isString()) text += node.stringValue;
    if (node.isBoolean()) text += node.value.boolean ? "true" : "false";
    if (!node.isTable() || depth > 4) return text;
    std::vector<std::string> entries;
    for (const auto& child : node.children)
        entries.push_back(child->name + "#" + std::to_string(child->numericKey) + "=" + describe(*child, depth + 1));
    // Sorted because the two readers may list the entries in different orders, which is no
    // difference in content.
    std::sort(entries.begin(), entries.end());
    text += "{";
    for (const std::string& entry : entries) text += entry + ",";
    return text + "}";
}

std::vector<std::string> stackRead;
std::vector<std::string> copyRead;
size_t luaBytesDuringRead = 0;

// Lua reports its memory as whole kilobytes and a remainder: 3 and 100 make 3 * 1024 + 100 = 3172
// bytes.
size_t luaBytes(lua_State* L) { return size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB, 0)); }

// Reads the arguments in place first and copies them second. The order matters, since
// copyArguments empties the stack and would leave ScriptArgs nothing to read.
int captureBoth(lua_State* L) {
    stackRead.clear();
    copyRead.clear();
    {
        // The span measured covers building the reader and reading every argument. The nodes and
        // texts made here live on the C++ heap and do not count.
        const size_t before = luaBytes(L);
        ScriptArgs args(L);
        for (int i = 1; i <= args.count(); ++i) {
            ScriptVariable node;
            materialize(args[i], node, 0);
            stackRead.push_back(describe(node, 0));
        }
        // The difference is unsigned: if Lua's memory shrank in between, it would wrap to a huge
        // number and fail the check for 0 as well.
        luaBytesDuringRead = luaBytes(L) - before;
    }
    for (const ScriptVariable& node : copyArguments(L)) copyRead.push_back(describe(node, 0));
    return 0;
}

}  // namespace

TEST(ScriptArgs, TheStackReaderListsWhatTheCopyListed) {
    static float speed = 3;
    static std::string boundName = "current";
    script().registerFunction("captureBoth", captureBoth);
    ScriptVariable* bound = script().addTable("readerBound");
    bound->addString(script(), "name", &boundName);
    bound->addFloat(script(), "speed", &speed);
    bound->addTable(script(), "pos")->addFloat(script(), "x", &speed);
    ScriptVariable* constant = script().addTable("readerConstant");
    constant->addStringConstant(script(), "name", "fixed");
    constant->addFloat(script(), "speed", &speed);
    // Warm: the reader's keys are interned at their first use.
    ASSERT_TRUE(script().doString("captureBoth(readerBound, {x = 1}, setmetatable({}, {}))"));
    for (const char* call : {
             "captureBoth()", "captureBoth(1, 'a', true, false, {x = 2})", "captureBoth('5', 5, 'a\\0b')",
             "captureBoth(nil, print, coroutine.create(function() end), io.stdout, 7)",
             "captureBoth({10, 20})", "captureBoth({[1.5] = 'a', [-2.7] = 'b', [1e20] = 'c', [true] = 'd'})",
             "captureBoth({inner = {deep = {v = 'x'}}, f = print, b = false, ['a\\0b'] = 1})",
             "captureBoth(readerBound, readerBound.pos, readerConstant)",
             "readerBound.take = captureBoth readerBound:take(2)",
             "captureBoth(setmetatable({q = 1}, {__index = {name = 'hidden'}}))",
             "captureBoth(setmetatable({}, {__next = function(t, k) if k == nil then return 'name', 'listed' end end}))",
             "captureBoth({pos = readerBound.pos, name = 'plain'})"}) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(script().doString(call));
        EXPECT_EQ(stackRead, copyRead);
        // Such a table runs a Lua function to list its entries, and that may allocate, so the
        // memory check leaves it out. The contents are compared all the same.
        const bool listsItself = std::string(call).find("__next") != std::string::npos;
        if (!listsItself) { EXPECT_EQ(luaBytesDuringRead, 0u); }  // nothing allocated, so no collection step
    }
}

// A method finds its table's name through the glue without a Lua call; a table whose bound
// name is gone gives a name entry that is no text, as the glue's listing gives it.
TEST(ScriptArgs, MethodNamesComeThroughTheGlue) {
    static std::string boundName = "first";
    static std::string methodName;
    script().registerFunction("nameOfSelf", [](lua_State* L) {
        ScriptArgs args(L);
        methodName = std::string(args.name());
        return 0;
    });
    ScriptVariable* bound = script().addTable("readerNamed");
    bound->addString(script(), "name", &boundName);
    // `kept` is a second reference, through which the table and its method can still be reached
    // once the global is removed.
    ASSERT_TRUE(script().doString("readerNamed.f = nameOfSelf kept = readerNamed"));
    boundName = "second";
    ASSERT_TRUE(script().doString("readerNamed:f()"));
    EXPECT_EQ(methodName, "second");
    for (const auto& [call, expected] : std::vector<std::pair<std::string, std::string>>{
             {"nameOfSelf({name = 'plain'})", "plain"}, {"nameOfSelf({name = 7})", ""}, {"nameOfSelf('text')", ""},
             {"nameOfSelf()", ""}, {"nameOfSelf(setmetatable({}, {__index = {name = 'hidden'}}))", ""}}) {
        SCOPED_TRACE(call);
        // Tells a call that found no name, which stores "", from one that never ran.
        methodName = "unset";
        ASSERT_TRUE(script().doString(call));
        EXPECT_EQ(methodName, expected);
    }
    // Ends the binding while the script still holds the table. The function `f` was assigned by
    // the script, so kept:f() can still be called and must find no name.
    script().removeGlobal(bound);
    methodName = "unset";
    ASSERT_TRUE(script().doString("kept:f()"));
    EXPECT_EQ(methodName, "");
}
