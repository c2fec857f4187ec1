/*
 * Drives the engine's window on a real display through opening, mode switches, reuse of the
 * start-up probe's window, resizing and closing, then feeds its window procedure the messages of
 * the platform layer. The tests share globals such as glWindow, probeWindow, engineSettings and
 * the event queue. The fixture therefore gives each test a fresh glWindow and an empty queue, with
 * the window class registered and the desktop mode read before a window opens, and destroys the
 * window afterwards. WindowProcTest adds an open 640 x 480 window and sends messages straight to
 * windowProc or as events through dispatchEvent. Without a display the tests are skipped.
 */
#include "core/GLWindow.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "EngineSettingsScope.h"
#include "app/WinMain.h"
#include "app/WindowProc.h"
#include "core/Logger.h"
#include "core/System.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Signals.h"
#include "platform/Window.h"
#include "render/device/Hardware.h"

namespace {

// Searches again from one character past each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Log lines carry a time prefix.
bool logHas(const std::string& line) {
    // Compares only the end of each logged line, which steps over the prefix. The length is tested
    // first because the unsigned subtraction would wrap round for a line shorter than the one
    // looked for.
    for (const std::string& logged : Logs::instance().getLines())
        if (logged.size() >= line.size() && logged.compare(logged.size() - line.size(), line.size(), line) == 0)
            return true;
    return false;
}

// Drains what the pump has waiting, so one test's messages do not reach the next.
void drainEvents() {
    platform::WindowEvent event;
    // Each successful peek takes its event off the queue, so the loop ends once nothing is left.
    // The events are dropped, not dispatched.
    while (platform::peekEvent(event)) {
    }
}

// Prepares everything up to the call of open but opens nothing itself, so a test can still change
// the title, the colour depth or the probe's window first.
class GLWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!platform::initVideo()) GTEST_SKIP() << "no display";
        ASSERT_TRUE(registerWindowClass(classRecord));
        ASSERT_TRUE(readDesktopMode());
        // Wipes the whole record, handles included, so the fields below have to be set after it.
        glWindow = GLWindow();
        glWindow.classRecord = &classRecord;
        glWindow.title = "test";
        glWindow.bitsPerPixel = 32;
        drainEvents();
    }

    void TearDown() override {
        // Google Test calls TearDown even after a skipped or failed SetUp, so this also runs for a
        // window that was never opened, and a second time for one the test has destroyed itself.
        destroyGLWindow(glWindow);
        drainEvents();
    }

    // A true result means that a window is open, not that it is full screen: where the mode is
    // missing, the call succeeds with glWindow.fullScreen set back to false. Title and colour
    // depth stay as SetUp or the test left them.
    bool open(int width, int height, bool fullScreen) {
        glWindow.width = width;
        glWindow.height = height;
        glWindow.fullScreen = fullScreen;
        return createGLWindow(glWindow);
    }

    EngineSettingsScope settings;
    // glWindow points at this member. TearDown runs before the fixture's members are destroyed, so
    // the record outlives the window made from it.
    WindowClassRecord classRecord;
};

// Message boxes come out on standard error here, so the tests capture that stream and count this
// text in it.
const char* const modeSwitchBox = "Error: Mode Switch Failed. Running In Windowed Mode.";

