// Costs linear in their count: requests asked inside engine work, deletes of each kind a
// script deletes, and copies, each timed at 100,000 against the same at 10,000 in one run.
// Each was quadratic in its count (a request taken off the front of a list, a delete that
// walked the Level): the time of one at 100,000 was ten times or more the time at 10,000;
// here it stays within twice.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "BenchWindow.h"
#include "ScratchFolder.h"
#include "app/AppRenderState.h"
#include "app/WinMain.h"
#include "core/EngineSettings.h"
#include "core/ScriptMessages.h"
#include "render/device/Hardware.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"

namespace {

constexpr int smallCount = 10000;
constexpr int largeCount = 100000;

// Helpers of the rows' scripts; `n` is the row's count.
const char* const helpers = R"lua(
function quad(name)
  level.add(name, "mesh")
  obj[name]:addPolygon({{pos = {x = 0, y = 0, z = -4}}, {pos = {x = 1, y = 0, z = -4}}, {pos = {x = 0, y = 1, z = -4}}})
end
-- A fresh Level for each row, the one before deleted with all it held. Each has a name, under
-- which its tables are parked while another is current.
level.name = "rows0"
local serial = 0
function freshLevel()
  serial = serial + 1
  local before = level.name
  levelManager.new()
  level.name = "rows" .. serial
  levelManager.delete(before)
end
)lua";

struct Row {
    const char* label;
    const char* setup;  // run untimed, with n set
    const char* work;   // timed: n of what the row measures
};

// Every delete works on a Level that holds n of its kind (and, for a texture or a lightmap, a
// polymesh or a material for each); the copies make n polymeshes of one.
const Row rows[] = {
    {"request asked in loadProgress, made after the load", "level.save('empty.qzl', false)",
     "loadProgress = function() for i = 1, n do level.rename('none', 'other') end end "
     "level.load('empty.qzl') loadProgress = nil"},
    {"level.delete of a polymesh", "for i = 1, n do quad('o' .. i) end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"level.delete of a null", "for i = 1, n do level.add('o' .. i, 'null') end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"level.delete of a point light", "for i = 1, n do level.add('o' .. i, 'pointlight') end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"level.delete of a particle emitter", "for i = 1, n do level.add('o' .. i, 'particle') end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"level.delete of a panel", "for i = 1, n do level.add('o' .. i, 'panel') end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"level.delete of an instance, each linked to one polymesh",
     "quad('shared') for i = 1, n do level.add('o' .. i, 'instance') obj['o' .. i]:link('shared') end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"level.delete of a polymesh that instances link",
     "for i = 1, n do quad('o' .. i) level.add('i' .. i, 'instance') obj['i' .. i]:link('o' .. i) end",
     "for i = 1, n do level.delete('o' .. i) end"},
    {"material.delete", "for i = 1, n do level.add('o' .. i, 'material') end",
     "for i = 1, n do material.delete('o' .. i) end"},
    {"texture.delete of an image", "for i = 1, n do texture.add('o' .. i, 4, 4, 3) end",
     "for i = 1, n do texture.delete('o' .. i) end"},
    {"texture.delete of a material's texture",
     "texture.add('px', 4, 4, 3) image.px:save('t.bmp') texture.delete('px') "
     "for i = 1, n do level.add('o' .. i, 'material') mat['o' .. i]:addTexture('diffuse', 't.bmp') end",
     "for i = 1, n do texture.delete('t') end"},
    {"texture.delete of a polymesh's lightmap", "for i = 1, n do quad('o' .. i) end lightmaps(n)",
     "for i = 1, n do texture.delete('l' .. i) end"},
    {"level.copy of a polymesh", "quad('source')", "for i = 1, n do level.copy('source', 'c' .. i) end"},
};

// A lightmap entry for each polymesh oi, named li: a lightmap a script sets is read by the
// renderer at once, which compares it with every other one, so the rows set them here.
int makeLightmaps(lua_State* L) {
    const int n = static_cast<int>(lua_tonumber(L, 1));
    Level& level = *currentLevel;
    for (int i = 1; i <= n; ++i) {
        PolyMesh* mesh = level.polyMeshMap.find("o" + std::to_string(i));
        if (!mesh) continue;
        TextureImage entry;
        entry.name = "l" + std::to_string(i);
        entry.filePath = "l.bmp";
        entry.fileReference = true;
        level.lightmaps.push_back(entry);
        ++level.lightmapCount;
        level.setLightmap(*mesh, static_cast<int>(level.lightmaps.size()) - 1);
    }
    return 0;
}

bool run(const std::string& text) { return Script::instance().doString(text); }

// The row's work on a Level that its setup filled, in seconds.
double timeRow(const Row& row, int n) {
    const std::string count = "n = " + std::to_string(n) + " ";
    if (!run("freshLevel()") || !run(count + row.setup)) {
        std::fprintf(stderr, "linear benchmark: the setup of \"%s\" failed\n", row.label);
        std::exit(1);
    }
    lua_State* L = Script::instance().luaState;
    const std::string text = count + row.work;
    if (luaL_loadstring(L, text.c_str()) != 0) {
        std::fprintf(stderr, "linear benchmark: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 0, 0) != 0) {
        std::fprintf(stderr, "linear benchmark: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const ScratchFolder folder("linear");
    if (!bench::openGlWindow("linear", 320, 240)) return 1;
    Level* level = new Level;
    currentLevel = level;
    levels.push_back(level);
    // The script tables bind its fields by address: it lasts as long as the process.
    static AppRenderState render{hardware};
    if (FILE* file = std::fopen("linear.lua", "w")) {
        std::fputs(helpers, file);
        std::fclose(file);
    }
    engineSettings->scriptPath = "linear.lua";
    if (!initScriptLibraries(render)) {
        std::fprintf(stderr, "linear benchmark: the script tables were not made\n");
        return 1;
    }
    hardware.detect();
    lua_register(Script::instance().luaState, "lightmaps", makeLightmaps);

    bool ok = true;
    std::printf("linear benchmark: each row's work on %d and on %d, time per operation\n", smallCount, largeCount);
    for (const Row& row : rows) {
        // Less what the work costs with none to do (the load around the requests): the least
        // of a few runs, the first warming up.
        double fixed = timeRow(row, 0);
        for (int i = 0; i < 4; ++i) fixed = std::min(fixed, timeRow(row, 0));
        const double small = std::max(0.0, timeRow(row, smallCount) - fixed) * 1e6 / smallCount;
        const double large = std::max(0.0, timeRow(row, largeCount) - fixed) * 1e6 / largeCount;
        const double ratio = large / small;
        std::printf("%-58s %8.2f us at %d  %8.2f us at %d  ratio %5.2f\n", row.label, small, smallCount, large,
                    largeCount, ratio);
        bench::printResult(std::string(row.label) + " (100,000)", bench::number(large, 2, "us"),
                           "the same among 10,000 " + bench::number(small, 2, "us"), ratio, bench::atMost(ratio, 2.0));
    }
    // A row refused with a message would time its refusal: the benchmark says so and fails.
    for (const std::string& message : ScriptMessages::instance().getEntries()) {
        std::fprintf(stderr, "script message: %s\n", message.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
