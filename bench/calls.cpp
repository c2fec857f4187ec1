// The cost of the engine's script functions and methods, each against a bare C function that
// takes the same arguments and does nothing, called the same way (through the same table):
// a call whose own work is trivial (a count, a getter, a setter of a few numbers) costs at
// most three bare calls. Calls whose own work is more (a file look-up, a digest, a new object
// and its table, a text result, the math helpers, which are script functions) print their
// figure and ratio without a target. A miss in a folder whose listing is too large to keep
// costs at most 1.2 plain reads of that folder. A request asked inside engine work, and an
// engine call's return while a request waits, cost the same whatever lies above them: lost
// tail calls, a deep recursion.
#include <GL/gl.h>
#include <dirent.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../tests/support/WavWriter.h"
#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ScratchFolder.h"
#include "app/WinMain.h"
#include "core/EngineSettings.h"
#include "core/ScriptMessages.h"
#include "media/Audio.h"
#include "app/AppRenderState.h"
#include "render/device/Hardware.h"
#include "render/objects/ObjectDraw.h"
#include "scene/Level.h"
#include "script/Script.h"

namespace {

int bare(lua_State*) { return 0; }

// Reads every entry of the folder its argument names, and nothing more.
int readFolder(lua_State* L) {
    std::size_t bytes = 0;
    if (DIR* d = opendir(lua_tostring(L, 1))) {
        while (const dirent* e = readdir(d)) bytes += e->d_name[0] != '\0';
        closedir(d);
    }
    lua_pushnumber(L, double(bytes));
    return 1;
}

// A folder of 160,000 names of 206 bytes: 33 MB of names, more than a kept listing holds.
constexpr int hugeNames = 160000;
std::string hugeName(int i) {
    std::string name = "name" + std::to_string(i);
    name.resize(202, '_');
    return name + ".txt";
}

// The objects the calls work on, made by the script as a game would, and the bare function
// stored beside each table's own functions so that both are found the same way.
const char* const setupScript = R"lua(
function setup(fontFile)
  text.loadFont("mono", fontFile)
  level.add("mesh", "polymesh")
  for i = 1, 100 do
    obj.mesh:addPolygon({{pos = {x = 0, y = 0, z = 0}}, {pos = {x = 1, y = 0, z = 0}}, {pos = {x = 0, y = 1, z = 0}}})
  end
  level.add("wood", "material")
  level.add("panel", "panel")
  level.add("label", "textpanel")
  obj.label:text("abc")
  texture.add("pic", 64, 64, 4)
  sound = audio.load("tone.wav")
  level.add("lamp", "pointlight")
  A, B = {x = 1, y = 2, z = 3}, {x = 4, y = 5, z = 6}
  -- An empty Level's file: its load runs loadProgress, script code inside engine work.
  level.name = "calls"
  levelManager.new()
  level.name = "empty"
  level.save("empty.qzl", false)
  levelManager.show("calls")
  for _, t in ipairs({obj.mesh, obj.panel, obj.label, image.pic, sound, camera.pos, obj.lamp.color, os, math,
                      level, texture}) do
    t.bare = bare
  end
end
)lua";

// Script code run inside engine work, by loadProgress of an empty Level's load, below `frames`
// frames of recursion and then `tails` lost tail calls.
const char* const busyScript = R"lua(
local function below(frames, tails, f)
  if frames > 0 then return (below(frames - 1, tails, f)) end
  if tails > 0 then return below(0, tails - 1, f) end
  return f()
end
function insideWork(frames, tails, f)
  local done = false
  loadProgress = function()
    if not done then done = true below(frames, tails, f) end
  end
  level.load("empty.qzl")
  loadProgress = nil
end
-- Requests that wait, each made once the load returns.
function requests() for i = 1, 500 do level.add("r" .. i, "null") level.delete("r" .. i) end end
function none() end
-- Engine calls that return while a request waits.
local m = obj.mesh
function asks() level.delete("w") end
function returns() level.delete("w") for i = 1, 200000 do m:getVertexCount() end end
)lua";

// Locals every loop starts with, so that a loop times its call and not global look-ups.
const char* const locals =
    "local m, panel, label, pic, s, A, B, bare = obj.mesh, obj.panel, obj.label, image.pic, sound, A, B, bare ";

struct Case {
    std::string label;
    std::string call;      // the loop body with the engine's function
    std::string baseline;  // the same with the bare function
    int iterations;
    const char* ownWork;   // null: trivial work, at most `limit` references
    double limit = 3;
    const char* reference = "bare C function";
    double callBest = 1e30, bareBest = 1e30;
};

