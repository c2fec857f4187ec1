/*
 * Drives the engine's Lua table from script text and compares what the script sees with the C++
 * objects behind it. Values go both ways: a script assignment must land in engineSettings or
 * profiler, and a change made in C++ must show in the next script read. The functions in the table
 * are checked by their effect on the record, on the Script instance or on the script messages. The
 * Lua state, the profiler and the message list outlive a single test, so tests clear or mark what
 * they depend on before they check it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <variant>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "script/EngineTable.h"
#include "script/Script.h"

#include "EngineSettingsScope.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"

namespace {

// One Lua state per process: the settings record and the engine table are made once,
// and every test starts from the default settings.
class EngineTableTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test while the Lua state stays, so the once_flag is
    // static and registration happens for the first test alone. The mark is set last, which keeps
    // messages from registration out of messages().
    void SetUp() override {
        static std::once_flag registered;
        std::call_once(registered, registerEngineTable);
        messageMark.mark();
    }

    static bool run(const std::string& text) { return Script::instance().doString(text); }

    static std::string eval(const std::string& expression) { return evalScript(expression); }

    // Messages added since the test started.
    std::vector<std::string> messages() const { return messageMark.since(); }

    // Fixture members are constructed before SetUp runs, so this scope is already in place when
    // registerEngineTable is called for the first time.
    EngineSettingsScope settings;
    ScriptMessageMark messageMark;
};

TEST_F(EngineTableTest, DefaultsReadThroughTheTable) {
    struct Case { const char* expression; const char* expected; };
    // Results are compared as text, so an empty string field is expected as "". The widescreen
    // ratio is stored as a float, whose nearest value to 16/9 differs slightly from the double Lua
    // computes; that row therefore tests a tolerance of 1e-6 instead of equality.
    const Case cases[] = {
        {"engine.window.size.x", "1024"},
        {"engine.window.size.y", "768"},
        {"engine.window.bitDepth", "32"},
        {"engine.window.windowed", "true"},
        {"engine.title", "3d Application"},
        {"engine.water", "best"},
        {"engine.renderer.quality", "best"},
        {"engine.renderer.pipeline", "static"},
        {"engine.reflect", "best"},
        {"engine.environmentMaps", "best"},
        {"engine.optimize", "modern"},
        {"engine.edition", "professional"},
        {"engine.version", "2.7.5"},
        {"engine.developer", "false"},
        {"engine.sceneGraph", "true"},
        {"engine.displacement", "true"},
        {"engine.loadProgressive", "true"},
        {"engine.logDroppedFrames", "true"},
        {"engine.wireframe", "false"},
        {"engine.drawbbSolo", ""},
        {"engine.textureLevel", "0"},
        {"engine.pauseFps", "10"},
        {"engine.limitFps", "0"},
        {"math.abs(engine.widescreen.ratio - 16 / 9) < 1e-6", "true"},
        {"engine.widescreen.on", "true"},
        {"engine.glow.on", "true"},
        {"engine.glow.exposure", "5"},
        {"engine.glow.panels", "false"},
        {"engine.blur.on", "false"},
        {"engine.blur.size", "1"},
        {"engine.sun.pos.z", "0"},
        {"engine.sun.color.a", "1"},
        {"engine.picker.on", "false"},
        {"engine.picker.clip.far", "80"},
        {"engine.picker.scale.y", "10"},
        {"engine.picker.pos.x", "0"},
        {"engine.picker.draw", ""},
        {"type(engine.paused)", "nil"},  // paused has only the functions
        {"type(engine.window.apply)", "function"},
        {"type(engine.saveFramebuffer)", "function"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
}

TEST_F(EngineTableTest, ScriptWritesReachTheRecordAndBack) {
    // water and renderer.quality are two script names for one field. Writing through each and
    // reading through the other shows that neither keeps a copy of its own.
    ASSERT_TRUE(run("engine.water = 'good'"));
    EXPECT_EQ(eval("engine.renderer.quality"), "good");
    EXPECT_EQ(engineSettings->water, "good");
    ASSERT_TRUE(run("engine.renderer.quality = 'bad'"));
    EXPECT_EQ(eval("engine.water"), "bad");

    // Requested values change; the current size waits for engine.window.apply.
    ASSERT_TRUE(run("engine.window.size.x = 800 engine.window.windowed = false "
                    "engine.window.bitDepth = 16"));
    EXPECT_EQ(engineSettings->requestedWidth, 800);
    EXPECT_FALSE(engineSettings->requestedWindowed);
    EXPECT_EQ(engineSettings->requestedBitDepth, 16);
    EXPECT_EQ(engineSettings->width, 1024);
    EXPECT_TRUE(engineSettings->windowed);

    // A fraction written to an integer field is cut, not rounded: 2.9 must arrive as 2, where
    // rounding would give 3.
    ASSERT_TRUE(run("engine.sun.color.g = 0.5 engine.picker.pos.y = 3 engine.glow.size = 2 "
                    "engine.title = 'demo' engine.textureLevel = 2.9"));
    EXPECT_FLOAT_EQ(engineSettings->sunColor.y, 0.5f);
    EXPECT_FLOAT_EQ(engineSettings->pickerPos.y, 3.0f);
    EXPECT_FLOAT_EQ(engineSettings->glowSize, 2.0f);
    EXPECT_EQ(engineSettings->title, "demo");
    EXPECT_EQ(engineSettings->textureLevel, 2);

    // The engine's own changes are seen by the next script read.
    engineSettings->pauseFps = 20.0f;
    engineSettings->pickerOn = true;
    EXPECT_EQ(eval("engine.pauseFps"), "20");
    EXPECT_EQ(eval("engine.picker.on"), "true");
}

// Every variable of the table, with the field it must reach: a script write of a value
// that differs from the default lands in that field and nowhere else it could be confused with.
TEST_F(EngineTableTest, EveryVariableReachesItsOwnField) {
    EngineSettings& s = *engineSettings;
    struct Binding {
        const char* name;
        // The pointer type held here picks the value written and the comparison made in the loop
        // below, so a row needs no more than a name and a field address.
        std::variant<bool*, int*, float*, std::string*> field;
    };
    // The window names are bound to the requested fields, not the current ones, and water appears
    // twice because two script names share it.
    const Binding bindings[] = {
        {"edition", &s.edition}, {"version", &s.version}, {"developer", &s.developer}, {"title", &s.title},
        {"minimumHardwareDebug", &s.minimumHardwareDebug}, {"sceneGraph", &s.sceneGraph},
        {"drawbbDistance", &s.drawbbDistance}, {"drawbbSolo", &s.drawbbSolo}, {"frustumDebug", &s.frustumDebug},
        {"optimize", &s.optimize}, {"logDroppedFrames", &s.logDroppedFrames},
        {"loadProgressive", &s.loadProgressive}, {"renderer.quality", &s.water},
        {"renderer.pipeline", &s.pipeline}, {"displacement", &s.displacement}, {"water", &s.water},
        {"reflect", &s.reflect}, {"environmentMaps", &s.environmentMaps}, {"wireframe", &s.wireframe},
        {"drawbb", &s.drawbb}, {"drawImplicit", &s.drawImplicit}, {"normals", &s.normals},
        {"normalsSolo", &s.normalsSolo}, {"textureLevel", &s.textureLevel}, {"pauseFps", &s.pauseFps},
        {"limitFps", &s.limitFps}, {"widescreen.on", &s.widescreenOn}, {"widescreen.ratio", &s.widescreenRatio},
        {"window.windowed", &s.requestedWindowed}, {"window.size.x", &s.requestedWidth},
        {"window.size.y", &s.requestedHeight}, {"window.bitDepth", &s.requestedBitDepth},
        {"glow.on", &s.glowOn}, {"glow.exposure", &s.glowExposure}, {"glow.size", &s.glowSize},
        {"glow.samples", &s.glowSamples}, {"glow.alpha", &s.glowAlpha}, {"glow.panels", &s.glowPanels},
        {"blur.on", &s.blurOn}, {"blur.size", &s.blurSize}, {"blur.alpha", &s.blurAlpha},
        {"sun.pos.x", &s.sunPos.x}, {"sun.pos.y", &s.sunPos.y}, {"sun.pos.z", &s.sunPos.z},
        {"sun.color.r", &s.sunColor.x}, {"sun.color.g", &s.sunColor.y}, {"sun.color.b", &s.sunColor.z},
        {"sun.color.a", &s.sunColor.w}, {"picker.pos.x", &s.pickerPos.x}, {"picker.pos.y", &s.pickerPos.y},
        {"picker.scale.x", &s.pickerScale.x}, {"picker.scale.y", &s.pickerScale.y},
        {"picker.clip.near", &s.pickerClipNear}, {"picker.clip.far", &s.pickerClipFar},
        {"picker.draw", &s.pickerDraw}, {"picker.on", &s.pickerOn},
    };
    for (const Binding& b : bindings) {
        SCOPED_TRACE(b.name);
        // Assigning into the existing record keeps the addresses in bindings valid. It also wipes
        // the previous row's write; without it the water row would find "changed" already left
        // there by renderer.quality and pass even if its own write went nowhere.
        s = EngineSettings();
        const std::string target = std::string("engine.") + b.name;
        if (auto* flag = std::get_if<bool*>(&b.field)) {
            // Negating the current value makes the write differ from the default whichever way the
            // flag starts: a default of true must become false, and false must become true.
            const bool before = **flag;
            ASSERT_TRUE(run(target + " = not " + target));
            EXPECT_EQ(**flag, !before);
        } else if (auto* number = std::get_if<int*>(&b.field)) {
            ASSERT_TRUE(run(target + " = 123"));
            EXPECT_EQ(**number, 123);
        } else if (auto* real = std::get_if<float*>(&b.field)) {
            ASSERT_TRUE(run(target + " = 12.5"));
            // 12.5 has an exact binary form, so it passes from Lua to a float unchanged and plain
            // equality is enough.
            EXPECT_EQ(**real, 12.5f);
        } else {
            std::string* text = std::get<std::string*>(b.field);
            ASSERT_TRUE(run(target + " = 'changed'"));
            EXPECT_EQ(*text, "changed");
        }
    }
    // Assignments to known names must not report anything, so a message here means some row was
    // complained about even though its script ran.
    EXPECT_TRUE(messages().empty());
}

TEST_F(EngineTableTest, ProfilerValuesAreLive) {
    // These values are set straight on the profiler with no call to publish them, so the reads
    // below pass only if the script looks at the live object. time, fps and frameTime are globals,
    // outside the engine table.
    profiler.frameCount = 3.0f;
    profiler.timeFactor = 2.0f;
    profiler.fps = 30.0f;
    profiler.frameTime = 0.25f;
    EXPECT_EQ(eval("engine.frame"), "3");
    EXPECT_EQ(eval("time"), "2");
    EXPECT_EQ(eval("fps"), "30");
    EXPECT_EQ(eval("frameTime"), "0.25");
}

// The frame count keeps counting where a float would stop (2^24), and the script reads
// and writes it exactly.
TEST_F(EngineTableTest, FrameCountKeepsCountingPastTwoToTheTwentyFourth) {
    profiler.frameCount = 16777216;
    // Each call adds one frame. Floats above 16777216 are 2 apart, so a float count would round
    // 16777217 back down both times and never reach the expected 16777218.
    profiler.beginFrame();
    profiler.beginFrame();
    EXPECT_EQ(eval("engine.frame"), "16777218");
    // The value needs more digits than a float has: it would be stored as 123456792. Reading back
    // 123456789.5 shows that the write path and the read path both keep double precision.
    ASSERT_TRUE(run("engine.frame = 123456789.5"));
    EXPECT_EQ(profiler.frameCount, 123456789.5);
    EXPECT_EQ(eval("engine.frame"), "123456789.5");
    // The profiler is shared by the whole process, so the large count is cleared for whichever
    // test runs next.
    profiler.frameCount = 0;
}

TEST_F(EngineTableTest, SaveFramebufferTakesExactlyOneArgument) {
    struct Case { const char* call; const char* path; bool message; };
    const Case cases[] = {
        {"engine.saveFramebuffer('shots/cap.bmp')", "shots/cap.bmp", false},
        {"engine.saveFramebuffer()", "", true},
        {"engine.saveFramebuffer('a.bmp', 'b.bmp')", "", true},
        {"engine.saveFramebuffer(5)", "", false},  // no text, so nothing is captured
    };
    for (const Case& c : cases) {
        // Clearing the path first means a path found after the call was put there by this row and
        // not by an earlier one.
        engineSettings->framebufferPath = Path();
        // The marker goes in before the count is taken, so it is not mistaken for a message from
        // the call. It also separates the two rows that expect the same error text, which would
        // otherwise leave equal entries next to each other.
        ScriptMessages::instance().add(std::string("-- ") + c.call + " --");
        size_t before = ScriptMessages::instance().getEntries().count();
        ASSERT_TRUE(run(c.call)) << c.call;
        EXPECT_EQ(engineSettings->framebufferPath.text, c.path) << c.call;
        EXPECT_EQ(engineSettings->framebufferPath.kind, 0) << c.call;
        const auto& now = ScriptMessages::instance().getEntries();
        if (c.message) {
            // A wrong argument count is reported as one message while the script itself still
            // succeeds. The assertion stops the test before back() could look at an unrelated
            // entry.
            ASSERT_EQ(now.count(), before + 1) << c.call;
            EXPECT_EQ(now.back(), "saveframebuffer args error") << c.call;
        } else {
            EXPECT_EQ(now.count(), before) << c.call;
        }
    }
}

TEST_F(EngineTableTest, PauseAndResume) {
    ASSERT_TRUE(run("engine.pause(1, 2)"));  // extra arguments are ignored
    EXPECT_TRUE(engineSettings->paused);
    ASSERT_TRUE(run("engine.resume()"));
    EXPECT_FALSE(engineSettings->paused);
}

TEST_F(EngineTableTest, FunctionsWithoutEffectReturnNothing) {
    // select('#', ...) counts returned values and counts an explicit nil as one, so a sum of 0
    // means the functions called returned nothing at all, not even nil.
    ASSERT_TRUE(run("__n = 0 for _, f in ipairs({engine.sync, engine.syncTo, engine.syncFrom, "
                    "engine.leakDump, engine.pause, engine.resume, engine.window.apply}) do __n = __n + select('#', f()) end"));
    EXPECT_EQ(eval("__n"), "0");
    // The flag belongs to the Script instance, which outlives the test. Switching it off first
    // makes the later check meaningful, and ending with enableSync leaves it on for the tests that
    // follow.
    ASSERT_TRUE(run("engine.disableSync()"));
    EXPECT_FALSE(Script::instance().syncEnabled);
    ASSERT_TRUE(run("engine.enableSync('x')"));
    EXPECT_TRUE(Script::instance().syncEnabled);
    EXPECT_TRUE(messages().empty());
}

TEST_F(EngineTableTest, ReloadScriptRunsTheScriptFileAgain) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script loads it.
    std::ofstream("app.lua") << "reloaded = (reloaded or 0) + 1\n";
    engineSettings->scriptPath = "app.lua";
    // The global survives in the shared Lua state, so it is set to nil first. The file then counts
    // its own runs: nil becomes 1 on the first reload and 2 on the second.
    ASSERT_TRUE(run("reloaded = nil engine.reloadScript() engine.reloadScript()"));
    EXPECT_EQ(eval("reloaded"), "2");

    engineSettings->scriptPath = "gone.lua";
    // A missing file is reported through the messages and not as a Lua error, so the calling
    // script still runs to its end.
    ASSERT_TRUE(run("engine.reloadScript()"));
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "error, script file 'gone.lua' not found");
}

TEST_F(EngineTableTest, ApplyBeforeTheFirstWindowChangesNothing) {
    // The current size and mode must stay at their defaults after apply, while the requested width
    // keeps 640: the request is neither carried out nor dropped.
    ASSERT_TRUE(run("engine.window.size.x = 640 engine.window.size.y = 480 "
                    "engine.window.windowed = false engine.window.apply()"));
    EXPECT_EQ(engineSettings->width, 1024);
    EXPECT_EQ(engineSettings->height, 768);
    EXPECT_TRUE(engineSettings->windowed);
    EXPECT_EQ(engineSettings->requestedWidth, 640);
}

}  // namespace
