#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineSettingsScope.h"
#include "core/Logger.h"
#include "core/Profiler.h"
#include "core/ReportError.h"
#include "core/ScriptMessages.h"
#include "script/Script.h"
#include "script/ScriptInternal.h"

namespace {

Script& script() { return Script::instance(); }

std::string lastMessage() {
    const auto& entries = ScriptMessages::instance().getEntries();
    return entries.empty() ? std::string() : entries.back();
}

std::string global(const char* name) {
    lua_State* L = script().luaState;
    lua_getglobal(L, "tostring");
    lua_getglobal(L, name);
    lua_call(L, 1, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compiles Lua source with the system's compiler into a precompiled chunk.
std::string compiled(const std::string& source) {
    writeFile("compile_me.lua", source);
    EXPECT_EQ(std::system("luac5.1 -o compiled.luc compile_me.lua"), 0);
    return readFile("compiled.luc");
}

std::string container(const std::string& chunk) {
    std::string junk(256, '\0');
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7);
    junk.replace(10, 4, "QZS1");
    return "QZS1" + junk + chunk;
}

bool logHas(Logger& log, const std::string& line) {
    for (const std::string& l : log.getLines())
        if (l.find(line) != std::string::npos) return true;
    return false;
}

bool scriptLogHas(const std::string& line) { return logHas(Logs::channel(LogChannel::Script), line); }

// The channel's file holds every line of the run; memory keeps only the newest, which the
// other tests of the process may have pushed a line of the start out of.
bool scriptLogFileHas(const std::string& line) {
    std::ifstream file(Logs::channel(LogChannel::Script).getPath().absolute(), std::ios::binary);
    for (std::string l; std::getline(file, l);)
        if (l.find(line) != std::string::npos) return true;
    return false;
}

// reportError writes its text to the main log (the box is not shown in tests).
bool errorReported(const std::string& text) { return logHas(Logs::instance(), "ERROR:" + text); }

}  // namespace

TEST(ScriptRuntime, DoStringReportsLoadAndRunErrors) {
    // "syncfrom" is timed after a successful text only.
    ASSERT_TRUE(script().doString("fine = 1"));
    profiler.starts["syncfrom"] = -1;
    EXPECT_FALSE(script().doString("x="));
    EXPECT_EQ(profiler.starts["syncfrom"], -1);
    ASSERT_TRUE(script().doString("fine = 2"));
    EXPECT_NE(profiler.starts["syncfrom"], -1);

    EXPECT_FALSE(script().doString("x="));
    EXPECT_EQ(lastMessage().rfind("[string \"line\"]", 0), 0u) << lastMessage();

    EXPECT_FALSE(script().doString("error({})"));
    EXPECT_EQ(lastMessage(), "script error, unknown err (NULL)");

    // Statements before the error keep their effect; the rest does not run.
    EXPECT_FALSE(script().doString("partA = 1 error('stop here') partB = 2"));
    EXPECT_NE(lastMessage().find("stop here"), std::string::npos);
    EXPECT_EQ(global("partA"), "1");
    EXPECT_EQ(global("partB"), "nil");
    EXPECT_EQ(lua_gettop(script().luaState), 0);

    EXPECT_TRUE(script().doString(std::string("cut = 1\0 cut = 2", 16)));
    EXPECT_EQ(global("cut"), "1");
}

// Every error reaches the terminal with the script line it came from: a Lua error with
// Lua's own place, one raised without a place (error(text, 0), a native function's argument
// error) with the line where it arose, an engine call's message with its caller's line (in a
// coroutine too). The script log keeps the texts as they were.
TEST(ScriptRuntime, ErrorsCarryTheScriptLine) {
    script().registerFunction("complain", [](lua_State*) {
        ScriptMessages::instance().add("complaint");
        return 0;
    });
    writeFile("placed.lua",
              "function runtimeError() local t = nil; return t.x end\n"
              "function bareError() error('bare', 0) end\n"
              "function nativeError() print() end\n"
              "function engineCall()\n"
              "  complain()\n"
              "end\n"
              "function inCoroutine()\n"
              "  local co = coroutine.create(function()\n"
              "    complain()\n"
              "  end)\n"
              "  coroutine.resume(co)\n"
              "end\n"
              "function inWrappedCoroutines()\n"
              "  coroutine.wrap(function()\n"
              "    coroutine.wrap(function() complain() end)()\n"
              "  end)()\n"
              "end\n"
              "function afterYield()\n"
              "  local co = coroutine.create(function() coroutine.yield() end)\n"
              "  coroutine.resume(co)\n"
              "  complain()\n"
              "end\n");
    ASSERT_TRUE(script().loadFile(Path("placed.lua")));
    struct Case {
        const char* call;
        bool succeeds;
        const char* logged;
        const char* placed;
    };
    const Case cases[] = {
        {"runtimeError()", false, "placed.lua:1: attempt to index local 't' (a nil value)",
         "placed.lua:1: attempt to index local 't' (a nil value)"},
        {"bareError()", false, "bare", "placed.lua:2: bare"},
        {"nativeError()", false, "bad argument #1 to 'print' (string expected, got no value)",
         "placed.lua:3: bad argument #1 to 'print' (string expected, got no value)"},
        {"engineCall()", true, "complaint", "placed.lua:5: complaint"},
        // Inside a coroutine: the line of the call, not that of the resume.
        {"inCoroutine()", true, "complaint", "placed.lua:9: complaint"},
        {"inWrappedCoroutines()", true, "complaint", "placed.lua:15: complaint"},
        {"afterYield()", true, "complaint", "placed.lua:21: complaint"},
        // The engine's own texts name no place a user could look up.
        {"complain()", true, "complaint", "complaint"},
        {"error('plain', 0)", false, "plain", "plain"},
    };
    const ScriptMessages& messages = ScriptMessages::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = messages.errorCount();
        EXPECT_EQ(script().doString(c.call), c.succeeds);
        EXPECT_EQ(messages.errorCount(), before + 1);
        const std::string& error = messages.lastError();
        // The file's place is as Lua names the loaded file, its path maybe shortened in front.
        const std::string placed = c.placed;
        EXPECT_TRUE(error.size() >= placed.size() && error.compare(error.size() - placed.size(), placed.size(), placed) == 0)
            << error;
        EXPECT_NE(lastMessage().find(c.logged), std::string::npos) << lastMessage();
        EXPECT_EQ(lastMessage().find("placed.lua:5"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(script().luaState), 0);
}

// debug.setmetatable notes the metatables it gives userdata (their finalizers' errors at the
// end are reported) and otherwise does what the library's does, its messages included.
TEST(ScriptRuntime, DebugSetmetatableKeepsItsBehaviour) {
    ASSERT_TRUE(script().doString("u = newproxy() t = {} mt = {}\n"
                                  "result = tostring(debug.setmetatable(u, mt)) .. tostring(debug.setmetatable(t, mt))\n"
                                  "  .. tostring(debug.getmetatable(u) == mt) .. tostring(getmetatable(t) == mt)\n"
                                  "  .. tostring(debug.setmetatable(u, nil)) .. tostring(debug.getmetatable(u))"));
    EXPECT_EQ(global("result"), "truetruetruetruetruenil");
    ASSERT_TRUE(script().doString("ok, message = pcall(debug.setmetatable, {}, 5)"));
    EXPECT_EQ(global("message"), "bad argument #2 to '?' (nil or table expected)");
    ASSERT_TRUE(script().doString("ok, message = pcall(function() debug.setmetatable({}, 5) end)"));
    EXPECT_NE(global("message").find("bad argument #2 to 'setmetatable' (nil or table expected)"), std::string::npos)
        << global("message");
}

// tostring(expression) run as the chunk "line" in a state with nothing but the standard
// libraries.
std::string plainLibraryResult(const std::string& expression) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string result = "(failed)";
    const std::string text = "result = tostring(" + expression + ")";
    if (luaL_loadbuffer(L, text.data(), text.size(), "line") == 0 && lua_pcall(L, 0, 0, 0) == 0) {
        lua_getglobal(L, "result");
        result = lua_tostring(L, -1);
    }
    lua_close(L);
    return result;
}

// The library functions that tell the tables' notes what a script does (rawset, getmetatable,
// setmetatable, package.seeall and the debug library's getmetatable, setmetatable, getlocal
// and setlocal) give what the library's give in a plain state, their messages included.
TEST(ScriptRuntime, GuardedLibraryFunctionsKeepTheirBehaviour) {
    struct Case {
        const char* expression;  // result = tostring(expression)
        const char* result;
    };
    const Case cases[] = {
        {"rawset({}, 'name', 1).name", "1"},
        {"(function() local t = {} return rawset(t, 'name', 1) == t end)()", "true"},
        {"rawget(rawset(setmetatable({}, {__newindex = error}), 'name', 2), 'name')", "2"},
        {"select(2, pcall(function() rawset(nil, 1, 2) end))",
         "[string \"line\"]:1: bad argument #1 to 'rawset' (table expected, got nil)"},
        {"select(2, pcall(function() rawset({}, 1) end))",
         "[string \"line\"]:1: bad argument #3 to 'rawset' (value expected)"},
        {"select(2, pcall(rawset, {}, nil, 1))", "table index is nil"},
        {"getmetatable(setmetatable({}, {__metatable = 'locked'}))", "locked"},
        {"getmetatable(1)", "nil"},
        {"getmetatable('').__index == string", "true"},
        {"select(2, pcall(function() getmetatable() end))",
         "[string \"line\"]:1: bad argument #1 to 'getmetatable' (value expected)"},
        {"select(2, pcall(function() setmetatable(setmetatable({}, {__metatable = 1}), {}) end))",
         "[string \"line\"]:1: cannot change a protected metatable"},
        {"select(2, pcall(function() setmetatable({}, 5) end))",
         "[string \"line\"]:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"select(2, pcall(function() local s = setmetatable s(1, {}) end))",
         "[string \"line\"]:1: bad argument #1 to 's' (table expected, got number)"},
        {"select(2, pcall(setmetatable, {}, 5))", "bad argument #2 to '?' (nil or table expected)"},
        {"type(debug.getmetatable(setmetatable({}, {__metatable = 'locked'})))", "table"},
        {"debug.setmetatable(newproxy(), {})", "true"},
        {"select(2, pcall(function() debug.setmetatable({}, 5) end))",
         "[string \"line\"]:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"(function() local t = {} package.seeall(t) return t.print == print end)()", "true"},
        {"select('#', package.seeall({}))", "0"},
        {"select(2, pcall(function() package.seeall(1) end))",
         "[string \"line\"]:1: bad argument #1 to 'seeall' (table expected, got number)"},
        {"(function() local x = 5 return select(2, debug.getlocal(1, 1)) end)()", "5"},
        {"(function() local x = 5 return debug.getlocal(1, 1) end)()", "x"},
        {"(function() local co = coroutine.create(function(a) coroutine.yield() end) coroutine.resume(co, 9)"
         " return select(2, debug.getlocal(co, 1, 1)) end)()",
         "9"},
        {"select(2, pcall(function() return debug.getlocal(coroutine.create(function() end), 0, 1) end))",
         "[string \"line\"]:1: bad argument #2 to 'getlocal' (level out of range)"},
        {"select(2, pcall(function() debug.getlocal(100, 1) end))",
         "[string \"line\"]:1: bad argument #1 to 'getlocal' (level out of range)"},
        {"(function() local x = 5 debug.setlocal(1, 1, 7) return x end)()", "7"},
        {"(function() local x = 5 return debug.setlocal(1, 2, 7) end)()", "nil"},
        {"select(2, pcall(function() debug.setlocal(1, 1) end))",
         "[string \"line\"]:1: bad argument #3 to 'setlocal' (value expected)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_TRUE(script().doString(std::string("result = tostring(") + c.expression + ")"));
        EXPECT_EQ(global("result"), c.result);
        EXPECT_EQ(plainLibraryResult(c.expression), c.result);
    }
}

// debug.setlocal leaves the slots of a C function's level alone (the engine's own frames hold
// what they work on there), as it does a local that does not exist: nil, nothing set. A level
// past a lost tail call, or a negative one, reaches the C base of the stack and is refused
// too. The checks of the other arguments and every Lua level are the library's.
TEST(ScriptRuntime, SetlocalLeavesTheLevelsOfCFunctionsAlone) {
    struct Case {
        const char* expression;  // result = tostring(expression)
        const char* result;
        const char* plain;  // what a plain state gives
    };
    const Case cases[] = {
        // Level 2 of the comparator is table.sort, whose second slot holds the comparator.
        {"(function() local r table.sort({3, 1, 2}, function(a, b)"
         " r = r or debug.setlocal(2, 2, function(x, y) return x < y end) or 'refused' return a < b end)"
         " return r end)()",
         "refused", "(*temporary)"},
        // In the engine the C base of the stack holds the slots of the call that runs the chunk.
        {"debug.setlocal(-1, 1, 5)", "nil", "nil"},
        {"(function() local function f() return debug.setlocal(2, 1, 5) end return f() end)()", "nil", "nil"},
        // A coroutine suspended in yield: its level 0 is yield.
        {"(function() local co = coroutine.create(function(a) coroutine.yield() end) coroutine.resume(co, 9)"
         " return debug.setlocal(co, 0, 1, 5) end)()",
         "nil", "(*temporary)"},
        {"(function() local co = coroutine.create(function(a) coroutine.yield() return a end) coroutine.resume(co, 9)"
         " debug.setlocal(co, 1, 1, 5) return select(2, coroutine.resume(co)) end)()",
         "5", "5"},
        {"select(2, pcall(function() debug.setlocal(-1, 1) end))",
         "[string \"line\"]:1: bad argument #3 to 'setlocal' (value expected)",
         "[string \"line\"]:1: bad argument #3 to 'setlocal' (value expected)"},
        {"select(2, pcall(function() debug.setlocal(-1, 'x', 1) end))",
         "[string \"line\"]:1: bad argument #2 to 'setlocal' (number expected, got string)",
         "[string \"line\"]:1: bad argument #2 to 'setlocal' (number expected, got string)"},
        {"select(2, pcall(function() debug.setlocal('x', 1, 1) end))",
         "[string \"line\"]:1: bad argument #1 to 'setlocal' (number expected, got string)",
         "[string \"line\"]:1: bad argument #1 to 'setlocal' (number expected, got string)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        ASSERT_TRUE(script().doString(std::string("result = tostring(") + c.expression + ")"));
        EXPECT_EQ(global("result"), c.result);
        EXPECT_EQ(plainLibraryResult(c.expression), c.plain);
    }
}

// A finalizer at each allocation of the engine's table building that sets every slot of every
// C level it can reach (the engine's frames among them): the building goes on with what it
// holds.
TEST(ScriptRuntime, FinalizersSettingTheSlotsOfCLevelsLeaveTheEngineWhole) {
    ASSERT_TRUE(script().doString(R"lua(
        local function poke()
          for level = -1, 40 do
            local info = debug.getinfo(level, "S")
            if level > 0 and not info then break end
            if not info or info.what == "C" or info.what == "tail" then
              for i = 1, 12 do if debug.setlocal(level, i, 12345) then pokes = pokes + 1 end end
            end
          end
        end
        local function arm()
          getmetatable(newproxy(true)).__gc = function()
            if poking then runs = (runs or 0) + 1 pcall(poke) arm() end
          end
        end
        -- A collection ends the cycle under way, so that the next starts at once.
        collectgarbage("setpause", 1)
        collectgarbage("setstepmul", 1000)
        collectgarbage()
        poking, pokes = true, 0
        for i = 1, 20 do arm() end
    )lua"));
    static float value = 0;
    // Names of their own, so that each glue's names allocate.
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        ScriptVariable* table = script().addTable("poked" + n);
        ASSERT_NE(table, nullptr);
        table->addFloat(script(), "x" + n, &value);
        table->addTable(script(), "child" + n)->addFloat(script(), "y" + n, &value);
    }
    ASSERT_TRUE(script().doString("poking = false collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) "
                                  "collectgarbage() result = poked39.child39.y39 + poked0.x0"));
    EXPECT_EQ(global("result"), "0");
    // The finalizers ran, and no slot of a C level was set.
    EXPECT_NE(global("runs"), "nil");
    EXPECT_EQ(global("pokes"), "0");
}

// The busy state leans on Lua 5.1's private frame index (lua_Debug::i_ci): the library the
// engine runs with numbers its frames as the engine reads them, and the state's close leaves
// no engine call of it behind, not even one a finalizer began there and an error ended.
TEST(ScriptRuntime, FrameIndicesReadAsTheBusyStateReadsThemAndGoWithTheState) {
    EXPECT_TRUE(frameLevelsReadAsExpected(script().luaState));
    EXPECT_EXIT(
        {
            script().doString("getmetatable(newproxy(true)).__gc = function() "
                              "coroutine.resume(coroutine.create(function() print() end)) end");
            Script::closeAtEnd();
            std::exit(Script::work.empty() && Script::mainThread == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScriptRuntime, GlobalsAfterInit) {
    for (const char* name : {"print", "dofile", "track", "trackEval", "cGetFunc", "cSetFunc", "rawnext", "next",
                             "pairs", "swrite", "serialize", "returnSerialize", "explode", "fileSerialize"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(script().doString(std::string("kind = type(") + name + ")"));
        EXPECT_EQ(global("kind"), "function");
    }
    ASSERT_TRUE(script().doString("kind = type(buffer) .. type(socket) .. type(http) .. type(ftp)"));
    EXPECT_EQ(global("kind"), "stringtabletabletable");
    ASSERT_TRUE(script().doString("kind = select('#', track(1, 2)) + select('#', trackEval())"));
    EXPECT_EQ(global("kind"), "0");
    EXPECT_TRUE(scriptLogFileHas("Script::init done"));
}

TEST(ScriptRuntime, PrintAddsItsFirstArgument) {
    ASSERT_TRUE(script().doString("print(12)"));
    EXPECT_EQ(lastMessage(), "12");
    ASSERT_TRUE(script().doString("print('first', 'second')"));
    EXPECT_EQ(lastMessage(), "first");
    for (const char* bad : {"print()", "print({})", "print(nil, 'x')", "dofile()", "dofile(true)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(script().doString(bad));
        EXPECT_NE(lastMessage().find("bad argument #1"), std::string::npos) << lastMessage();
    }
}

TEST(ScriptRuntime, LoadsSourceFilesAndReportsFailures) {
    writeFile("plain.lua", "plainLoaded = 'yes'\r\nplainLine = 2\r\n");
    EXPECT_TRUE(script().loadFile(Path("plain.lua")));
    EXPECT_EQ(global("plainLoaded"), "yes");
    EXPECT_TRUE(scriptLogHas("loading 'plain.lua'"));

    // The container extension alone does not make a container.
    writeFile("notcontainer.qzs", "notContainer = true");
    EXPECT_TRUE(script().loadFile(Path("notcontainer.qzs")));
    EXPECT_EQ(global("notContainer"), "true");

    const std::string absolute = (std::filesystem::current_path() / "plain.lua").string();
    ASSERT_TRUE(script().doString("plainLoaded = nil"));
    EXPECT_TRUE(script().loadFile(Path(absolute)));
    EXPECT_EQ(global("plainLoaded"), "yes");

    EXPECT_FALSE(script().loadFile(Path("missing.lua")));
    EXPECT_TRUE(scriptLogHas("error, script file 'missing.lua' not found"));
    EXPECT_TRUE(errorReported("error, script 'missing.lua' doesn't exist!"));

    writeFile("broken.lua", "x = = 1");
    EXPECT_FALSE(script().loadFile(Path("broken.lua")));
    EXPECT_NE(lastMessage().find("broken.lua"), std::string::npos) << lastMessage();
    EXPECT_TRUE(errorReported("script error:" + lastMessage()));

    writeFile("fails.lua", "error('runtime failure')");
    EXPECT_FALSE(script().loadFile(Path("fails.lua")));
    EXPECT_NE(lastMessage().find("runtime failure"), std::string::npos);
}

TEST(ScriptRuntime, RunsContainers) {
    writeFile("app.qzs", container("ok=1"));
    EXPECT_TRUE(script().loadFile(Path("app.qzs")));
    EXPECT_EQ(global("ok"), "1");

    writeFile("compiledapp.qzs", container(compiled("compiledOk = 'from chunk'")));
    EXPECT_TRUE(script().loadFile(Path("compiledapp.qzs")));
    EXPECT_EQ(global("compiledOk"), "from chunk");

    // The chunk is named after the file, so errors point at it.
    writeFile("err.qzs", container("error('inside container')"));
    EXPECT_FALSE(script().loadFile(Path("err.qzs")));
    EXPECT_TRUE(errorReported("script error:[string \"err.qzs\"]:1: inside container"));
    EXPECT_EQ(global("ok"), "1");

    for (const std::string& bytes : {std::string("QZS1"), std::string("QZS1") + std::string(100, 'x'),
                                     std::string("QZS1") + std::string(255, ' ')}) {
        SCOPED_TRACE(bytes.size());
        writeFile("short.qzs", bytes);
        EXPECT_FALSE(script().loadFile(Path("short.qzs")));
        EXPECT_EQ(lastMessage().rfind("READ ERROR", 0), 0u);  // repeats are counted
    }
    // Exactly the header and nothing after it is an empty chunk.
    writeFile("empty.qzs", container(""));
    EXPECT_TRUE(script().loadFile(Path("empty.qzs")));

    writeFile("badchunk.qzs", container("y = = 2"));
    ScriptMessages::instance().add("separator");
    EXPECT_FALSE(script().loadFile(Path("badchunk.qzs")));
    EXPECT_EQ(lastMessage(), "READ ERROR");
}

TEST(ScriptRuntime, RunsPrecompiledChunksAndRefusesForeignOnes) {
    std::string chunk = compiled("lucLoaded = 42");
    writeFile("prog.luc", chunk);
    EXPECT_TRUE(script().loadFile(Path("prog.luc")));
    EXPECT_EQ(global("lucLoaded"), "42");

    // A chunk made for another word size (header byte 8: size of size_t).
    ASSERT_GT(chunk.size(), 12u);
    chunk[8] = static_cast<char>(chunk[8] == 8 ? 4 : 8);
    writeFile("foreign.luc", chunk);
    EXPECT_FALSE(script().loadFile(Path("foreign.luc")));
    EXPECT_NE(lastMessage().find("precompiled chunk"), std::string::npos) << lastMessage();
}

TEST(ScriptRuntime, DofileRunsRelativeAndAbsolutePaths) {
    std::filesystem::create_directories("sub");
    writeFile("sub/inner.lua", "innerRuns = (innerRuns or 0) + 1");
    ASSERT_TRUE(script().doString("dofile('sub/inner.lua')"));
    ASSERT_TRUE(script().doString("dofile('sub\\\\inner.lua')"));
    const std::string absolute = (std::filesystem::current_path() / "sub/inner.lua").string();
    ASSERT_TRUE(script().doString("dofile('" + absolute + "')"));
    EXPECT_EQ(global("innerRuns"), "3");
    writeFile("box.qzs", container("boxRan = true"));
    ASSERT_TRUE(script().doString("dofile('box.qzs')"));
    EXPECT_EQ(global("boxRan"), "true");
    // A missing file does not fail the calling script.
    EXPECT_TRUE(script().doString("dofile('nothing.lua') afterMissing = 1"));
    EXPECT_EQ(global("afterMissing"), "1");
}

TEST(ScriptRuntime, ReloadScriptUsesTheLuaLoaderOnly) {
    const EngineSettingsScope settings;
    settings->scriptPath = "reload.lua";
    writeFile("reload.lua", "reloads = (reloads or 0) + 1");
    EXPECT_TRUE(script().reloadScript());
    EXPECT_EQ(lastMessage(), "reloading script 'reload.lua'");
    EXPECT_TRUE(script().reloadScript());
    EXPECT_EQ(global("reloads"), "2");

    settings->scriptPath = (std::filesystem::current_path() / "reload.lua").string();
    EXPECT_TRUE(script().reloadScript());
    EXPECT_EQ(global("reloads"), "3");

    settings->scriptPath = "reload.qzs";
    writeFile("reload.qzs", container("reloadedContainer = true"));
    EXPECT_FALSE(script().reloadScript());
    EXPECT_EQ(global("reloadedContainer"), "nil");

    settings->scriptPath = "gone.lua";
    EXPECT_FALSE(script().reloadScript());
    EXPECT_EQ(lastMessage(), "error, script file 'gone.lua' not found");
}

TEST(ScriptRuntime, CallFunctionByName) {
    ASSERT_TRUE(script().doString("function door(what) doorGot = what end"));
    EXPECT_TRUE(script().callFunction("door", "mouseLDown"));
    EXPECT_EQ(global("doorGot"), "mouseLDown");

    EXPECT_FALSE(script().callFunction("noSuchHandler", "create"));
    EXPECT_NE(lastMessage().find("nil value"), std::string::npos) << lastMessage();

    // The name only selects a function; it is never run as text.
    EXPECT_FALSE(script().callFunction("door('injected') --", "create"));
    EXPECT_EQ(global("doorGot"), "mouseLDown");

    ASSERT_TRUE(script().doString("function throws() error({}) end"));
    EXPECT_FALSE(script().callFunction("throws", "x"));
    EXPECT_EQ(lastMessage(), "script error, unknown err (NULL)");
    EXPECT_EQ(lua_gettop(script().luaState), 0);
}

namespace {

// Names owned by an object that a finalizer frees (as level.delete frees a mesh whose
// script function a click calls).
std::string* heldNames[3] = {};
bool freeingArmed = false;

int freeHeldNames(lua_State*) {
    if (!freeingArmed) return 0;
    for (std::string*& name : heldNames) {
        delete name;
        name = nullptr;
    }
    return 0;
}

}  // namespace

// The handler calls keep their own copies of the names they are given: the first push of a
// call runs a finalizer that frees the originals.
TEST(ScriptRuntime, HandlerCallsKeepTheirOwnNames) {
    script().registerFunction("freeHeldNames", freeHeldNames);
    ASSERT_TRUE(script().doString(R"(
        heldCalls = 0
        function heldHandler() heldCalls = heldCalls + 1 end
        heldTable = {key = {f = heldHandler}}
        heldRunning = true
        local arm
        arm = function()
          local p = newproxy(true)
          getmetatable(p).__gc = function()
            if not heldRunning then return end
            freeHeldNames()
            arm()
          end
        end
        arm()
        -- Every allocation point now runs a whole cycle, finalizers included.
        collectgarbage("setpause", 0)
        collectgarbage("setstepmul", 1000000)
        collectgarbage())"));
    const auto both = [](bool field) {
        heldNames[0] = new std::string(field ? "heldTable" : "heldHandler");
        heldNames[1] = new std::string(field ? "key" : "mouseLDown");
        heldNames[2] = new std::string("f");
        freeingArmed = true;
        const bool called = field ? script().callFieldFunction(*heldNames[0], *heldNames[1], *heldNames[2])
                                  : script().callFunction(*heldNames[0], *heldNames[1]);
        freeingArmed = false;
        return called && heldNames[0] == nullptr;
    };
    EXPECT_TRUE(both(false));
    EXPECT_TRUE(both(true));
    ASSERT_TRUE(script().doString(R"(
        heldRunning = false
        collectgarbage("setpause", 200)
        collectgarbage("setstepmul", 200))"));
    EXPECT_EQ(global("heldCalls"), "2");
    for (std::string*& name : heldNames) {
        delete name;
        name = nullptr;
    }
}

TEST(ScriptRuntime, SocketEchoOverLoopback) {
    ASSERT_TRUE(script().doString(R"(
        local server = assert(socket.bind("127.0.0.1", 0))
        local _, port = server:getsockname()
        local client = assert(socket.connect("127.0.0.1", port))
        local peer = assert(server:accept())
        client:send("hello over tcp\n")
        local line = peer:receive("*l")
        peer:send(line .. " back\n")
        echoed = client:receive("*l")
        client:close() peer:close() server:close())"))
        << lastMessage();
    EXPECT_EQ(global("echoed"), "hello over tcp back");
    ASSERT_TRUE(script().doString("urlOk = type(http.request) .. type(ftp.get)"));
    EXPECT_EQ(global("urlOk"), "functionfunction");
}