std::string loop(const std::string& body, int iterations) {
    return std::string(locals) + "for i = 1, " + std::to_string(iterations) + " do " + body + " end";
}

// Texts go back through a protected push: the string's allocation may start a collection step
// whose finalizer raises, which must not unwind the engine's frame.
const char* const textResult = "a text result, pushed in protected mode";

constexpr int trivial = 20000;
constexpr int heavy = 1000;
constexpr int single = 1;
constexpr int rounds = 40;

std::vector<Case> cases() {
    return {
        {"polymesh getVertexCount", "m:getVertexCount()", "m:bare()", trivial, nullptr},
        {"polymesh getVertex", "m:getVertex(5)", "m:bare(5)", trivial,
         "two result tables ({pos = {x, y, z}})"},
        {"polymesh setVertex", "m:setVertex(5, {pos = {x = i, y = 2, z = 3}})",
         "m:bare(5, {pos = {x = i, y = 2, z = 3}})", trivial, nullptr},
        {"polymesh material (read)", "m:material()", "m:bare()", trivial, textResult},
        {"polymesh material (set)", "m:material('wood')", "m:bare('wood')", trivial, nullptr},
        {"panel scissor", "panel:scissor(0, 0, 10, 10)", "panel:bare(0, 0, 10, 10)", trivial, nullptr},
        {"panel scissorOff", "panel:scissorOff()", "panel:bare()", trivial, nullptr},
        {"text panel text (read)", "label:text()", "label:bare()", trivial, textResult},
        {"text panel text (set)", "label:text('abc')", "label:bare('abc')", trivial, "the text's layout measured"},
        {"text panel font (set)", "label:font('mono')", "label:bare('mono')", trivial, nullptr},
        {"image setValue", "pic:setValue(i % 64, 5, 0.5, 0.25, 1)", "pic:bare(i % 64, 5, 0.5, 0.25, 1)", trivial,
         nullptr},
        {"image getValue", "pic:getValue(i % 64, 5)", "pic:bare(i % 64, 5)", trivial,
         "a result table ({r, g, b, a})"},
        {"sound play (playing)", "s:play()", "s:bare()", trivial, nullptr},
        {"sound stop (stopped)", "s:stop()", "s:bare()", trivial, nullptr},
        {"sound play and stop", "s:play() s:stop()", "s:bare() s:bare()", trivial,
         "starting and stopping the sound's source"},
        {"sound volume (set)", "s:volume(0.5)", "s:bare(0.5)", trivial, nullptr},
        {"sound volume (read)", "s:volume()", "s:bare()", trivial, nullptr},
        {"camera pos.x (bound field, set)", "camera.pos.x = i", "camera.pos.bare(i)", trivial, nullptr},
        {"light color.r (bound field, set)", "obj.lamp.color.r = 0.5", "obj.lamp.color.bare(0.5)", trivial,
         nullptr},
        {"math.dot", "math.dot(A, B)", "math.bare(A, B)", trivial, "a script function reading six fields"},
        {"math.round", "math.round(i / 3, 2)", "math.bare(i / 3, 2)", trivial, "a script function calling math.floor"},
        {"math.sinDegrees", "math.sinDegrees(i)", "math.bare(i)", trivial, "a script function calling math.sin"},
        {"math.add", "math.add(A, B)", "math.bare(A, B)", trivial, "a result table ({x, y, z})"},
        {"md5 of 3 characters", "md5('abc')", "bare('abc')", trivial, "the digest"},
        {"os.fileExists (missing file)", "os.fileExists('nothere')", "os.bare('nothere')", trivial,
         "a file system look-up"},
        {"os.fileExists (missing, 100,000 names)", "os.fileExists('many/nothere')", "os.bare('many/nothere')", heavy,
         "a file system look-up in a folder of 100,000 names"},
        {"os.fileExists (missing, 160,000 names of 206 bytes)", "os.fileExists('huge/nothere')",
         "readFolder('huge')", single, nullptr, 1.2, "plain read of the folder"},
        {"level.add + level.delete (null)", "level.add('n', 'null') level.delete('n')",
         "level.bare('n', 'null') level.bare('n')", heavy, "a record and its table made and removed"},
        {"texture.add + texture.delete (4 x 4)", "texture.add('t', 4, 4, 4) texture.delete('t')",
         "texture.bare('t', 4, 4, 4) texture.bare('t')", heavy, "an image and its table made and removed"},
    };
}

