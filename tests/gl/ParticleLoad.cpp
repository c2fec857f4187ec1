// The load method of both particle kinds acts on the emitter its table's name entry names,
// whatever table it is called on; a sprite loads only with a GL context.
#include "GlLevelTest.h"
#include "TextureTestFiles.h"
#include "core/System.h"
#include "kinds/LevelAdd.h"
#include "platform/FileSystem.h"
#include "scene/objects/Particle.h"
#include "ui/Particle2d.h"

namespace {

class ParticleLoadTest : public GlLevelTest {};

TEST_F(ParticleLoadTest, LoadActsOnTheEmitterTheNameEntryNames) {
    System::get().workingDirectory = platform::workingDirectory();
    texturetest::writePicture("dot.bmp", 2, 2, {255, 255, 255});
    struct Kind {
        const char* keyword;
        int (*texture)(Level&, const char* name);
    };
    const Kind kinds[] = {
        {"particle", [](Level& l, const char* name) { return l.particleMap.get(name)->texture; }},
        {"particle2d", [](Level& l, const char* name) { return l.particle2dMap.get(name)->texture; }},
    };
    struct Change {
        const char* script;  // run with t = obj.a, m = t
        const char* loaded;  // the emitter given a sprite
    };
    const Change changes[] = {
        {"", "a"},
        {"rawset(t, 'name', 'b')", "b"},
        {"rawset(t, 'name', 'nosuch')", "none"},
        {"setmetatable(t, nil)", "none"},
        {"t = {name = 'b'}", "b"},
    };
    for (const Kind& kind : kinds) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(kind.keyword) + ": " + change.script);
            renewLevel();
            for (const char* name : {"a", "b"}) ASSERT_NE(addObject(level(), name, kind.keyword).object, nullptr);
            ASSERT_TRUE(run(std::string("t = obj.a m = t ") + change.script + " m.load(t, 'dot.bmp')"));
            const bool a = kind.texture(level(), "a") != -1, b = kind.texture(level(), "b") != -1;
            EXPECT_EQ(a ? "a" : b ? "b" : "none", std::string(change.loaded));
            EXPECT_FALSE(a && b);
        }
    }
}

}  // namespace
