#include "app/WinMain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>

#include "EngineSettingsScope.h"
#include "core/GLWindow.h"
#include "core/Logger.h"
#include "platform/Events.h"
#include "app/AppRenderState.h"
#include "script/Script.h"

namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    std::string startFile;
    int width, height, halfWidth, halfHeight;
    bool windowed;
};

}  // namespace

TEST(WinMainArguments, OptionsAndStartFile) {
    const EngineSettings defaults;
    const int w = defaults.width, h = defaults.height;
    const int hw = defaults.halfWidth, hh = defaults.halfHeight;
    const ArgumentCase cases[] = {
        {{"qzplayer"}, "", w, h, hw, hh, true},
        {{"qzplayer", "game.lua"}, "game.lua", w, h, hw, hh, true},
        {{"qzplayer", "my game.lua", "-w", "801"}, "my game.lua", 801, h, 400, hh, true},
        {{"qzplayer", "a.lua", "-h", "601", "--fullscreen"}, "a.lua", w, 601, hw, 300, false},
        // A trailing "-w" leaves its value pending: nothing is set.
        {{"qzplayer", "a.lua", "-w"}, "a.lua", w, h, hw, hh, true},
        // Only argument 1 can be the start file.
        {{"qzplayer", "-w", "640", "a.lua"}, "", 640, h, 320, hh, true},
        // An option is never taken as a value or as the start file.
        {{"qzplayer", "-w", "-h", "480", "600"}, "", 600, 480, 300, 240, true},
        {{"qzplayer", "--fullscreen"}, "", w, h, hw, hh, false},
        // A later start file is ignored.
        {{"qzplayer", "a.lua", "b.lua"}, "a.lua", w, h, hw, hh, true},
    };
    for (const ArgumentCase& c : cases) {
        EngineSettings settings;
        settings.windowed = true;
        std::string joined;
        for (const std::string& a : c.arguments) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        EXPECT_EQ(applyArguments(c.arguments, settings), c.startFile);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        EXPECT_EQ(settings.halfWidth, c.halfWidth);
        EXPECT_EQ(settings.halfHeight, c.halfHeight);
        EXPECT_EQ(settings.windowed, c.windowed);
        // The requested values are the script's; the options never touch them.
        EXPECT_EQ(settings.requestedWidth, defaults.requestedWidth);
        EXPECT_EQ(settings.requestedHeight, defaults.requestedHeight);
    }
}

TEST(WinMainArguments, StartFileKindByExactEnding) {
    struct Case {
        const char* file;
        const char* levelPath;
        const char* scriptPath;
    };
    const Case cases[] = {
        {"levels/first.qzl", "levels/first.qzl", ""},
        {"game.qzs", "", "game.qzs"},
        {"game.lua", "", "game.lua"},
        {"game.luc", "", "game.luc"},
        {"GAME.LUA", "", ""},  // the ending is compared case-sensitively
        {"game.txt", "", ""},
        {"ua", "", ""},
        {"lua", "", "lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EngineSettings settings;
        classifyStartFile(c.file, settings);
        EXPECT_EQ(settings.levelPath, c.levelPath);
        EXPECT_EQ(settings.scriptPath, c.scriptPath);
    }
}

TEST(WinMainArguments, StartFileErrorNamesTheFileAndTheAcceptedKinds) {
    std::filesystem::create_directories("scenes/folder.lua");
    std::filesystem::create_directories("scenes/plain");
    struct Case {
        const char* file;
        const char* error;  // "" when the start goes on
    };
    const char* const kinds = " (.qzl level, .lua/.luc/.qzs script)";
    const Case cases[] = {
        {"GAME.LUA", "cannot start GAME.LUA: not a kind of file the player accepts"},
        {"notes.txt", "cannot start notes.txt: not a kind of file the player accepts"},
        {"--help", "cannot start --help: not a kind of file the player accepts"},
        {"scenes/plain", "cannot start scenes/plain: it is a folder, not a file the player accepts"},
        // A folder with a script's ending is still a folder.
        {"scenes/folder.lua", "cannot start scenes/folder.lua: it is a folder, not a file the player accepts"},
        // Known kinds go on, even when missing: loading them reports that.
        {"missing.lua", ""},
        {"levels/first.qzl", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EngineSettings settings;
        classifyStartFile(c.file, settings);
        const std::string expected = *c.error ? std::string(c.error) + kinds : "";
        EXPECT_EQ(startFileError(c.file, settings), expected);
    }
}

namespace {

constexpr uint32_t Marker = 0x0400 + 77;
std::vector<int> markerFrames;  // the frame count at each dispatch of the marker

int framesSoFar() {
    lua_State* L = Script::instance().luaState;
    lua_getglobal(L, "frames");
    const int frames = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return frames;
}

int64_t markerProcedure(platform::NativeWindow*, uint32_t message, uint64_t, int64_t) {
    if (message == Marker) {
        markerFrames.push_back(framesSoFar());
        platform::postQuitMessage();
    }
    return 0;
}

int postMarker(lua_State*) {
    platform::postMessage(nullptr, Marker);
    return 0;
}

}  // namespace

// A message posted during a frame is dispatched before the next frame, and the quit
// message ends the pump with no frame after it.
TEST(WindowLoopPump, MessagesComeBetweenFramesAndQuitEndsThePump) {
    const EngineSettingsScope settings;
    settings->logDroppedFrames = false;
    lua_State* L = Script::instance().luaState;
    lua_register(L, "postMarker", postMarker);
    ASSERT_TRUE(Script::instance().doString(
        "frames = 0 function perframe() frames = frames + 1 if frames == 2 then postMarker() end end"));

    const platform::WindowProcedure previous = platform::windowProcedure();
    platform::setWindowProcedure(markerProcedure);
    glWindow.visible = true;
    markerFrames.clear();
    AppRenderState render{hardware};
    pumpMessages(render);
    platform::setWindowProcedure(previous);

    EXPECT_EQ(framesSoFar(), 2);
    EXPECT_EQ(markerFrames, std::vector<int>{2});
    ASSERT_TRUE(Script::instance().doString("perframe = nil"));
}

// What escapes a stage of the run (the start-up, the frames) is reported and ends the run
// with a failure, instead of aborting the player.
TEST(WindowLoopStage, AnEscapingExceptionIsReportedAndFailsTheStage) {
    bool ran = false;
    EXPECT_TRUE(runStage([&] { ran = true; }));
    EXPECT_TRUE(ran);

    const struct {
        std::function<void()> stage;
        const char* logged;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "ERROR:engine error: std::bad_alloc"},
        {[] { throw std::length_error("vector::_M_default_append"); },
         "ERROR:engine error: vector::_M_default_append"},
        {[] { throw 7; }, "ERROR:engine error: unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(runStage(c.stage));
        const std::string shown = testing::internal::GetCapturedStderr();
        const std::string& line = Logs::instance().getLines().back();
        EXPECT_EQ(line.substr(line.find("]: ") + 3), c.logged);
        EXPECT_NE(shown.find("Error!: engine error: "), std::string::npos) << shown;
    }
}
