// Frames that add, link, copy and delete objects and Levels for a minute (at least 2,000
// frames, at most 100,000) must leave the memory where it was after the first frames.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/Sanitizers.h"

#if defined(QZ_ADDRESS_SANITIZER)
// Part of the sanitizer's runtime interface.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "SceneFixture.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Null.h"

namespace {

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The live heap: freed blocks waiting in the sanitizer's quarantine count under RSS but
// not here.
long liveHeapKilobytes() {
#if defined(QZ_ADDRESS_SANITIZER)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return residentKilobytes();
#endif
}

using SceneSoak = SceneTest;

TEST_F(SceneSoak, MemoryStaysFlat) {
    ASSERT_TRUE(run(R"lua(
        level.name = "soak"
        function soakFrame(i)
            local a, b = "a" .. i % 7, "b" .. i % 7
            level.add(a, "mesh")
            obj[a].pos.x = i
            level.copy(a, b)
            level.add("n", "null")
            level.add("l", "spotlight")
            level.add("p", "panel")
            level.add("i", "instance")
            obj.l.color.r = 0.5
            level.delete(a)
            level.delete(b)
            level.delete("n")
            level.delete("l")
            level.delete("p")
            level.delete("i")
            if i % 50 == 0 then
                levelManager.new()
                level.name = "extra"
                level.add("e", "box")
                level.add("m", "mesh")
                levelManager.show("soak")
                levelManager.delete("extra")
            end
        end
    )lua"));
    lua_State* L = Script::instance().luaState;
    auto frame = [&](int i) {
        lua_getglobal(L, "soakFrame");
        lua_pushnumber(L, i);
        ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
        // A mesh linked under a null, replaced every frame.
        Level& scene = level();
        const std::string mesh = "linked";
        if (scene.polyMeshMap.contains(mesh)) deleteObject(scene, mesh);
        addObject(scene, mesh, "mesh");
        Null* holder = scene.nullMap.contains("holder") ? scene.nullMap.get("holder")
                                                        : static_cast<Null*>(addObject(scene, "holder", "null").object);
        if (!holder->node) {
            SceneNode node;
            node.kind = ObjectKind::Null;
            node.object = holder;
            node.parent = &scene.sceneGraph.root;
            holder->node = SceneNode::addChild(scene.sceneGraph.root.children, node);
        }
        SceneNode::attach(scene.polyMeshMap.get(mesh)->node, holder->node);
        scene.update();
    };

    const auto start = std::chrono::steady_clock::now();
    const char* seconds = std::getenv("QZ_SOAK_SECONDS");
    const auto budget = std::chrono::seconds(seconds ? std::atoi(seconds) : 60);
    const int frames = 100000;
    const int warmUp = 500;
    long startRss = 0;
    long startHeap = 0;
    int done = 0;
    for (; done < frames; ++done) {
        frame(done);
        if (HasFatalFailure()) return;
        if (done == warmUp) {
            lua_gc(L, LUA_GCCOLLECT, 0);
            startRss = residentKilobytes();
            startHeap = liveHeapKilobytes();
        }
        // The time ends the run only once the frames the comparison needs are done: a busy
        // machine makes it longer, not weaker.
        if (done > warmUp * 4 && (done & 255) == 0 && std::chrono::steady_clock::now() - start > budget) break;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    const long endRss = residentKilobytes();
    const long endHeap = liveHeapKilobytes();
    std::printf("soak: %d frames; RSS %ld kB after %d frames, %ld kB at the end; live heap %ld kB, then %ld kB\n",
                done, startRss, warmUp, endRss, startHeap, endHeap);
    ASSERT_GT(done, warmUp * 4);
    EXPECT_LT(endHeap - startHeap, 2048) << "the live heap grew by " << endHeap - startHeap << " kB";
    const std::vector<std::string> reported = messages();
    EXPECT_TRUE(reported.empty()) << reported.size() << " messages, the first: " << (reported.empty() ? "" : reported.front());
}

}  // namespace
