/*
 * Drives the global mouse through its per-frame update() and checks the fields it leaves. Input
 * comes in two ways: the system cursor is placed with setCursorScreenPosition or xdotool, and
 * button and wheel messages go through windowProc or dispatchEvent. Messages are held until the
 * next update(), which turns them into edges that last one frame, while the cursor is read in
 * update() itself. Screen y grows downward and pos.y is its negative, so a cursor at (100, 50)
 * gives pos (100, -50). The mouse, the profiler's time factor, the window and the cursor display
 * count are shared by the process, so the fixture resets or restores them around each test.
 */
#include "input/Mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/WindowProc.h"
#include "core/GLWindow.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "core/System.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Window.h"
#include "render/passes/CursorPicture.h"
#include "EngineSettingsScope.h"
#include "ScriptEval.h"
#include "script/Script.h"

namespace {

using namespace platform;

// The tests that need the script table can run in any order or alone, so each calls this and the
// first one registers.
void registerTableOnce() {
    static std::once_flag registered;
    std::call_once(registered, registerMouseTable);
}

// TearDown also runs when SetUp skips or fails, and then works with the initial values of the
// members below.
class MouseTest : public testing::Test {
protected:
    void SetUp() override {
        if (!initVideo()) GTEST_SKIP() << "no display";
        static WindowClassRecord classRecord;
        ASSERT_TRUE(registerWindowClass(classRecord));
        // Drops the position, pending click and flags that the previous test left in the global.
        mouse = Mouse();
        savedTimeFactor = profiler.timeFactor;
        // At factor 1 the double-click limit is 10 frames, the number the gap tests count on.
        profiler.timeFactor = 1.0f;
        // TearDown closes glWindow: never a window another test keeps open.
        glWindow = GLWindow();
        cursorCount = cursorDisplayCount();
    }

    void TearDown() override {
        destroyGLWindow(glWindow);
        // A test that leaves virtual mode shows the system cursor once more.
        while (cursorDisplayCount() > cursorCount) showCursor(false);
        while (cursorDisplayCount() < cursorCount) showCursor(true);
        profiler.timeFactor = savedTimeFactor;
    }

    EngineSettingsScope settings;
    int cursorCount = 0;
    float savedTimeFactor = 1.0f;

    // Gives the window its client size, which is also what pos is clamped to and what the percent
    // fields are divided by.
    void open(int width, int height) {
        glWindow = GLWindow();
        glWindow.title = "mouse";
        glWindow.width = width;
        glWindow.height = height;
        glWindow.bitsPerPixel = 32;
        ASSERT_TRUE(createGLWindow(glWindow));
        // With the window at the screen's origin, screen and client points are the same, so the
        // tests can compare pos with the numbers they gave to setCursorScreenPosition.
        ASSERT_EQ(System::get().display->windowX, 0);
        ASSERT_EQ(System::get().display->windowY, 0);
    }

    // Both messages arrive before the next update(), so that one update sees the press and the
    // release together.
    static void click() {
        windowProc(nullptr, MessageLButtonDown, 0, 0);
        windowProc(nullptr, MessageLButtonUp, 0, 0);
    }
};

TEST_F(MouseTest, VirtualWindowedPositionFromClientPoint) {
    open(1024, 768);
    setCursorScreenPosition(100, 50);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.pos.x, 100.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, -50.0f);
    EXPECT_FLOAT_EQ(mouse.posPercent.x, 100.0f / 1024.0f);
    EXPECT_FLOAT_EQ(mouse.posPercent.y, -50.0f / 768.0f);
    // No start reading was taken, so the first movement counts from the (0, 0) of a new Mouse.
    EXPECT_FLOAT_EQ(mouse.change.x, 100.0f);
    EXPECT_FLOAT_EQ(mouse.change.y, -50.0f);

    setCursorScreenPosition(110, 45);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.pos.x, 110.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, -45.0f);
    EXPECT_FLOAT_EQ(mouse.change.x, 10.0f);
    // Moving up the screen is positive: -45 - (-50) = 5.
    EXPECT_FLOAT_EQ(mouse.change.y, 5.0f);
    EXPECT_FLOAT_EQ(mouse.changePercent.x, 10.0f / 1024.0f);
}

