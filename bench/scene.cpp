// Cost per object of the scene model's life cycle: 10,000 objects added from a script,
// linked into a tree, 100 frames of the Level update, all deleted from the script. Adding
// must not grow with the number of objects: the last thousand adds against the first.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScratchFolder.h"
#include "levelfile/LevelTables.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"

namespace {

constexpr int objectCount = 10000;
constexpr int chunk = 1000;
constexpr int frames = 100;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs a script that works on objects first..last; its time in seconds.
double timeScript(const std::string& body, int first, int last) {
    const std::string text = "for i = " + std::to_string(first) + ", " + std::to_string(last) + " do " + body + " end";
    const auto start = Clock::now();
    if (!Script::instance().doString(text)) std::fprintf(stderr, "script failed: %s\n", text.c_str());
    return secondsSince(start);
}

// The name the script gave object i. Built by appending: the insert at the front of
// "o" + text is what GCC's overlap check misreads.
std::string objectName(int i) {
    std::string name = "o";
    name += std::to_string(i);
    return name;
}

}  // namespace

int main() {
    ScratchFolder scratch("scene");
    currentLevel = new Level;
    levels.push_back(currentLevel);
    bindLevelTables(*currentLevel, false);
    Level& level = *currentLevel;

    std::vector<double> addChunks;
    for (int first = 1; first <= objectCount; first += chunk)
        addChunks.push_back(timeScript("level.add('o' .. i, 'mesh')", first, first + chunk - 1));
    double addSeconds = 0;
    for (double s : addChunks) addSeconds += s;

    auto start = Clock::now();
    // A binary tree: object i hangs under object i / 2.
    for (int i = 2; i <= objectCount; ++i) {
        PolyMesh* child = level.polyMeshMap.get(objectName(i));
        PolyMesh* parent = level.polyMeshMap.get(objectName(i / 2));
        SceneNode::attach(child->node, parent->node);
    }
    const double linkSeconds = secondsSince(start);

    start = Clock::now();
    for (int frame = 0; frame < frames; ++frame) level.update();
    const double updateSeconds = secondsSince(start);

    const double deleteSeconds = timeScript("level.delete('o' .. i)", 1, objectCount);
    if (!level.polyMeshes.empty()) std::fprintf(stderr, "%zu objects left\n", level.polyMeshes.size());

    const double perObject = 1e6 / objectCount;
    std::printf("scene benchmark: %d polymeshes\n", objectCount);
    std::printf("add (script)        %8.2f us/object\n", addSeconds * perObject);
    std::printf("link into a tree    %8.2f us/object\n", linkSeconds * perObject);
    std::printf("Level::update       %8.3f us/object/frame (%d frames)\n", updateSeconds * perObject / frames, frames);
    std::printf("delete (script)     %8.2f us/object\n", deleteSeconds * perObject);
    const double first = addChunks.front() * 1e6 / chunk, last = addChunks.back() * 1e6 / chunk;
    std::printf("first %d adds %8.2f us/object, last %d adds %8.2f us/object\n", chunk, first, chunk, last);
    const double ratio = last / first;
    bench::printResult("cost of a late add", bench::number(last, 2, "us/object"),
                       "early add " + bench::number(first, 2, "us/object"), ratio, bench::atMost(ratio, 1.5));
    return 0;
}
