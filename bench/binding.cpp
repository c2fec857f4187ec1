// Cost of script access to a bound engine float, against a plain Lua table field and
// against a call of a registered C function that returns a number.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "script/Script.h"

namespace {

float engineValue = 1.0f;

int returnNumber(lua_State* L) {
    lua_pushnumber(L, engineValue);
    return 1;
}

constexpr int iterations = 1000000;
constexpr int rounds = 25;

struct Case {
    const char* label;
    std::string text;
    double best = 1e30;
};

std::string loop(const std::string& setup, const std::string& body) {
    return "do " + setup + " for i = 1, " + std::to_string(iterations) + " do " + body + " end end";
}

}  // namespace

int main() {
    // The script runtime writes its log files below the working folder.
    const ScratchFolder folder("binding");
    Script& script = Script::instance();
    ScriptVariable* table = script.addTable("bench");
    table->addFloat(script, "f", &engineValue);
    script.registerFunction("getNumber", returnNumber);
    script.doString("plain = {f = 1}");

    std::vector<Case> cases = {
        {"empty loop", loop("local s = 0", "")},
        {"C function call returning a number", loop("local g, s = getNumber, 0", "s = s + g()")},
        {"bound float read", loop("local t, s = bench, 0", "s = s + t.f")},
        {"bound float write", loop("local t = bench", "t.f = i")},
        {"plain table field read", loop("local t, s = plain, 0", "s = s + t.f")},
        {"plain table field write", loop("local t = plain", "t.f = i")},
    };
    // Rounds interleave the cases, and the best round of each counts, so that load from
    // other processes does not favour one case.
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            auto start = std::chrono::steady_clock::now();
            if (!script.doString(c.text)) std::fprintf(stderr, "benchmark text failed: %s\n", c.text.c_str());
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (seconds < c.best) c.best = seconds;
        }
    }
    const double empty = cases[0].best;
    auto ns = [&](const Case& c) {
        double net = c.best - empty;
        return (net > 0 ? net : 0) * 1e9 / iterations;
    };
    const double call = ns(cases[1]), read = ns(cases[2]), write = ns(cases[3]);
    const double plainRead = ns(cases[4]), plainWrite = ns(cases[5]);

    std::printf("binding benchmark: %d operations per run, best of %d rounds, loop overhead removed\n", iterations,
                rounds);
    std::printf("%-36s %8.2f ns/op\n", cases[1].label, call);
    std::printf("%-36s %8.2f ns/op  %5.2fx C call  %5.2fx plain\n", cases[2].label, read, read / call,
                read / plainRead);
    std::printf("%-36s %8.2f ns/op  %5.2fx C call  %5.2fx plain\n", cases[3].label, write, write / call,
                write / plainWrite);
    std::printf("%-36s %8.2f ns/op\n", cases[4].label, plainRead);
    std::printf("%-36s %8.2f ns/op\n", cases[5].label, plainWrite);
    const std::string reference = "C call " + bench::number(call, 2, "ns/op");
    bench::printResult("bound float read", bench::number(read, 2, "ns/op"), reference, read / call,
                       bench::atMost(read / call, 3));
    bench::printResult("bound float write", bench::number(write, 2, "ns/op"), reference, write / call,
                       bench::atMost(write / call, 3));
    return 0;
}