// The cursor read when a window starts is where movement counts from: the first frame
// does not report the distance from the window's corner, and keeps its button edges.
TEST_F(MouseTest, FirstFrameMovesFromTheStartReading) {
    open(1024, 768);
    setCursorScreenPosition(300, 200);
    // Pressed before the start reading, to show below that takeCursorAsStart leaves the press for
    // update() to report.
    windowProc(nullptr, MessageLButtonDown, 0, 0);
    mouse.takeCursorAsStart();
    EXPECT_FLOAT_EQ(mouse.pos.x, 300.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, -200.0f);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.change.x, 0.0f);
    EXPECT_FLOAT_EQ(mouse.change.y, 0.0f);
    EXPECT_TRUE(mouse.lDown);
    setCursorScreenPosition(310, 195);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.change.x, 10.0f);
    EXPECT_FLOAT_EQ(mouse.change.y, 5.0f);

    // Full screen: the movement is summed from the centre, where the start put the cursor.
    mouse = Mouse();
    engineSettings->windowed = false;
    // This is 188 right of and 284 above the centre (512, 384); the first update would report that
    // distance if the start had not moved the cursor.
    setCursorScreenPosition(700, 100);
    mouse.takeCursorAsStart();
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.change.x, 0.0f);
    EXPECT_FLOAT_EQ(mouse.change.y, 0.0f);
    EXPECT_FLOAT_EQ(mouse.pos.x, 0.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, 0.0f);
}

TEST_F(MouseTest, PositionBeyondTheWindowClampsPosButNotPercent) {
    open(320, 240);
    mouse.virtualMode = false;
    setCursorScreenPosition(400, 300);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.pos.x, 320.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, -240.0f);
    // The percent comes from the cursor as read, not from the clamped pos: 400 / 320 = 1.25, where
    // the clamped value would give 1.
    EXPECT_FLOAT_EQ(mouse.posPercent.x, 400.0f / 320.0f);
    EXPECT_FLOAT_EQ(mouse.posPercent.y, -300.0f / 240.0f);
}

// A cursor at rest beyond the window moves nothing: measured from the edge that held `pos`,
// it moved a fly camera by the same distance every frame. Moving out there, and back in, it
// moves by what it moved; a `pos` a script wrote is the start of the next movement.
TEST_F(MouseTest, ACursorAtRestBeyondTheWindowMovesNothing) {
    open(320, 240);
    for (const bool virtualMode : {true, false}) {
        mouse = Mouse();
        mouse.virtualMode = virtualMode;
        setCursorScreenPosition(400, 300);
        mouse.update();
        for (int frame = 0; frame < 3; ++frame) {
            mouse.update();
            EXPECT_FLOAT_EQ(mouse.change.x, 0.0f) << virtualMode << frame;
            EXPECT_FLOAT_EQ(mouse.change.y, 0.0f) << virtualMode << frame;
            EXPECT_FLOAT_EQ(mouse.pos.x, 320.0f) << virtualMode;
        }
        // pos stays clamped at (320, -240) here, so the 10s can only come from the readings: 410 -
        // 400 and -290 - (-300).
        setCursorScreenPosition(410, 290);
        mouse.update();
        EXPECT_FLOAT_EQ(mouse.change.x, 10.0f) << virtualMode;
        EXPECT_FLOAT_EQ(mouse.change.y, 10.0f) << virtualMode;
        // Counted from the last reading out there, not from the edge: 100 - 410 = -310, where the
        // edge would give 100 - 320 = -220.
        setCursorScreenPosition(100, 50);
        mouse.update();
        EXPECT_FLOAT_EQ(mouse.change.x, -310.0f) << virtualMode;
        EXPECT_FLOAT_EQ(mouse.change.y, 240.0f) << virtualMode;
        setCursorScreenPosition(400, 300);
        mouse.update();
        // The cursor stays at 400, yet the next change is 400 - 5 = 395: a pos that differs from
        // what update() left replaces the last reading as the starting point.
        mouse.pos.x = 5.0f;
        mouse.update();
        EXPECT_FLOAT_EQ(mouse.change.x, 395.0f) << virtualMode;
    }
}