// A cost measured as the difference of two chunks (the work with and without the calls timed),
// against the same difference where nothing lies above the calls.
struct Growth {
    std::string label;
    std::string with, without;            // the work with and without the calls, below what lies above
    std::string plainWith, plainWithout;  // the same with nothing above
    int calls;
    double limit;
    double best[4] = {1e30, 1e30, 1e30, 1e30};
};

std::vector<Growth> growths() {
    const auto inside = [](const char* frames, const char* tails, const char* f) {
        return std::string("insideWork(") + frames + ", " + tails + ", " + f + ")";
    };
    const std::string waits = "level.add('w', 'null') ";
    return {
        {"request below 100,000 lost tail calls", inside("0", "100000", "requests"), inside("0", "100000", "none"),
         inside("0", "0", "requests"), inside("0", "0", "none"), 500, 1.5},
        {"request at a recursion depth of 15,000", inside("15000", "0", "requests"), inside("15000", "0", "none"),
         inside("0", "0", "requests"), inside("0", "0", "none"), 500, 1.5},
        {"return while a request waits, 15,000 deep", waits + inside("15000", "0", "returns"),
         waits + inside("15000", "0", "asks"), waits + inside("0", "0", "returns"), waits + inside("0", "0", "asks"),
         200000, 1.5},
    };
}