TEST_F(GLWindowTest, WindowedWindowHasCurrentContextWithDepthBuffer) {
    ASSERT_TRUE(open(640, 480, false));
    EXPECT_TRUE(glWindow.created);
    EXPECT_TRUE(glWindow.visible);
    ASSERT_NE(glWindow.hRC, nullptr);
    EXPECT_EQ(platform::currentGLContext(), glWindow.hRC);
    // Starts at 0, so a query that writes nothing fails the check below.
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    GLint doubleBuffer = 0;
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_TRUE(doubleBuffer);
    int w = 0, h = 0;
    // The client size is the drawing area without the frame, and that is what has to match the
    // size asked for.
    ASSERT_TRUE(platform::windowClientSize(glWindow.hWnd, w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(engineSettings->width, 640);
    EXPECT_EQ(engineSettings->height, 480);
    EXPECT_EQ(engineSettings->requestedWidth, 640);
    EXPECT_EQ(engineSettings->requestedHeight, 480);
    EXPECT_TRUE(logHas("window creation success"));

    glClear(GL_COLOR_BUFFER_BIT);
    platform::swapBuffers(glWindow.hWnd);
    // glGetError returns an error recorded by any GL call since it was last read, so this covers
    // more than the clear and the swap.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLWindowTest, FullScreenAtMissingModeFallsBackToOneWindowWithOneBox) {
    testing::internal::CaptureStderr();
    // Relies on the display having no 800 x 600 mode. The size asked for must survive the
    // fall-back even though full screen does not.
    ASSERT_TRUE(open(800, 600, true));
    std::string boxes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(boxes, modeSwitchBox), 1) << boxes;
    EXPECT_FALSE(glWindow.fullScreen);
    EXPECT_TRUE(glWindow.created);
    EXPECT_FALSE(platform::windowIsFullScreen(glWindow.hWnd));
    EXPECT_EQ(platform::windowStyle(glWindow.hWnd), platform::WindowStyle::Overlapped);
    EXPECT_EQ(platform::currentGLContext(), glWindow.hRC);
    EXPECT_EQ(engineSettings->width, 800);
    EXPECT_EQ(engineSettings->height, 600);

    platform::DisplayModeInfo mode;
    // Asks the display itself: a failed switch must leave it in the desktop's mode.
    ASSERT_TRUE(platform::currentDisplayMode(mode));
    EXPECT_EQ(mode.width, desktopMode.width);
    EXPECT_EQ(mode.height, desktopMode.height);

    // The window draws.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Read before any swap, since the back buffer's contents are undefined after one.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[1], 255);
}

TEST_F(GLWindowTest, SwitchingToMissingModeKeepsWindowAndShowsBoxOnce) {
    ASSERT_TRUE(open(640, 480, false));
    testing::internal::CaptureStderr();
    // Success here means that the window can be used at the new size, although it stayed windowed.
    EXPECT_TRUE(applyWindowSettings(800, 600, 32, true));
    std::string boxes = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(boxes, modeSwitchBox), 1) << boxes;
    EXPECT_FALSE(glWindow.fullScreen);
    EXPECT_TRUE(glWindow.created);
    EXPECT_TRUE(platform::windowIsShown(glWindow.hWnd));
    EXPECT_EQ(engineSettings->width, 800);
    EXPECT_EQ(engineSettings->height, 600);
}