TEST_F(MouseTest, FullScreenHoldsCursorAtHalfSizeAndSumsMovement) {
    open(1024, 768);
    engineSettings->windowed = false;
    // Each full-screen update measures the offset from half the window size, adds it to the sum
    // and puts the cursor back, so movement never runs out at a screen edge.
    setCursorScreenPosition(512 + 10, 384 + 5);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.change.x, 10.0f);
    EXPECT_FLOAT_EQ(mouse.change.y, -5.0f);
    EXPECT_FLOAT_EQ(mouse.pos.x, 10.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, -5.0f);
    int x = 0, y = 0;
    ASSERT_TRUE(cursorScreenPosition(x, y));
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 384);

    // Leftward past the edge: pos stops at 0, change still reports the movement.
    setCursorScreenPosition(512 - 30, 384);
    mouse.update();
    EXPECT_FLOAT_EQ(mouse.change.x, -30.0f);
    EXPECT_FLOAT_EQ(mouse.pos.x, 0.0f);
    // The sum itself is not clamped: 10 - 30 = -20 goes into the percent while pos.x is held at 0.
    EXPECT_FLOAT_EQ(mouse.posPercent.x, -20.0f / 1024.0f);
}

TEST_F(MouseTest, ButtonEdgesAndHeldState) {
    windowProc(nullptr, MessageRButtonDown, 0, 0);
    mouse.update();
    EXPECT_TRUE(mouse.rDown);
    EXPECT_TRUE(mouse.r);
    EXPECT_TRUE(mouse.rightButton());
    // With no new message the edge clears, but the held state stays until the release arrives.
    mouse.update();
    EXPECT_FALSE(mouse.rDown);
    EXPECT_TRUE(mouse.r);
    windowProc(nullptr, MessageRButtonUp, 0, 0);
    mouse.update();
    EXPECT_TRUE(mouse.rUp);
    EXPECT_FALSE(mouse.r);

    // A press and release within one frame must not get lost: both edges show, and the button ends
    // up not held.
    windowProc(nullptr, MessageMButtonDown, 0, 0);
    windowProc(nullptr, MessageMButtonUp, 0, 0);
    mouse.update();
    EXPECT_TRUE(mouse.mDown);
    EXPECT_TRUE(mouse.mUp);
    EXPECT_FALSE(mouse.m);
}

// The gap is the number of updates from the one that sees the first click to the one that sees the
// second. At time factor 1 a gap of 9 is still a double click and 10 is not.
TEST_F(MouseTest, DoubleClickWithinTheLimit) {
    struct Case { int gap; bool doubleClick; };
    for (Case c : {Case{1, true}, Case{5, true}, Case{9, true}, Case{10, false}, Case{14, false}}) {
        // A new Mouse, so that a click left pending by the previous case cannot pair with this
        // one.
        mouse = Mouse();
        click();
        mouse.update();
        EXPECT_FALSE(mouse.lDouble);
        // The update that saw the first click counts as one, so gap - 1 idle updates are left; gap
        // 1 has none.
        for (int i = 1; i < c.gap; ++i) mouse.update();
        click();
        mouse.update();
        EXPECT_EQ(mouse.lDouble, c.doubleClick) << "gap " << c.gap;
        // lDouble is an edge too and lasts a single frame.
        mouse.update();
        EXPECT_FALSE(mouse.lDouble) << "gap " << c.gap;
    }
}

TEST_F(MouseTest, DoubleClickLimitFollowsTheTimeFactor) {
    profiler.timeFactor = 2.0f;  // 30 frames per second: the limit is 5 frames
    click();
    mouse.update();
    // Five idle updates make the gap 6, past the limit of 5 but well inside the 10 of factor 1, so
    // only the factor can refuse it.
    for (int i = 1; i < 6; ++i) mouse.update();
    click();
    mouse.update();
    EXPECT_FALSE(mouse.lDouble);
}

TEST_F(MouseTest, LateSecondClickDropsTheFirstAndTheThirdStartsAgain) {
    click();
    mouse.update();
    // Eleven idle updates make the gap 12, past the limit of 10.
    for (int i = 1; i < 12; ++i) mouse.update();
    click();  // too late: dropped, starts nothing
    mouse.update();
    EXPECT_FALSE(mouse.lDouble);
    EXPECT_FALSE(mouse.clickPending);
    mouse.update();
    // This comes only 2 updates after the late click. Had that one been kept as a first click, the
    // check below would see a double click.
    click();  // starts the next attempt
    mouse.update();
    EXPECT_FALSE(mouse.lDouble);
    mouse.update();
    click();
    mouse.update();
    EXPECT_TRUE(mouse.lDouble);
}

