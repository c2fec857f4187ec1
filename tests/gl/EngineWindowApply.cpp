// engine.window.apply against a real window (runs under a private X server).
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "EngineSettingsScope.h"
#include "app/WindowProc.h"
#include "core/GLWindow.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "script/EngineTable.h"
#include "script/Script.h"

namespace {

// Drains the event queue, handing each event on until peekEvent finds none. The tests call it
// after a window is made, switched or destroyed, so that the events this caused are handled before
// the next step.
void pumpEvents() {
    platform::WindowEvent event;
    while (platform::peekEvent(event)) platform::dispatchEvent(event);
}

// Opens a real 640 x 480 window for each test and destroys it afterwards. The tests run Lua that
// sets requested values and calls engine.window.apply, then compare the engine settings, the
// window record and the client size the platform reports.
class EngineWindowApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::initVideo()) GTEST_SKIP() << "no display";
        static std::once_flag registered;
        // Once per process, not per test: the Script instance is shared by all the tests here.
        std::call_once(registered, registerEngineTable);
        // Messages other tests' windows left waiting would reach the window procedure.
        platform::WindowEvent stale;
        // The empty body drops the waiting events, where pumpEvents would dispatch them.
        while (platform::peekEvent(stale)) {
        }
        ASSERT_TRUE(registerWindowClass(classRecord));
        ASSERT_TRUE(readDesktopMode());

        // What the start-up does: requested values become current, then the window opens.
        settings->requestedWidth = settings->width = 640;
        settings->requestedHeight = settings->height = 480;
        // The window record is global, so it starts afresh here and keeps nothing from an earlier
        // test, such as a changed size or bit depth.
        glWindow = GLWindow();
        glWindow.classRecord = &classRecord;
        glWindow.title = "apply";
        glWindow.width = 640;
        glWindow.height = 480;
        glWindow.bitsPerPixel = 32;
        ASSERT_TRUE(createGLWindow(glWindow));
        pumpEvents();
    }

    void TearDown() override {
        destroyGLWindow(glWindow);
        pumpEvents();
    }

    static bool run(const std::string& text) { return Script::instance().doString(text); }

    // Reads a Lua expression by assigning it to the global __v and fetching that; the pop leaves
    // the Lua stack as it was. lua_tonumber gives 0 for a value that can't be converted to a
    // number, so an unexpected 0 may mean a wrong expression.
    static double number(const std::string& expression) {
        EXPECT_TRUE(run("__v = " + expression));
        lua_State* L = Script::instance().luaState;
        lua_getglobal(L, "__v");
        double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // The process's record at its defaults: the engine table binds its fields once.
    EngineSettingsScope settings;
    WindowClassRecord classRecord;
};

TEST_F(EngineWindowApplyTest, NothingRequestedLeavesTheWindowAlone) {
    // A marker in the record: a switch would overwrite it with the requested size.
    glWindow.width = 123;
    ASSERT_TRUE(run("engine.window.apply()"));
    EXPECT_EQ(glWindow.width, 123);
    EXPECT_EQ(engineSettings->width, 640);
}

TEST_F(EngineWindowApplyTest, WindowedResizeSwitchesTheOpenWindow) {
    platform::GLContextHandle context = glWindow.hRC;
    ASSERT_TRUE(run("engine.window.size.x = 800 engine.window.size.y = 600"));
    EXPECT_EQ(engineSettings->width, 640);  // nothing before apply
    ASSERT_TRUE(run("engine.window.apply()"));
    pumpEvents();
    EXPECT_EQ(engineSettings->width, 800);
    EXPECT_EQ(engineSettings->height, 600);
    EXPECT_EQ(engineSettings->bitDepth, 32);
    EXPECT_TRUE(engineSettings->windowed);
    EXPECT_EQ(glWindow.hRC, context);  // switched in place
    int w = 0, h = 0;
    ASSERT_TRUE(platform::windowClientSize(glWindow.hWnd, w, h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(number("engine.window.size.x"), 800);
}

TEST_F(EngineWindowApplyTest, SizeTheDisplayCannotHoldIsRefused) {
    // The limit comes from the display, so the edge cases suit the screen in use: with a limit of
    // 1280 x 1024 they are 1281 x 480 and 640 x 1025.
    const ScreenMode limit = largestWindowSize();
    ASSERT_GT(limit.width, 0);
    ASSERT_GT(limit.height, 0);
    struct Size { int width, height; };
    // Sizes that overflowed the driver in the swap, ended in an X error or wrapped in 16
    // bits; one pixel beyond the screen each way; sizes that are no size at all.
    const std::vector<Size> refused = {{65535, 65535}, {40000, 40000}, {100000, 480},
                                       {limit.width + 1, 480}, {640, limit.height + 1},
                                       {0, 480}, {640, -5}};
    for (const Size& size : refused) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        // The refusal's message is looked for on stderr, so capturing has to start before the
        // script calls apply.
        testing::internal::CaptureStderr();
        ASSERT_TRUE(run("engine.window.size.x = " + std::to_string(size.width) +
                        " engine.window.size.y = " + std::to_string(size.height) +
                        " engine.window.apply()"));
        pumpEvents();
        const std::string box = testing::internal::GetCapturedStderr();
        EXPECT_NE(box.find("Mode Switch Failed."), std::string::npos) << box;
        EXPECT_EQ(engineSettings->width, 640);
        EXPECT_EQ(engineSettings->height, 480);
        // A refusal also takes back the request: after 100000 x 480 the script reads 640 x 480
        // again, so a later apply doesn't repeat the refused size.
        EXPECT_EQ(number("engine.window.size.x"), 640);
        EXPECT_EQ(number("engine.window.size.y"), 480);
        int w = 0, h = 0;
        ASSERT_TRUE(platform::windowClientSize(glWindow.hWnd, w, h));
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
    }
    // The whole screen still fits.
    ASSERT_TRUE(run("engine.window.size.x = " + std::to_string(limit.width) +
                    " engine.window.size.y = " + std::to_string(limit.height) +
                    " engine.window.apply()"));
    pumpEvents();
    EXPECT_EQ(engineSettings->width, limit.width);
    EXPECT_EQ(number("engine.window.size.y"), limit.height);
}

TEST_F(EngineWindowApplyTest, FirstWindowBeyondTheScreenOpensAtTheScreenSize) {
    // SetUp has already opened a window; it has to go before a first opening can be tried with
    // another size.
    destroyGLWindow(glWindow);
    pumpEvents();
    const ScreenMode limit = largestWindowSize();
    glWindow.width = 100000;
    glWindow.height = 300;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(createGLWindow(glWindow));
    pumpEvents();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Mode Switch Failed."), std::string::npos);
    EXPECT_EQ(engineSettings->width, limit.width);
    // Each side is limited on its own: the width of 100000 is cut to the screen's, while the
    // height of 300 is kept.
    EXPECT_EQ(engineSettings->height, 300);
}

// The script leaves the size alone, so the depth by itself must set off the switch; the settings
// and the window record both take 24 while the width stays 640.
TEST_F(EngineWindowApplyTest, BitDepthAloneIsAChange) {
    ASSERT_TRUE(run("engine.window.bitDepth = 24 engine.window.apply()"));
    EXPECT_EQ(engineSettings->bitDepth, 24);
    EXPECT_EQ(glWindow.bitsPerPixel, 24);
    EXPECT_EQ(engineSettings->width, 640);
}

}  // namespace