double secondsOf(lua_State* L, int chunk) {
    lua_pushvalue(L, chunk);
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "calls benchmark: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    // Sounds play into nothing, through the device path a game takes.
    setenv("ALSOFT_DRIVERS", "null", 0);
    const ScratchFolder folder("calls");
    // A folder of many names, for a miss that is matched case-insensitively in it. Its listing
    // is kept once the folder has not changed for two seconds.
    std::filesystem::create_directory("many");
    for (int i = 0; i < 100000; ++i) {
        if (std::FILE* made = std::fopen(("many/name" + std::to_string(i) + ".txt").c_str(), "w")) std::fclose(made);
    }
    // One whose listing is too large to keep.
    std::filesystem::create_directory("huge");
    for (int i = 0; i < hugeNames; ++i) {
        if (std::FILE* made = std::fopen(("huge/" + hugeName(i)).c_str(), "w")) std::fclose(made);
    }
    const auto manyMade = std::chrono::steady_clock::now();
    if (!bench::openGlWindow("calls", 640, 480)) return 1;
    const bool audioDevice = Audio::init(hardware);
    std::error_code error;
    std::filesystem::copy_file(QZ_SOURCE_DIR "/examples/fonts/dejavu-sans-mono-16.qzf", "mono.qzf", error);
    if (error || !WavWriter::writeTone("tone.wav", 1, 22050, 16, 1.0)) {
        std::fprintf(stderr, "calls benchmark: cannot write the font and sound files\n");
        return 1;
    }
    Level* level = new Level;
    currentLevel = level;
    levels.push_back(level);
    // The script tables bind its fields by address: it lasts as long as the process.
    static AppRenderState render{hardware};
    if (FILE* file = std::fopen("calls.lua", "w")) {
        std::fputs(setupScript, file);
        std::fclose(file);
    }
    engineSettings->scriptPath = "calls.lua";
    if (!initScriptLibraries(render)) {
        std::fprintf(stderr, "calls benchmark: the script tables were not made\n");
        return 1;
    }
    hardware.detect();
    Script& script = Script::instance();
    // The references are bare C functions, pushed as they are: registerFunction would give
    // them the engine functions' busy scope.
    const std::pair<const char*, lua_CFunction> references[] = {{"bare", bare}, {"readFolder", readFolder}};
    for (const auto& [name, function] : references) {
        lua_pushcfunction(script.luaState, function);
        lua_setglobal(script.luaState, name);
    }
    // The busy rows' functions come from a chunk of their own, as a game's script from its file:
    // a waiting request's messages name its line there, not below the recursion.
    if (!script.doString("setup('mono.qzf')") ||
        luaL_loadbuffer(script.luaState, busyScript, std::strlen(busyScript), "=busy") != 0 ||
        lua_pcall(script.luaState, 0, 0, 0) != 0) {
        std::fprintf(stderr, "calls benchmark: the setup failed\n");
        return 1;
    }

    lua_State* L = script.luaState;
    lua_settop(L, 0);
    std::vector<Case> all = cases();
    // Chunks on the stack: the empty loops first (one per iteration count), then each case's pair.
    const auto load = [&](const std::string& text) {
        if (luaL_loadstring(L, text.c_str()) != 0) {
            std::fprintf(stderr, "calls benchmark: %s\n", lua_tostring(L, -1));
            std::exit(1);
        }
        return lua_gettop(L);
    };
    const int emptyTrivial = load(loop("", trivial));
    const int emptyHeavy = load(loop("", heavy));
    const int emptySingle = load(loop("", single));
    std::vector<std::pair<int, int>> chunks;
    for (const Case& c : all) {
        const int call = load(loop(c.call, c.iterations));
        chunks.emplace_back(call, load(loop(c.baseline, c.iterations)));
    }
    std::vector<Growth> grown = growths();
    std::vector<std::array<int, 4>> grownChunks;
    for (const Growth& g : grown)
        grownChunks.push_back({load(g.with), load(g.without), load(g.plainWith), load(g.plainWithout)});
    std::this_thread::sleep_until(manyMade + std::chrono::seconds(3));
    double emptyTrivialBest = 1e30, emptyHeavyBest = 1e30, emptySingleBest = 1e30;
    // Many short rounds, interleaved, the best of each counting: a round another process
    // interrupted does not count, and no case is favoured by the load of the moment.
    for (int round = 0; round < rounds; ++round) {
        emptyTrivialBest = std::min(emptyTrivialBest, secondsOf(L, emptyTrivial));
        emptyHeavyBest = std::min(emptyHeavyBest, secondsOf(L, emptyHeavy));
        emptySingleBest = std::min(emptySingleBest, secondsOf(L, emptySingle));
        for (size_t i = 0; i < all.size(); ++i) {
            all[i].callBest = std::min(all[i].callBest, secondsOf(L, chunks[i].first));
            all[i].bareBest = std::min(all[i].bareBest, secondsOf(L, chunks[i].second));
        }
        for (size_t i = 0; i < grown.size(); ++i)
            for (int k = 0; k < 4; ++k) grown[i].best[k] = std::min(grown[i].best[k], secondsOf(L, grownChunks[i][k]));
    }
    // A call refused with a message would time its refusal: the benchmark says so and fails.
    const auto& messages = ScriptMessages::instance().getEntries();
    for (const std::string& message : messages) std::fprintf(stderr, "script message: %s\n", message.c_str());
    std::printf("calls benchmark: best of %d rounds, audio device %s\n", rounds,
                audioDevice ? "open (null output)" : "missing (simulated clock)");
    for (Case& c : all) {
        const double empty = c.iterations == trivial ? emptyTrivialBest
                             : c.iterations == heavy ? emptyHeavyBest
                                                     : emptySingleBest;
        const double call = std::max(0.0, c.callBest - empty) * 1e9 / c.iterations;
        const double reference = std::max(0.1, std::max(0.0, c.bareBest - empty) * 1e9 / c.iterations);
        const double ratio = call / reference;
        // Calls of a folder read are counted in milliseconds.
        const bool slow = c.iterations == single;
        const double scale = slow ? 1e-6 : 1;
        const char* unit = slow ? "ms/call" : "ns/call";
        std::printf("%-40s %10.1f %s  %s %8.1f %s  ratio %6.2f\n", c.label.c_str(), call * scale, unit, c.reference,
                    reference * scale, unit, ratio);
        const bench::Target target = c.ownWork ? bench::Target{std::string("none (own work: ") + c.ownWork + ")", true}
                                               : bench::atMost(ratio, c.limit);
        bench::printResult(c.label, bench::number(call * scale, 1, unit),
                           std::string(c.reference) + " " + bench::number(reference * scale, 1, unit), ratio, target);
    }
    for (const Growth& g : grown) {
        const double call = std::max(0.0, g.best[0] - g.best[1]) * 1e9 / g.calls;
        const double plain = std::max(0.1, std::max(0.0, g.best[2] - g.best[3]) * 1e9 / g.calls);
        const double ratio = call / plain;
        std::printf("%-40s %10.1f ns/call  with nothing above %8.1f ns/call  ratio %6.2f\n", g.label.c_str(), call,
                    plain, ratio);
        bench::printResult(g.label, bench::number(call, 1, "ns/call"),
                           "with nothing above " + bench::number(plain, 1, "ns/call"), ratio,
                           bench::atMost(ratio, g.limit));
    }
    return messages.empty() ? 0 : 1;
}