TEST_F(MouseTest, MovementBetweenTheClicksPreventsTheDoubleClick) {
    open(640, 480);
    setCursorScreenPosition(100, 100);
    mouse.update();
    click();
    mouse.update();
    // The second click comes one update after the first, well within the time limit, so only the 6
    // pixels moved can refuse it.
    setCursorScreenPosition(106, 100);
    click();
    mouse.update();
    EXPECT_FALSE(mouse.lDouble);
}

// Whatever a script writes into pos, the next windowed update reads the cursor again, and
// a second click after a huge jump is no double click.
TEST_F(MouseTest, ScriptWrittenPositionIsReplacedByTheNextUpdate) {
    open(640, 480);
    setCursorScreenPosition(100, 50);
    // The first four are extremes that the distance check must refuse, NaN and infinity included.
    // 99 is one pixel from the real 100 and must still pass as a double click.
    const float written[] = {1e30f, -1e30f, std::nanf(""), INFINITY, 99.0f};
    for (float value : written) {
        mouse = Mouse();
        mouse.update();
        click();
        mouse.update();
        mouse.pos.x = value;
        click();
        mouse.update();
        EXPECT_FLOAT_EQ(mouse.pos.x, 100.0f) << value;
        EXPECT_FLOAT_EQ(mouse.pos.y, -50.0f) << value;
        // Comparing with 99 is false for NaN as well, so the expected result holds for each value
        // in the list.
        EXPECT_EQ(mouse.lDouble, value == 99.0f) << value;
    }
}

TEST_F(MouseTest, WheelNotchesGiveOneFrameOfWheelUp) {
    // Three notches before one update still give a single true flag; their number is not kept in
    // it.
    for (int i = 0; i < 3; ++i) dispatchEvent(translateWheel(nullptr, 1));
    mouse.update();
    EXPECT_TRUE(mouse.wheelUp);
    EXPECT_FALSE(mouse.wheelDown);
    mouse.update();
    EXPECT_FALSE(mouse.wheelUp);
    dispatchEvent(translateWheel(nullptr, -2));
    mouse.update();
    EXPECT_TRUE(mouse.wheelDown);
}

// Buttons and the wheel through the X server.
TEST_F(MouseTest, RealClicksAndWheelReachTheMouseState) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    open(320, 240);
    ASSERT_EQ(std::system("xdotool mousemove 60 40"), 0);
    WindowEvent event;
    // The window is shown under the pointer before the clicks.
    ASSERT_EQ(std::system("timeout 60 xdotool search --sync --onlyvisible --name '^mouse$' >/dev/null"), 0);
    while (peekEvent(event)) dispatchEvent(event);
    // In X, button 1 is the left button and button 4 is a wheel notch up.
    ASSERT_EQ(std::system("xdotool click 1 click 4"), 0);
    // The events come from the server at their own pace, so the loop dispatches until both the
    // release and the notch are held in the mouse. Updating earlier could split them over two
    // frames and fail the checks below. The deadline ends the wait if they never come.
    const uint64_t end = platform::tickCount() + 60000;
    while (!(mouse.lUpEvent && mouse.wheelUpEvent) && platform::tickCount() < end) {
        if (peekEvent(event)) dispatchEvent(event);
    }
    mouse.update();
    EXPECT_TRUE(mouse.lDown);
    EXPECT_TRUE(mouse.lUp);
    EXPECT_FALSE(mouse.l);
    EXPECT_TRUE(mouse.wheelUp);
    EXPECT_FALSE(mouse.wheelDown);
    EXPECT_FLOAT_EQ(mouse.pos.x, 60.0f);
    EXPECT_FLOAT_EQ(mouse.pos.y, -40.0f);
}

// A pointer warped into the window by another client, with no button event after it, moves
// pos at the next update.
TEST_F(MouseTest, PositionFollowsAPointerMovedByAnotherClient) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    open(320, 240);
    mouse.update();
    // The search matches the title that open() sets, and %1 stands for the window it found, so the
    // coordinates count from that window's corner.
    const std::string move =
        "timeout 60 xdotool search --sync --onlyvisible --name '^mouse$' mousemove --window %1 ";
    struct Point { int x, y; };
    for (Point p : {Point{70, 30}, Point{150, 200}, Point{151, 200}}) {
        ASSERT_EQ(std::system((move + std::to_string(p.x) + " " + std::to_string(p.y)).c_str()), 0);
        // No events are dispatched in this loop, so the new position has to come from update()
        // asking for the pointer itself.
        mouse.update();
        EXPECT_FLOAT_EQ(mouse.pos.x, static_cast<float>(p.x)) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(mouse.pos.y, static_cast<float>(-p.y)) << p.x << "," << p.y;
    }
}

