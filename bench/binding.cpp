// Cost of script access to bound engine variables against a call of a registered C
// function that returns a number; of a read of a key the engine table does not hold
// against a read of one of its bound variables; and of a pairs listing of a plain table
// against the standard next.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "core/EngineSettings.h"
#include "script/EngineTable.h"
#include "script/Script.h"

namespace {

float engineValue = 1.0f;

int returnNumber(lua_State* L) {
    lua_pushnumber(L, engineValue);
    return 1;
}

// The least an __index handler can cost: the interpreter's own share of a bound read.
int indexReturningNumber(lua_State* L) {
    lua_pushnumber(L, engineValue);
    return 1;
}

// The same for a bound write: a __newindex handler that stores nothing.
int newIndexDoingNothing(lua_State*) { return 0; }

// Many short rounds, interleaved, the best of each case counting: a round that another
// process interrupted does not count, and no case is favoured by the load of the moment.
constexpr int iterations = 100000;
constexpr int rounds = 200;
constexpr int tableSize = 1000;
constexpr int listings = 100;

struct Case {
    const char* label;
    std::string text;
    double operations;  // per run of the text
    double best = 1e30;
};

std::string loop(const std::string& setup, const std::string& body) {
    return "local " + setup + " for i = 1, " + std::to_string(iterations) + " do " + body + " end";
}

std::string listing(const std::string& iterator) {
    return "local t, n = listed, 0 for r = 1, " + std::to_string(listings) + " do for k, v in " + iterator +
           " do n = n + 1 end end";
}

}  // namespace

int main() {
    // The script runtime writes its log files below the working folder.
    const ScratchFolder folder("binding");
    engineSettings = new EngineSettings();
    Script& script = Script::instance();
    registerEngineTable();
    ScriptVariable* table = script.addTable("bench");
    table->addFloat(script, "f", &engineValue);
    script.registerFunction("getNumber", returnNumber);
    lua_State* L = script.luaState;
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, indexReturningNumber);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, newIndexDoingNothing);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bare");
    script.doString("listed = {} for i = 1, " + std::to_string(tableSize) + " do listed['key' .. i] = i end");

    const double loops = iterations, steps = double(listings) * (tableSize + 1);
    std::vector<Case> cases = {
        {"empty loop", loop("s = 0", ""), loops},
        {"C function call", loop("g, s = getNumber, 0", "s = g()"), loops},
        {"bound float read", loop("t, s = bench, 0", "s = t.f"), loops},
        {"bound float write", loop("t = bench", "t.f = i"), loops},
        {"engine bound key read", loop("t, s = engine, 0", "s = t.limitFps"), loops},
        {"engine missing key read", loop("t, s = engine, 0", "s = t.noSuchKey"), loops},
        {"read through a bare __index", loop("t, s = bare, 0", "s = t.f"), loops},
        {"write through a bare __newindex", loop("t = bare", "t.f = i"), loops},
        {"pairs listing", listing("pairs(t)"), steps},
        {"standard next listing", listing("rawnext, t"), steps},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        if (luaL_loadstring(L, cases[i].text.c_str()) != 0) {
            std::fprintf(stderr, "benchmark text failed: %s\n", lua_tostring(L, -1));
            return 1;
        }
    }
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            lua_pushvalue(L, static_cast<int>(i) + 1);
            auto start = std::chrono::steady_clock::now();
            if (lua_pcall(L, 0, 0, 0) != 0) {
                std::fprintf(stderr, "%s: %s\n", cases[i].label, lua_tostring(L, -1));
                return 1;
            }
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds < cases[i].best) cases[i].best = seconds;
        }
    }
    // Nanoseconds per operation; the loop cases lose the cost of the empty loop.
    auto ns = [&](size_t i) {
        double net = cases[i].best - (cases[i].operations == loops ? cases[0].best : 0);
        return (net > 0 ? net : 0) * 1e9 / cases[i].operations;
    };
    std::printf("binding benchmark: best of %d rounds\n", rounds);
    for (size_t i = 1; i < cases.size(); ++i) std::printf("%-32s %8.2f ns/op\n", cases[i].label, ns(i));

    const double call = ns(1), read = ns(2), write = ns(3), bound = ns(4), missing = ns(5);
    const double pairs = ns(8), next = ns(9);
    const std::string callReference = "C call " + bench::number(call, 2, "ns/op");
    bench::printResult("bound float read", bench::number(read, 2, "ns/op"), callReference, read / call,
                       bench::atMost(read / call, 2));
    bench::printResult("bound float write", bench::number(write, 2, "ns/op"), callReference, write / call,
                       bench::atMost(write / call, 2));
    bench::printResult("missing key of engine", bench::number(missing, 2, "ns/op"),
                       "bound key of engine " + bench::number(bound, 2, "ns/op"), missing / bound,
                       bench::atMost(missing / bound, 2));
    bench::printResult("pairs step on a plain table", bench::number(pairs, 2, "ns/step"),
                       "standard next " + bench::number(next, 2, "ns/step"), pairs / next,
                       bench::atMost(pairs / next, 1.3));
    return 0;
}
