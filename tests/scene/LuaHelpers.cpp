/*
 * Runs the Lua helper functions inside the one shared script instance and compares what they give
 * as text. Most checks hand an expression to eval, which stores its tostring in a Lua global and
 * reads it back; pieces does the same for values that may be tables. What a helper writes to the
 * message list is found by taking the entry count before the call and asking for the entries after
 * it. The Lua state outlives each test, so globals such as buffer stay set until some test clears
 * them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/ScriptMessages.h"
#include "script/LuaHelpers.h"
#include "script/Script.h"

#include "HeapPeak.h"

namespace {

Script& script() { return Script::instance(); }

// The expression becomes the argument of tostring, so numbers, booleans and nil all come back as
// text. A chunk that fails gives "<error>", which tests also use to expect an error. An expression
// that yields no value at all fails too, because tostring demands an argument.
std::string eval(const std::string& expression) {
    if (!script().doString("evalResult = tostring(" + expression + ")")) return "<error>";
    lua_State* L = script().luaState;
    lua_getglobal(L, "evalResult");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    // The std::string was filled before the pop: once off the stack, the Lua string may be
    // collected.
    return text;
}

// A table of strings (or a plain value) as "[a|b|c]" or its tostring.
std::string pieces(const std::string& expression) {
    // The type prefix keeps a plain string apart from a table of one piece: "string:abc" against
    // "[abc]". Passing the value as a parameter also turns an empty result into nil, shown as
    // "nil:nil".
    return eval("(function(v) if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end "
                "return '[' .. table.concat(v, '|') .. ']' end)(" + expression + ")");
}

// By position among all entries: in one process with other tests, the oldest have left the list.
std::vector<std::string> messagesAfter(size_t before) { return ScriptMessages::instance().getEntries().since(before); }

}  // namespace

TEST(LuaHelpers, Rounding) {
    struct Case { const char* call; const char* expected; };
    // Halves go up, towards positive infinity, so 2.5 gives 3 but -2.5 gives -2. Negative places
    // round to the left of the decimal point: 1234 with -2 gives 1200. The result for -0.4 must
    // print without a minus sign.
    for (const Case& c : {Case{"math.round(2.5)", "3"}, Case{"math.round(-2.5)", "-2"},
                          Case{"math.round(1.2345, 2)", "1.23"}, Case{"math.round(-0.4)", "0"},
                          Case{"math.round(1234, -2)", "1200"}}) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(eval(c.call), c.expected);
    }
    // Compared inside Lua, because tostring prints fewer digits than the constant has.
    EXPECT_EQ(eval("math.e == 2.718281828459045"), "true");
    // Rounding to six places removes the last-bit error of the trigonometry before the text
    // comparison.
    EXPECT_EQ(eval("math.round(math.sinDegrees(30), 6)"), "0.5");
    EXPECT_EQ(eval("math.round(math.cosDegrees(60), 6)"), "0.5");
    EXPECT_EQ(eval("math.round(math.tanDegrees(45), 6)"), "1");
}

TEST(LuaHelpers, VectorHelpers) {
    // A missing z prints as nil, so "2,4,nil" proves that a flat vector stays flat. A missing x or
    // y would make the concatenation fail and give "<error>".
    auto vec = [](const std::string& e) {
        return eval("(function(v) if v == nil then return 'none' end return v.x .. ',' .. v.y .. ',' .. tostring(v.z) end)(" +
                    e + ")");
    };
    EXPECT_EQ(vec("math.multiply(2, {x=1, y=2})"), "2,4,nil");
    EXPECT_EQ(vec("math.multiply({x=1, y=2}, 2)"), "2,4,nil");
    EXPECT_EQ(vec("math.multiply(3, {x=1, y=2, z=3})"), "3,6,9");
    const size_t before = ScriptMessages::instance().getEntries().count();
    // Vector times vector has no meaning here: the call returns nothing and leaves one message,
    // while the script itself goes on.
    EXPECT_EQ(vec("math.multiply({x=1, y=1}, {x=1, y=1})"), "none");
    EXPECT_EQ(messagesAfter(before), std::vector<std::string>{"multiply error"});
    EXPECT_EQ(vec("math.subtract({x=5, y=5, z=5}, {x=1, y=2, z=3})"), "4,3,2");
    EXPECT_EQ(vec("math.subtract({x=5, y=5}, {x=1, y=2})"), "4,3,nil");
    EXPECT_EQ(vec("math.add({x=1, y=2, z=3}, {x=1, y=1, z=1})"), "2,3,4");
    EXPECT_EQ(vec("math.cross({x=1, y=0, z=0}, {x=0, y=1, z=0})"), "0,0,1");
    EXPECT_EQ(eval("math.dot({x=1, y=2, z=3}, {x=4, y=5, z=6})"), "32");
    EXPECT_EQ(eval("math.square(-3)"), "9");
    // Negating zero gives the floating-point negative zero, and its sign shows in the text.
    EXPECT_EQ(vec("math.invert({x=1, y=-2, z=0})"), "-1,2,-0");
    // The length is 5, so 3 and 4 become 0.6 and 0.8.
    EXPECT_EQ(vec("math.normalize({x=3, y=0, z=4})"), "0.6,0,0.8");
    EXPECT_EQ(vec("math.normalize({x=0, y=2})"), "0,1,nil");
    EXPECT_EQ(eval("math.magnitude({x=3, y=4})"), "5");
    EXPECT_EQ(eval("math.magnitude({x=2, y=3, z=6})"), "7");
    // The extra parentheses force exactly one value. If the function returns nothing they supply
    // nil, where a bare call would leave tostring without an argument and give "<error>".
    EXPECT_EQ(eval("(math.magnitude({}))"), "nil");
    // Missing components are ordinary Lua errors of the caller.
    EXPECT_EQ(eval("math.add({x=1}, {x=1})"), "<error>");
}

TEST(LuaHelpers, Explode) {
    struct Case { const char* call; const char* expected; };
    // A single remaining piece comes back as a plain string, not as a table. An empty piece at the
    // start is dropped, so ',abc' gives abc, but one in the middle or at the end is kept.
    // Separators are matched literally: '.' and '%' have no pattern meaning. Empty text gives nil,
    // and an empty separator leaves the text whole.
    for (const Case& c : {Case{"explode(',', 'a,b,c')", "[a|b|c]"}, Case{"explode(',', 'a,,b')", "[a||b]"},
                          Case{"explode(',', 'abc')", "string:abc"}, Case{"explode(',', ',abc')", "string:abc"},
                          Case{"explode(',', ',a,b')", "[a|b]"}, Case{"explode(',', 'a,')", "[a|]"},
                          Case{"explode(',', '')", "nil:nil"}, Case{"explode('', 'a,b')", "string:a,b"},
                          Case{"explode('::', 'x::y::z')", "[x|y|z]"}, Case{"explode('.', 'a.b')", "[a|b]"},
                          Case{"explode('%', '1%2')", "[1|2]"}}) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(pieces(c.call), c.expected);
    }
}

TEST(LuaHelpers, SerializeWritesLinesToMessages) {
    size_t before = ScriptMessages::instance().getEntries().count();
    ASSERT_TRUE(script().doString("serialize({1})"));
    // Each line becomes a message of its own, indented by five spaces per level. Lines with
    // numbers end at the value, while the string and boolean lines below carry a trailing space.
    EXPECT_EQ(messagesAfter(before), (std::vector<std::string>{"{", "     1 = 1", "}"}));

    before = ScriptMessages::instance().getEntries().count();
    ASSERT_TRUE(script().doString("serialize({s = 'q\"', t = {true}})"));
    std::vector<std::string> lines = messagesAfter(before);
    // Two braces, one line for s and three for t. It must hold before the lines are indexed.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "{");
    EXPECT_EQ(lines.back(), "}");
    // One of the two orders of the entries.
    bool stringFirst = lines[1].find("s = ") != std::string::npos;
    EXPECT_EQ(lines[stringFirst ? 1 : 4], "     s = \"q\\\"\" ");
    EXPECT_EQ(lines[stringFirst ? 2 : 1], "     t = {");
    EXPECT_EQ(lines[stringFirst ? 3 : 2], "          1 = true ");
    EXPECT_EQ(lines[stringFirst ? 4 : 3], "     }");

    // Text without a newline waits in buffer for the next line.
    before = ScriptMessages::instance().getEntries().count();
    ASSERT_TRUE(script().doString("serialize(coroutine.create(function() end))"));
    EXPECT_TRUE(messagesAfter(before).empty());
    EXPECT_EQ(eval("buffer"), "cannot serialize a thread");
    // The newline completes the waiting text, which goes out as one message and leaves buffer
    // empty.
    ASSERT_TRUE(script().doString("swrite(' end\\n')"));
    EXPECT_EQ(messagesAfter(before), std::vector<std::string>{"cannot serialize a thread end"});
    EXPECT_EQ(eval("buffer"), "");
}

TEST(LuaHelpers, ReturnSerialize) {
    // Unlike serialize, keys are written in brackets and each entry ends in a comma, which Lua
    // accepts after the last one too.
    EXPECT_EQ(eval("returnSerialize({a=1})"), "{\n     [\"a\"] = 1,\n}");
    EXPECT_EQ(eval("returnSerialize({[2]='x'})"), "{\n     [2] = \"x\",\n}");
    EXPECT_EQ(eval("returnSerialize({{}})"), "{\n     [1] = {\n     },\n}");
    struct Case { const char* call; const char* expected; };
    // A newline inside a string is written as a backslash followed by a real newline, which Lua
    // reads back as one newline. A function gives only its type name, and a thread gives empty
    // text.
    for (const Case& c : {Case{"returnSerialize(nil)", "nil"}, Case{"returnSerialize(1.5)", "1.5"},
                          Case{"returnSerialize('a\\nb')", "\"a\\\nb\""}, Case{"returnSerialize(false)", "false"},
                          Case{"returnSerialize(print)", "function"},
                          Case{"returnSerialize(coroutine.create(function() end))", ""}}) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(eval(c.call), c.expected);
    }
    // The text reads back as the same data.
    EXPECT_EQ(eval("loadstring('return ' .. returnSerialize({a = {b = 'c'}, [3] = true}))().a.b"), "c");
}

TEST(LuaHelpers, FileSerialize) {
    ASSERT_TRUE(script().doString("fileSerialize({v = 2}, 'saved.lua', 'savedTable')"));
    std::ifstream in("saved.lua", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The name and equals sign make the file a Lua chunk, so running it sets the global
    // savedTable. The same text stays in fileSerializeBuffer.
    EXPECT_EQ(text, "savedTable={\n     [\"v\"] = 2,\n}");
    EXPECT_EQ(eval("fileSerializeBuffer"), text);
    ASSERT_TRUE(script().doString("dofile('saved.lua')"));
    EXPECT_EQ(eval("savedTable.v"), "2");
}

// The text is built in one pass: what a large table allocates grows with its text, where
// joining the text piece by piece copied it once per entry.
TEST(LuaHelpers, SerializingALargeTableAllocatesInProportionToItsText) {
    if (!heappeak::available()) GTEST_SKIP() << "needs the sanitizer allocator's hooks";
    EXPECT_EQ(eval("returnSerialize({a = {b = {c = 1}}})"),
              "{\n     [\"a\"] = {\n          [\"b\"] = {\n               [\"c\"] = 1,\n          },\n     },\n}");
    // Each entry is a small table that takes at least 67 characters once indented, so the text is
    // well above the 8000 * 40 checked below.
    ASSERT_TRUE(script().doString("large = {} for i = 1, 8000 do large[i] = {i, 'entry ' .. i} end"));
    for (const char* call : {"largeText = returnSerialize(large)", "fileSerialize(large, 'large.lua', 'copy')"}) {
        const heappeak::Usage usage = heappeak::measure([&] { ASSERT_TRUE(script().doString(call)); });
        // On the second pass largeText is still set, so both limits use its length; the file's
        // text is just five characters longer, for "copy=".
        const int64_t length = std::stoll(eval("#(largeText or fileSerializeBuffer)"));
        EXPECT_GT(length, 8000 * 40) << call;
        // Joining entry by entry would copy on average half the text 8000 times, about 4000 times
        // its length, far beyond the factor of 40.
        EXPECT_LT(usage.total, 40 * length) << call;
    }
    ASSERT_TRUE(script().doString("dofile('large.lua')"));
    EXPECT_EQ(eval("#copy .. ' ' .. copy[8000][2]"), "8000 entry 8000");
    EXPECT_EQ(eval("fileSerializeBuffer == 'copy=' .. largeText"), "true");
    // The state is shared, so the large values are released for the tests that follow.
    ASSERT_TRUE(script().doString("large, largeText, copy, fileSerializeBuffer = nil"));
}

TEST(LuaHelpers, PairsFollowsNextOfTheMetatable) {
    // The first step passes a nil key and gets 'only'; the second passes 'only', gets nothing and
    // ends the loop, so hidden is not visited. Tables without __next are walked as usual: 1 + 2 +
    // 3 + 4 = 10.
    ASSERT_TRUE(script().doString(R"(
        local mt = {__next = function(t, k)
            if k == nil then return 'only', 'me' end
        end}
        local t = setmetatable({hidden = 1}, mt)
        visited = ''
        for k, v in pairs(t) do visited = visited .. k .. '=' .. v .. ';' end
        plain = 0
        for k, v in pairs({1, 2, 3, x = 4}) do plain = plain + v end
        viaNext = next({z = 1}))"));
    EXPECT_EQ(eval("visited"), "only=me;");
    EXPECT_EQ(eval("plain"), "10");
    EXPECT_EQ(eval("viaNext"), "z");
    EXPECT_EQ(eval("rawnext({y = 1})"), "y");
}

TEST(LuaHelpers, QuotedNamesMatchTheScriptFormat) {
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // Twelve bytes also take in the terminating zero, so a zero at the very end is tested too.
    const std::string tricky("a\"b\\c\nd\re\0f", 12);
    lua_State* L = script().luaState;
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "format");
    lua_pushstring(L, "%q");
    lua_pushlstring(L, tricky.data(), tricky.size());
    lua_call(L, 2, 1);
    size_t length = 0;
    const char* expected = lua_tolstring(L, -1, &length);
    EXPECT_EQ(luaQuoted(tricky), std::string(expected, length));
    // The expected pointer refers to a string on the Lua stack, so the stack is cleared only after
    // the comparison.
    lua_settop(L, 0);
}

TEST(LuaHelpers, SerializersStopAtTablesThatHoldThemselves) {
    for (const char* call : {"returnSerialize(t)", "serialize(t)", "fileSerialize(t, 'cycle.lua', 'c')"}) {
        SCOPED_TRACE(call);
        // The table is reached again through t.x.back, so writing it out could not end. The script
        // has to fail instead, with the reason in its newest message.
        EXPECT_FALSE(script().doString(std::string("local t = {x = {}} t.x.back = t ") + call));
        const auto& entries = ScriptMessages::instance().getEntries();
        EXPECT_NE(entries.back().find("cannot serialize a table that holds itself"), std::string::npos)
            << entries.back();
        // A serialize that stops midway may leave text in buffer, which would otherwise be put
        // before the next message.
        ASSERT_TRUE(script().doString("buffer = ''"));
    }
    // One table reached twice without a cycle is written twice.
    EXPECT_EQ(eval("select(2, string.gsub(returnSerialize((function() local s = {1} return {a = s, b = s} end)()), "
                   "'%[1%]', ''))"),
              "2");
}