TEST_F(MouseTest, SystemCursorDisplayCount) {
    ASSERT_TRUE(cursorShown());
    const int start = cursorDisplayCount();
    // Hides and shows are counted: after two hides one show is not enough, and the second brings
    // the count back to its start.
    hideCursor();
    hideCursor();
    Mouse::showSystemCursor();
    EXPECT_FALSE(cursorShown());
    Mouse::showSystemCursor();
    EXPECT_TRUE(cursorShown());
    EXPECT_EQ(cursorDisplayCount(), start);

    // Leaving virtual mode shows the system cursor once; going back hides it once.
    mouse.virtualMode = false;
    mouse.update();
    EXPECT_EQ(cursorDisplayCount(), start + 1);
    // The count moves only when the mode changes; an update that showed the cursor every frame
    // would drive it up without end.
    mouse.update();
    EXPECT_EQ(cursorDisplayCount(), start + 1);
    mouse.virtualMode = true;
    mouse.update();
    EXPECT_EQ(cursorDisplayCount(), start);
}

TEST_F(MouseTest, ScriptTableBindsLiveValues) {
    registerTableOnce();
    const auto eval = evalScript;
    EXPECT_EQ(eval("mouse.virtual"), "true");
    EXPECT_EQ(eval("mouse.visible"), "true");
    EXPECT_EQ(eval("mouse.color.a"), "1");
    EXPECT_EQ(eval("type(mouse.load)"), "function");
    for (const char* name : {"l", "lUp", "lDown", "lDouble", "r", "rUp", "rDown", "m", "mUp",
                             "mDown", "wheelUp", "wheelDown"})
        EXPECT_EQ(eval(std::string("mouse.") + name), "false") << name;

    // Written from C++ with no update or new registration in between, so the script can only see
    // the values by reading the live object.
    mouse.pos = Vector2(12.0f, -34.0f);
    mouse.changePercent.y = 0.5f;
    EXPECT_EQ(eval("mouse.pos.x"), "12");
    EXPECT_EQ(eval("mouse.pos.y"), "-34");
    EXPECT_EQ(eval("mouse.changePercent.y"), "0.5");
    // The other direction: what a script assigns lands in the C++ fields at once.
    ASSERT_TRUE(Script::instance().doString("mouse.virtual = false mouse.color.g = 0.25"));
    EXPECT_FALSE(mouse.virtualMode);
    EXPECT_FLOAT_EQ(mouse.color.g, 0.25f);
    // Still 0 although pos.x is 12, because the percent is worked out in update() and none has
    // run.
    EXPECT_EQ(eval("mouse.posPercent.x"), "0");
    EXPECT_EQ(eval("mouse.change.y"), "0");
}

TEST_F(MouseTest, LoadThatFailsKeepsTheCursorAndReports) {
    registerTableOnce();
    // Marker values with no real texture behind them, there only to show that a failed load leaves
    // both fields alone.
    mouse.cursorTexture = 7;
    mouse.cursorSize = Vector2(16.0f, 8.0f);
    struct Case { const char* call; std::string message; };
    const Case cases[] = {
        {"mouse.load('missing.bmp')", "Error loading file 'missing.bmp', File Not Found : " +
                                          Path("missing.bmp").absolute() + ": no such file or directory"},
        {"mouse.load()", "mouse.load args error"},
        {"mouse.load(12)", "Error loading file '12'"},
        {"mouse.load({})", "mouse.load args error"},
    };
    for (const Case& c : cases) {
        // A failed load is reported as a message and is not a script error, so the call itself
        // succeeds.
        ASSERT_TRUE(Script::instance().doString(c.call)) << c.call;
        const auto& entries = ScriptMessages::instance().getEntries();
        ASSERT_FALSE(entries.empty());
        // Messages pile up over the cases, so only the newest entry is compared. The number 12 is
        // taken as a file name, while a table or no argument is an argument error.
        EXPECT_EQ(entries.back(), c.message) << c.call;
        EXPECT_EQ(mouse.cursorTexture, 7) << c.call;
        EXPECT_FLOAT_EQ(mouse.cursorSize.x, 16.0f) << c.call;
    }
}

}  // namespace
