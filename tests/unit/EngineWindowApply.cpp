// engine.window.apply against a real window (runs under a private X server).
#include <gtest/gtest.h>

#include <string>

#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "script/EngineTable.h"
#include "script/Script.h"

namespace {

// Dispatches until the queue is empty, so that what a window operation has already queued is
// handled before the test goes on.
void pumpEvents() {
    platform::WindowEvent event;
    while (platform::peekEvent(event)) platform::dispatchEvent(event);
}

class EngineWindowApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::initVideo()) GTEST_SKIP() << "no display";
        if (!engineSettings) engineSettings = new EngineSettings();
        // A static local is initialised once per process, so the table is registered for the first
        // test and later tests see the stored result.
        static bool registered = registerEngineTable();
        ASSERT_TRUE(registered);
        *engineSettings = EngineSettings();
        ASSERT_TRUE(registerWindowClass(classRecord));
        ASSERT_TRUE(readDesktopMode());

        // What the start-up does: requested values become current, then the window opens.
        EngineSettings& s = *engineSettings;
        // Requested and current sizes start out equal, so apply finds no size change until a
        // script asks for one.
        s.requestedWidth = s.width = 640;
        s.requestedHeight = s.height = 480;
        glWindow = GLWindow();
        // The window record keeps a pointer into the fixture, so the window has to be destroyed in
        // TearDown, before the fixture goes.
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
    // Kept to show that the resize reuses the context: a window made anew would come with another
    // handle.
    platform::GLContextHandle context = glWindow.hRC;
    // Assigning to the table changes the request alone; the current width stays 640 until apply
    // runs.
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
    // Asks the platform for the real client area, since the settings and the record could agree
    // with each other while the window kept its old size.
    ASSERT_TRUE(platform::windowClientSize(glWindow.hWnd, w, h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    ASSERT_TRUE(run("__x = engine.window.size.x"));
    lua_State* L = Script::instance().luaState;
    lua_getglobal(L, "__x");
    EXPECT_EQ(lua_tonumber(L, -1), 800);
    lua_pop(L, 1);
}

TEST_F(EngineWindowApplyTest, BitDepthAloneIsAChange) {
    // The size request still equals the current 640 x 480, so the depth is what makes apply act.
    ASSERT_TRUE(run("engine.window.bitDepth = 24 engine.window.apply()"));
    EXPECT_EQ(engineSettings->bitDepth, 24);
    EXPECT_EQ(glWindow.bitsPerPixel, 24);
    EXPECT_EQ(engineSettings->width, 640);
}

}  // namespace