TEST_F(GLWindowTest, FullScreenAtScreenSizeAndBackKeepsTexturesAndRestoresDesktop) {
    // The count is a running total for the process, so it is compared with its value at the start
    // and not with a fixed number.
    const int cursorCount = platform::cursorDisplayCount();
    ASSERT_TRUE(open(640, 480, false));
    platform::GLContextHandle context = glWindow.hRC;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Textures live in the context, so this one shows whether a switch threw the context away. The
    // channels differ, so a mixed-up order would show as well.
    const unsigned char texel[4] = {10, 20, 30, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);

    testing::internal::CaptureStderr();
    // The desktop's own size and depth form a mode the display is sure to have, so this switch
    // goes through without a box.
    ASSERT_TRUE(applyWindowSettings(desktopMode.width, desktopMode.height, desktopMode.bitsPerPixel, true));
    EXPECT_EQ(countOf(testing::internal::GetCapturedStderr(), modeSwitchBox), 0);
    EXPECT_TRUE(glWindow.fullScreen);
    EXPECT_TRUE(platform::windowIsFullScreen(glWindow.hWnd));
    EXPECT_TRUE(platform::windowIsTopmost(glWindow.hWnd));
    EXPECT_EQ(currentMode.width, desktopMode.width);
    EXPECT_EQ(currentMode.height, desktopMode.height);
    EXPECT_EQ(platform::cursorDisplayCount(), cursorCount - 1);
    EXPECT_EQ(engineSettings->width, desktopMode.width);

    ASSERT_TRUE(applyWindowSettings(640, 480, 32, false));
    EXPECT_FALSE(glWindow.fullScreen);
    EXPECT_FALSE(platform::windowIsFullScreen(glWindow.hWnd));
    EXPECT_EQ(platform::windowStyle(glWindow.hWnd), platform::WindowStyle::Overlapped);
    EXPECT_EQ(currentMode.width, desktopMode.width);
    EXPECT_EQ(currentMode.height, desktopMode.height);
    EXPECT_EQ(currentMode.bitsPerPixel, desktopMode.bitsPerPixel);
    // currentMode is the engine's own record, so the display is asked as well.
    platform::DisplayModeInfo mode;
    ASSERT_TRUE(platform::currentDisplayMode(mode));
    EXPECT_EQ(mode.width, desktopMode.width);
    EXPECT_EQ(mode.height, desktopMode.height);
    int w = 0, h = 0;
    platform::windowClientSize(glWindow.hWnd, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(engineSettings->width, 640);

    // Same context, and the texture made before the switches is still there.
    EXPECT_EQ(glWindow.hRC, context);
    EXPECT_EQ(platform::currentGLContext(), context);
    EXPECT_TRUE(glIsTexture(texture));
    unsigned char read[4] = {};
    // Reads whichever texture is bound, so the binding made before the switches has to have
    // survived too.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read);
    EXPECT_EQ(read[0], 10);
    EXPECT_EQ(read[2], 30);
}

// However the window moves between modes, the cursor is hidden exactly while it is full
// screen.
TEST_F(GLWindowTest, ModeSwitchesKeepTheCursorCountBalanced) {
    const int start = platform::cursorDisplayCount();
    const int fullW = desktopMode.width, fullH = desktopMode.height, bits = desktopMode.bitsPerPixel;
    ASSERT_TRUE(open(640, 480, false));
    // Only the cursor count matters in this test, so the boxes are captured to keep them out of
    // the output, and their text is dropped.
    testing::internal::CaptureStderr();
    // The field hidden says how far the cursor count must lie below its start after the step.
    struct Step { int width, height; bool fullScreen; int hidden; };
    // The second and fourth rows repeat the row before them: asking again for the state the window
    // is in must not hide or show the cursor a second time.
    const Step steps[] = {
        {fullW, fullH, true, 1},  {fullW, fullH, true, 1}, {640, 480, false, 0},
        {640, 480, false, 0},     {fullW, fullH, true, 1}, {800, 600, true, 1},
        {640, 480, false, 0},
    };
    for (const Step& step : steps) {
        applyWindowSettings(step.width, step.height, step.fullScreen ? bits : 32, step.fullScreen);
        EXPECT_EQ(platform::cursorDisplayCount(), start - step.hidden)
            << step.width << "x" << step.height << (step.fullScreen ? " full screen" : "");
    }

    // Full screen, then a switch to a missing mode, then the window goes.
    applyWindowSettings(fullW, fullH, bits, true);
    applyWindowSettings(800, 600, bits, true);
    EXPECT_FALSE(glWindow.fullScreen);
    // Destroyed here and not left to TearDown, so that the cursor count and the display mode can
    // be checked once the window has gone.
    destroyGLWindow(glWindow);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(platform::cursorDisplayCount(), start);
    EXPECT_FALSE(platform::displayModeChanged());
}

TEST_F(GLWindowTest, DestroyingFullScreenWindowRestoresDisplayAndCursor) {
    const int cursorCount = platform::cursorDisplayCount();
    ASSERT_TRUE(open(desktopMode.width, desktopMode.height, true));
    EXPECT_TRUE(platform::windowIsFullScreen(glWindow.hWnd));
    EXPECT_TRUE(platform::displayModeChanged());
    EXPECT_TRUE(destroyGLWindow(glWindow));
    // The record has to look unopened again: the same glWindow goes into another open below, and
    // TearDown destroys it once more.
    EXPECT_FALSE(glWindow.created);
    EXPECT_EQ(glWindow.hWnd, nullptr);
    EXPECT_EQ(glWindow.hRC, nullptr);
    EXPECT_FALSE(platform::displayModeChanged());
    EXPECT_EQ(platform::cursorDisplayCount(), cursorCount);
    EXPECT_EQ(platform::currentGLContext(), nullptr);

    // GL calls and swaps without a context do nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    platform::swapBuffers(nullptr);
    platform::swapBuffers(glWindow.hWnd);

    // A window can be made again afterwards.
    ASSERT_TRUE(open(320, 240, false));
}

TEST_F(GLWindowTest, FailedCreationLogsAndLeavesNoWindow) {
    // Windows other tests of the process keep open stay the newest.
    platform::NativeWindow* const before = platform::activeWindow();
    const std::size_t logged = Logs::instance().getLines().count();
    // The width of 0 is what makes the creation fail.
    EXPECT_FALSE(open(0, 480, false));
    const auto& lines = Logs::instance().getLines();
    // Without this check, back() could return a line logged before the call, or be called on an
    // empty log.
    ASSERT_GT(lines.count(), logged);
    EXPECT_TRUE(lines.back().ends_with("window creation failed")) << lines.back();
    EXPECT_FALSE(glWindow.created);
    EXPECT_EQ(glWindow.hWnd, nullptr);
    EXPECT_EQ(platform::activeWindow(), before);
}

TEST_F(GLWindowTest, CreateOnExistingWindowSwitchesInPlace) {
    ASSERT_TRUE(open(640, 480, false));
    platform::NativeWindow* window = glWindow.hWnd;
    platform::GLContextHandle context = glWindow.hRC;
    glWindow.width = 500;
    glWindow.height = 400;
    // The record still holds the open window, so this call is a resize. Unchanged handles
    // afterwards mean that the context, and with it the GL objects, was kept.
    ASSERT_TRUE(createGLWindow(glWindow));
    EXPECT_EQ(glWindow.hWnd, window);
    EXPECT_EQ(glWindow.hRC, context);
    EXPECT_EQ(engineSettings->width, 500);
    EXPECT_EQ(engineSettings->height, 400);
}

// The start-up probe's window and context become the engine's window where their surface
// is the one asked for: no second window is made. Otherwise they go, and a new window opens.
TEST_F(GLWindowTest, TheProbesWindowBecomesTheWindowWhereItHasTheSurfaceAskedFor) {
    struct Case {
        const char* what;
        int bitsPerPixel;
        bool fullScreen;
        bool reused;
    };
    // The probe's window is the same in each row, 640 x 480 with 24 colour bits; only the request
    // differs. A request for 32 bits per pixel counts as met by it, one for 16 does not.
    const Case cases[] = {
        {"the probe's surface", 32, false, true},
        {"a failed full-screen switch, windowed at the outer size", 32, true, true},
        {"16-bit colour", 16, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The address of this variable is the probe window's user data, a tag that tells the
        // untouched probe window from one the engine has taken over or closed.
        int marker = 0;
        platform::PixelFormat format;
        format.colourBits = 24;
        platform::NativeWindow* probe = platform::createWindow("t", 0, 0, 640, 480, platform::WindowStyle::Overlapped,
                                                              false, false, format, &marker);
        ASSERT_NE(probe, nullptr);
        platform::GLContextHandle context = platform::createGLContext(probe);
        ASSERT_TRUE(platform::makeContextCurrent(probe, context));
        // Leaves no context current, the state in which a passing probe leaves its own.
        platform::makeNoContextCurrent();
        // From here on probeWindow holds the window. Opening the engine's window has to clear both
        // handles whether it takes the window or closes it, or a later open could find a window
        // already used.
        probeWindow.hWnd = probe;
        probeWindow.hRC = context;

        glWindow.bitsPerPixel = c.bitsPerPixel;
        testing::internal::CaptureStderr();
        // The size differs from the probe's 640 x 480, so a reused window has to be resized as
        // well.
        ASSERT_TRUE(open(800, 600, c.fullScreen));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(probeWindow.hWnd, nullptr);
        EXPECT_EQ(probeWindow.hRC, nullptr);
        if (c.reused) {
            EXPECT_EQ(glWindow.hWnd, probe);
            EXPECT_EQ(glWindow.hRC, context);
        } else {
            // The handles are not compared, because a new window could be given the address of the
            // destroyed one. The tag tells them apart.
            EXPECT_NE(platform::windowUserData(probe), &marker) << "the probe's window is still there";
        }
        // As a new window: the creation message reached the window procedure, and the window
        // is shown at its size with its context current.
        EXPECT_EQ(platform::windowUserData(glWindow.hWnd), &glWindow);
        EXPECT_TRUE(platform::windowIsShown(glWindow.hWnd));
        EXPECT_EQ(platform::currentGLContext(), glWindow.hRC);
        int w = 0, h = 0;
        ASSERT_TRUE(platform::windowClientSize(glWindow.hWnd, w, h));
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_EQ(engineSettings->width, 800);
        EXPECT_EQ(engineSettings->height, 600);
        glClear(GL_COLOR_BUFFER_BIT);
        platform::swapBuffers(glWindow.hWnd);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // SetUp runs once for the whole loop, so each case has to clean up itself. With this
        // window still open, the next open would switch it in place and never look at the probe's.
        destroyGLWindow(glWindow);
        drainEvents();
    }
}

// A passing probe keeps its hidden window and context, no context current, for the engine's
// window to take; a start that ends before its window opens lets them go.
TEST_F(GLWindowTest, APassingProbeKeepsItsWindowForTheEngineWindowOrTheEnd) {
    // Both ways out are tried: the engine's window takes the kept one, or the window class is
    // unregistered while the probe's window is still waiting.
    for (const bool windowOpens : {true, false}) {
        SCOPED_TRACE(windowOpens ? "the window opens" : "the start ends first");
        ASSERT_TRUE(probeGraphicsCard(hardware));
        platform::NativeWindow* kept = probeWindow.hWnd;
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(probeWindow.hRC, nullptr);
        EXPECT_FALSE(platform::windowIsShown(kept));
        EXPECT_EQ(platform::currentGLContext(), nullptr);
        if (windowOpens) {
            ASSERT_TRUE(open(640, 480, false));
            EXPECT_EQ(glWindow.hWnd, kept);
            EXPECT_TRUE(platform::windowIsShown(kept));
            EXPECT_EQ(platform::currentGLContext(), glWindow.hRC);
            destroyGLWindow(glWindow);
        } else {
            // Unregistering the class has to destroy the kept window too, as no engine window will
            // ever take it.
            unregisterWindowClass(classRecord);
            EXPECT_FALSE(platform::windowAlive(kept));
            // Puts the class back as SetUp left it.
            ASSERT_TRUE(registerWindowClass(classRecord));
        }
        EXPECT_EQ(probeWindow.hWnd, nullptr);
        EXPECT_EQ(probeWindow.hRC, nullptr);
        drainEvents();
    }
}

// Every mode the display offers is listed in its order, a rate of 0 (the display does not
// say, as under the test's X server) included.
TEST_F(GLWindowTest, DisplayModeListKeepsEveryModeInTheDisplaysOrder) {
    const std::vector<platform::DisplayModeInfo> all = platform::displayModes();
    // Guards the front() calls below, which are undefined on an empty list.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().width, desktopMode.width);
    EXPECT_EQ(all.front().bitsPerPixel, 32);  // the X depth 24 counts as 32
    const std::vector<DisplayMode> listed = listDisplayModes();
    // The loop indexes both lists by the same position, so it must not run if their lengths
    // differ.
    ASSERT_EQ(listed.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(listed[i].width, all[i].width) << i;
        EXPECT_EQ(listed[i].height, all[i].height) << i;
        EXPECT_EQ(listed[i].bitsPerPixel, all[i].bitsPerPixel) << i;
        EXPECT_EQ(listed[i].frequency, all[i].frequency) << i;
    }
}

// A blocked wait (the minimised window's pump) still sees posted messages and signals.
TEST_F(GLWindowTest, WaitingPumpWakesForPostedMessagesAndSignals) {
    platform::WindowEvent event;
    // Posted before the wait begins, so the wait has to look at the queue before it goes to sleep.
    platform::postMessage(nullptr, platform::MessageQuit);
    platform::waitEvent(event);
    EXPECT_EQ(event.message, platform::MessageQuit);

    // The delay gives the main thread time to block in waitEvent. In a threaded program raise
    // signals the calling thread, so the handler runs in the sender and has to wake a different
    // thread.
    std::thread sender([] {
        platform::sleepMs(150);
        std::raise(SIGUSR1);
    });
    const uint64_t start = platform::tickCount();
    platform::waitEvent(event);
    // Joined before the checks, since a std::thread destroyed while still joinable ends the
    // process.
    sender.join();
    EXPECT_EQ(event.message, platform::MessageToggleFullScreen);
    // Woken by the signal, not by a time-out of its own (generous for a busy machine).
    EXPECT_LT(platform::tickCount() - start, 30000u);
}

// The window system's own size changes reach the settings through the pump.
TEST_F(GLWindowTest, ResizeByTheWindowSystemUpdatesCurrentAndRequestedSize) {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    // xdotool finds the window by its name, so it gets a title of its own. The ^ and $ in the
    // search keep longer titles from matching.
    glWindow.title = "resize-me";
    ASSERT_TRUE(open(640, 480, false));
    ASSERT_EQ(std::system("xdotool search --name '^resize-me$' windowsize 500 300"), 0);
    // The new size arrives as an event some time after xdotool has returned, so the loop pumps
    // until it shows or the deadline passes. After a time-out the checks below report the failure.
    const uint64_t end = platform::tickCount() + 60000;
    platform::WindowEvent event;
    while (engineSettings->width != 500 && platform::tickCount() < end) {
        if (platform::peekEvent(event)) platform::dispatchEvent(event);
        else platform::sleepMs(5);
    }
    EXPECT_EQ(engineSettings->width, 500);
    EXPECT_EQ(engineSettings->height, 300);
    EXPECT_EQ(engineSettings->requestedWidth, 500);
    EXPECT_EQ(engineSettings->requestedHeight, 300);
    EXPECT_TRUE(glWindow.visible);
}

// windowProc with the messages the layer delivers.
class WindowProcTest : public GLWindowTest {
protected:
    void SetUp() override {
        GLWindowTest::SetUp();
        // GTEST_SKIP returns only from the SetUp it stands in, so this one has to ask before it
        // goes on to open a window.
        if (IsSkipped()) return;
        ASSERT_TRUE(open(640, 480, false));
        // Reset after the window has opened, so input events that came with the opening do not add
        // to the exact counts the tests compare.
        keyboard = Keyboard();
        mouse = Mouse();
    }

    // Goes round the queue and the translate functions, so a test can pick the raw parameters,
    // including ones no key or mouse would give.
    int64_t send(uint32_t message, uint64_t wParam, int64_t lParam) {
        return windowProc(glWindow.hWnd, message, wParam, lParam);
    }
    void dispatch(const platform::WindowEvent& event) { platform::dispatchEvent(event); }
};

TEST_F(WindowProcTest, AutoRepeatGivesOnePressedEvent) {
    dispatch(platform::translateKey(glWindow.hWnd, 'A', true, false, false));
    EXPECT_EQ(keyboard.pressed[unsigned{'A'}], 1);
    // Clears the pressed events as the end of a frame does, so a count seen afterwards can come
    // only from the repeats.
    keyboard.update();
    // The fourth argument marks the key-down as an auto-repeat of a key already held.
    for (int i = 0; i < 3; ++i) dispatch(platform::translateKey(glWindow.hWnd, 'A', true, true, false));
    EXPECT_EQ(keyboard.pressed[unsigned{'A'}], 0);
    dispatch(platform::translateKey(glWindow.hWnd, 'A', false, false, false));
    EXPECT_EQ(keyboard.released[unsigned{'A'}], 1);
}

TEST_F(WindowProcTest, KeyCodesAbove255AndSystemKeysDoNothing) {
    // The codes checked below run from 0 to 255, so 256 is the first one outside them.
    EXPECT_EQ(send(platform::MessageKeyDown, 256, 1), 0);
    EXPECT_EQ(send(platform::MessageKeyUp, 100000, 1), 0);
    // Alt+F4 and F10 arrive as system keys; their key-ups still arrive.
    dispatch(platform::translateKey(glWindow.hWnd, 115, true, false, true));
    // F10 counts as a system key even without the Alt flag, the last argument, which the other two
    // key-downs here carry.
    dispatch(platform::translateKey(glWindow.hWnd, platform::KeyF10, true, false, false));
    dispatch(platform::translateKey(glWindow.hWnd, 'X', true, false, true));
    for (int k = 0; k < 256; ++k) ASSERT_EQ(keyboard.pressed[k], 0) << k;
    dispatch(platform::translateKey(glWindow.hWnd, 'X', false, false, true));
    EXPECT_EQ(keyboard.released[unsigned{'X'}], 1);
}

TEST_F(WindowProcTest, WheelSetsEventBySign) {
    struct Case { int steps; bool up; bool down; };
    for (Case c : {Case{-1, false, true}, Case{1, true, false}, Case{3, true, false}}) {
        // Cleared for each case, so an event left by the one before cannot pass for this one's.
        mouse.wheelUpEvent = mouse.wheelDownEvent = 0;
        dispatch(platform::translateWheel(glWindow.hWnd, c.steps));
        EXPECT_EQ(mouse.wheelUpEvent != 0, c.up) << c.steps;
        EXPECT_EQ(mouse.wheelDownEvent != 0, c.down) << c.steps;
    }
    mouse.wheelUpEvent = mouse.wheelDownEvent = 0;
    // The wheel's movement is a signed value in the upper 16 bits of wParam. Here -120 becomes
    // 0xFF88 and is shifted to 0xFF880000; read back without its sign it would be 65416 and count
    // as a turn upwards.
    send(platform::MessageMouseWheel, uint64_t(uint16_t(-120)) << 16, 0);
    EXPECT_EQ(mouse.wheelDownEvent, 1);
    mouse.wheelDownEvent = 0;
    // No movement is neither up nor down, so zero must not fall in with either sign.
    send(platform::MessageMouseWheel, 0, 0);
    EXPECT_EQ(mouse.wheelUpEvent + mouse.wheelDownEvent, 0);
}

TEST_F(WindowProcTest, ButtonsSetTheirEvents) {
    using namespace platform;
    const uint32_t messages[] = {MessageLButtonDown, MessageLButtonUp, MessageRButtonDown,
                                 MessageRButtonUp, MessageMButtonDown, MessageMButtonUp};
    for (uint32_t message : messages) send(message, 0, packWords(5, 5));
    // The fixture has reset the mouse, so six messages must give six events; one that sets
    // nothing, or two at once, changes the sum.
    EXPECT_EQ(mouse.lDownEvent + mouse.lUpEvent + mouse.rDownEvent + mouse.rUpEvent +
                  mouse.mDownEvent + mouse.mUpEvent, 6);
}

TEST_F(WindowProcTest, MinimiseAndRestore) {
    send(platform::MessageSize, platform::SizeMinimized, 0);
    EXPECT_FALSE(glWindow.visible);
    // The minimise message carries a size of 0, which must not reach the settings: they keep the
    // last real size.
    EXPECT_EQ(engineSettings->width, 640);
    send(platform::MessageSize, platform::SizeRestored, platform::packSize(700, 500));
    EXPECT_TRUE(glWindow.visible);
    EXPECT_EQ(engineSettings->width, 700);
    EXPECT_EQ(engineSettings->height, 500);
    EXPECT_EQ(engineSettings->requestedWidth, 700);
    EXPECT_EQ(engineSettings->requestedHeight, 500);
    send(platform::MessageSize, platform::SizeMinimized, 0);
    // Maximising straight from the minimised state has to make the window visible again, just as
    // restoring does.
    send(platform::MessageSize, platform::SizeMaximized, platform::packSize(1024, 740));
    EXPECT_TRUE(glWindow.visible);
    EXPECT_EQ(engineSettings->height, 740);
    // Sizes travel whole: nothing wraps at 16 bits.
    send(platform::MessageSize, platform::SizeRestored, platform::packSize(100000, 70000));
    // Cut to 16 bits, these sizes would come out as 34464 and 4464.
    EXPECT_EQ(engineSettings->width, 100000);
    EXPECT_EQ(engineSettings->height, 70000);
}

TEST_F(WindowProcTest, MoveStoresSignedClientOrigin) {
    // A window pushed past the left edge has a negative origin. The sign has to survive the
    // packing: read as an unsigned 16-bit value, -8 would be 65528.
    send(platform::MessageMove, 0, platform::packWords(-8, 30));
    EXPECT_EQ(System::get().display->windowX, -8);
    EXPECT_EQ(System::get().display->windowY, 30);
}

TEST_F(WindowProcTest, ToggleMessageFlipsFullScreenChoiceAndPostsQuit) {
    // The first event peeked below has to be the one posted by the message under test.
    drainEvents();
    createFullScreen = false;
    keepRunning = true;
    send(platform::MessageToggleFullScreen, 0, 0);
    EXPECT_TRUE(createFullScreen);
    // The quit message alone does not end the program: keepRunning staying true sets this quit
    // apart from the one a close request posts.
    EXPECT_TRUE(keepRunning);
    platform::WindowEvent event;
    ASSERT_TRUE(platform::peekEvent(event));
    EXPECT_EQ(event.message, platform::MessageQuit);
    send(platform::MessageToggleFullScreen, 0, 0);
    EXPECT_FALSE(createFullScreen);
}

TEST_F(WindowProcTest, CloseRequestsQuit) {
    drainEvents();
    keepRunning = true;
    send(platform::MessageClose, 0, 0);
    // A close posts the same quit message as the toggle does, but also clears keepRunning.
    EXPECT_FALSE(keepRunning);
    platform::WindowEvent event;
    ASSERT_TRUE(platform::peekEvent(event));
    EXPECT_EQ(event.message, platform::MessageQuit);
}

TEST_F(WindowProcTest, SignalsReachTheWindowProcedureThroughThePump) {
    drainEvents();
    createFullScreen = false;
    keepRunning = true;
    // raise returns only after the handler has run, so the signal is already noted when the queue
    // is peeked.
    std::raise(SIGUSR1);
    platform::WindowEvent event;
    ASSERT_TRUE(platform::peekEvent(event));
    EXPECT_EQ(event.message, platform::MessageToggleFullScreen);
    platform::dispatchEvent(event);
    EXPECT_TRUE(createFullScreen);
    EXPECT_TRUE(keepRunning);
    // The toggle has posted a quit message, which would otherwise be peeked ahead of the one
    // SIGTERM brings.
    drainEvents();

    std::raise(SIGTERM);
    ASSERT_TRUE(platform::peekEvent(event));
    // SIGTERM takes the same path as closing the window, so both end the program through one
    // handler.
    EXPECT_EQ(event.message, platform::MessageClose);
    platform::dispatchEvent(event);
    EXPECT_FALSE(keepRunning);
    // Else the taken request ends this test process 0.9 s after the signal.
    platform::dropQuitRequest();
}

}  // namespace
