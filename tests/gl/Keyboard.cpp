/*
 * Checks how key events become per-frame keyboard state, the texts of pressed keys and the
 * script's keyboard table. Events go through the window procedure and are recorded in the global
 * keyboard; its update(), called once per simulated frame, turns them into down, held and up flags
 * and the two texts. Most tests feed translated events directly, while the last sends real keys
 * through the X server. Since all tests share the one global, the fixture replaces it before each
 * of them.
 */
#include "input/Keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <string>

#include "app/WindowProc.h"
#include "core/GLWindow.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"
#include "EngineSettingsScope.h"
#include "ScriptEval.h"
#include "script/Script.h"

namespace {

using namespace platform;

// Dispatching only records the key; the flags and texts follow at the next keyboard.update(). This
// helper is not the member keyboard.keyDown, which holds a text.
void keyDown(int code, bool repeat = false) {
    dispatchEvent(translateKey(nullptr, code, true, repeat, false));
}
void keyUp(int code) { dispatchEvent(translateKey(nullptr, code, false, false, false)); }

class KeyboardTest : public testing::Test {
protected:
    void SetUp() override {
        // A fresh object drops the keys that an earlier test left held.
        keyboard = Keyboard();
        // dispatchEvent reaches the keyboard through this procedure, so it has to be set before
        // the first key.
        setWindowProcedure(windowProc);
    }
};

TEST_F(KeyboardTest, HeldKeyWithAutoRepeatHasOneDownEdgeAndUpInTheFrameAfter) {
    // A reference into the global, so it shows the result of each update below.
    const KeyFlags& a = keyboard.letters[0];
    keyDown('A');
    keyboard.update();
    EXPECT_TRUE(a.down);
    EXPECT_TRUE(a.held);
    EXPECT_FALSE(a.up);
    EXPECT_EQ(keyboard.keyDown, "a");

    for (int frame = 0; frame < 2; ++frame) {
        // A repeat event for a key already held gives neither a second down edge nor a second
        // text.
        keyDown('A', true);
        keyboard.update();
        EXPECT_FALSE(a.down) << frame;
        EXPECT_TRUE(a.held) << frame;
        EXPECT_FALSE(a.up) << frame;
        EXPECT_EQ(keyboard.keyDown, "") << frame;
    }

    keyUp('A');
    keyboard.update();
    EXPECT_FALSE(a.down);
    EXPECT_FALSE(a.held);
    EXPECT_TRUE(a.up);

    keyboard.update();
    EXPECT_FALSE(a.up);
}

// Both events arrive before one update. The edges tell what happened during the frame, held tells
// how it ended, so a quick tap is not lost.
TEST_F(KeyboardTest, PressAndReleaseBetweenFramesShowsBothEdgesNotHeld) {
    keyDown(KeyEnter);
    keyUp(KeyEnter);
    keyDown('7');
    keyUp('7');
    keyboard.update();
    EXPECT_TRUE(keyboard.enter.down);
    EXPECT_TRUE(keyboard.enter.up);
    EXPECT_FALSE(keyboard.enter.held);
    // The digits array starts with 1, so '7' is at index 6.
    EXPECT_TRUE(keyboard.digits[6].down);
    EXPECT_TRUE(keyboard.digits[6].up);
    EXPECT_FALSE(keyboard.digits[6].held);
    EXPECT_EQ(keyboard.keyDown, "7");
}

TEST_F(KeyboardTest, DigitFlagsCombineMainRowAndKeypad) {
    keyDown(KeyNumpad0 + 5);
    keyboard.update();
    // Keypad 5 sets the same flag as the main row's 5, at index 4, and no other digit.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(keyboard.digits[i].held, i == 4) << i;
    keyUp(KeyNumpad0 + 5);
    keyDown('3');
    keyboard.update();
    EXPECT_TRUE(keyboard.digits[4].up);
    EXPECT_TRUE(keyboard.digits[2].down);
}

TEST_F(KeyboardTest, CommaAndPeriodFlags) {
    keyDown(KeyComma);
    keyboard.update();
    EXPECT_TRUE(keyboard.comma);
    keyDown(KeyShift);
    keyboard.update();
    EXPECT_FALSE(keyboard.comma);
    // Shift is still down here, and the keypad's decimal key sets the period flag all the same.
    keyDown(KeyDecimal);
    keyboard.update();
    EXPECT_TRUE(keyboard.period);
}

struct TextCase {
    std::initializer_list<int> keys;  // go down in one frame
    // Shift goes down in a frame of its own before the keys.
    bool shift;
    const char* text;
    // Also names keys that have no character, such as escape, delete and the arrows; for space it
    // gives the name where the text has the character.
    const char* extended;
};

TEST_F(KeyboardTest, TextsOfTheKeysThatWentDown) {
    // Shift follows the US layout on the main keys, while keypad digits ignore it: '1' gives "!"
    // but keypad 1 stays "1". Keys going down together yield one text, and not simply that of the
    // first pressed: '9' with '2' gives "9", but '9' with keypad 0 gives "0". F1 and shift alone
    // give none.
    const TextCase cases[] = {
        {{' '}, false, " ", "space"},
        {{KeyEscape}, false, "", "escape"},
        {{KeyEscape, 'A'}, false, "", "escape"},
        {{'1'}, true, "!", "!"},
        {{KeyNumpad0 + 1}, true, "1", "1"},
        {{'1'}, false, "1", "1"},
        {{'9'}, true, "(", "("},
        {{'0'}, true, ")", ")"},
        {{KeyLeftBracket}, true, "{", "{"},
        {{KeyRightBracket}, false, "]", "]"},
        {{KeyPeriod}, false, ".", "."},
        {{KeyDecimal}, true, ">", ">"},
        {{KeyComma}, false, ",", ","},
        {{KeyComma}, true, "<", "<"},
        {{KeySlash}, true, "?", "?"},
        {{KeySlash}, false, "/", "/"},
        {{KeyGrave}, true, "~", "~"},
        {{KeyGrave}, false, "`", "`"},
        {{KeyAdd}, false, "+", "+"},
        {{KeyEquals}, true, "+", "+"},
        {{KeyEquals}, false, "=", "="},
        {{KeySubtract}, true, "-", "-"},
        {{KeyMinus}, false, "-", "-"},
        {{KeyMinus}, true, "_", "_"},
        {{KeyQuote}, false, "'", "'"},
        {{KeyQuote}, true, "\"", "\""},
        {{KeySemicolon}, true, ":", ":"},
        {{KeySemicolon}, false, ";", ";"},
        {{KeyMultiply}, false, "*", "*"},
        {{'8'}, true, "*", "*"},
        {{KeyDivide}, true, "/", "/"},
        {{KeyBackslash}, false, "\\", "\\"},
        {{KeyBackslash}, true, "|", "|"},
        {{'2'}, true, "@", "@"},
        {{'6', '3'}, true, "#", "#"},
        {{'7'}, true, "&", "&"},
        {{KeyLeft}, false, "", "arrowLeft"},
        {{KeyDown, KeyUp}, false, "", "arrowUp"},
        {{KeyDelete}, false, "", "delete"},
        {{'A'}, false, "a", "a"},
        {{'A'}, true, "A", "A"},
        {{'Q', 'C'}, false, "q", "q"},
        {{KeyCapsLock, 'G'}, false, "g", "g"},
        {{'9', '2'}, false, "9", "9"},
        {{'9', KeyNumpad0}, false, "0", "0"},
        {{KeyF1}, false, "", ""},
        {{KeyShift}, true, "", ""},
    };
    for (const TextCase& c : cases) {
        // Without this, keys of the case before would still be held, shift among them.
        keyboard = Keyboard();
        if (c.shift) {
            keyDown(KeyShift);
            // This update uses up the down edge of shift, so that only the keys of the case are
            // new in the next frame.
            keyboard.update();
        }
        for (int key : c.keys) keyDown(key);
        keyboard.update();
        std::string keys;
        for (int key : c.keys) keys += std::to_string(key) + " ";
        EXPECT_EQ(keyboard.keyDown, c.text) << keys << (c.shift ? "with shift" : "");
        EXPECT_EQ(keyboard.keyDownExtended, c.extended) << keys << (c.shift ? "with shift" : "");
    }
}

TEST_F(KeyboardTest, TextsEmptyInAFrameWithoutNewKey) {
    keyDown('B');
    keyboard.update();
    EXPECT_EQ(keyboard.keyDown, "b");
    // B is still held here: the texts belong to the frame of the press, not to the key's being
    // down.
    keyboard.update();
    EXPECT_EQ(keyboard.keyDown, "");
    EXPECT_EQ(keyboard.keyDownExtended, "");
}

void registerTableOnce() {
    // Several tests need the table, in whatever order or selection they run, and this registers it
    // once per process.
    static std::once_flag registered;
    std::call_once(registered, registerKeyboardTable);
}

// Values come back as text, so the checks compare with "true", "nil" or "150".
const auto eval = evalScript;

class KeyboardTableTest : public KeyboardTest {};

TEST_F(KeyboardTableTest, BindsTextsAndAllFlagsLive) {
    registerTableOnce();
    ASSERT_TRUE(Script::instance().doString(R"(
        local names = {"enter", "space", "backspace", "escape", "shift", "arrowDown", "arrowUp",
                       "arrowLeft", "arrowRight", "pageUp", "pageDown", "ctrl", "tab", "home",
                       "endKey", "one", "two", "three", "four", "five", "six", "seven",
                       "eight", "nine"}
        for c = string.byte("a"), string.byte("z") do names[#names + 1] = string.char(c) end
        __flags = 0
        for _, n in ipairs(names) do
            for _, suffix in ipairs({"", "Down", "Up"}) do
                if type(keyboard[n .. suffix]) == "boolean" then __flags = __flags + 1 end
            end
        end
    )"));
    // 24 names and 26 letters, each with the plain, Down and Up flag: 50 x 3 = 150. The script
    // counts by type, so flags that are false count too.
    EXPECT_EQ(eval("__flags"), "150");
    EXPECT_EQ(eval("keyboard.zero"), "nil");

    keyDown(KeyShift);
    keyDown('Z');
    keyboard.update();
    EXPECT_EQ(eval("keyboard.zDown"), "true");
    EXPECT_EQ(eval("keyboard.shift"), "true");
    // Shift and Z went down in the same frame, and the capital is still chosen.
    EXPECT_EQ(eval("keyboard.keyDown"), "Z");
    // A release recorded before the press in the same frame does not cancel the press.
    keyUp(KeyEscape);
    keyDown(KeyEscape);
    keyboard.update();
    EXPECT_EQ(eval("keyboard.keyDown"), "");
    EXPECT_EQ(eval("keyboard.keyDownExtended"), "escape");
    EXPECT_EQ(eval("keyboard.escapeDown"), "true");
    EXPECT_EQ(eval("keyboard.z"), "true");

    // A script assignment holds until the next update.
    ASSERT_TRUE(Script::instance().doString("keyboard.z = false"));
    // The assignment reached the C++ field itself, so the table holds no copy of the flags.
    EXPECT_FALSE(keyboard.letters[25].held);
}

// A real key press through the X server reaches the keyboard state and the table.
TEST_F(KeyboardTest, KeyPressThroughTheXServer) {
    if (!initVideo()) GTEST_SKIP() << "no display";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    const EngineSettingsScope settings;
    // Static because the global glWindow keeps a pointer to it beyond this test.
    static WindowClassRecord classRecord;
    ASSERT_TRUE(registerWindowClass(classRecord));
    glWindow = GLWindow();
    glWindow.classRecord = &classRecord;
    glWindow.title = "keys";
    glWindow.width = 320;
    glWindow.height = 240;
    glWindow.bitsPerPixel = 32;
    ASSERT_TRUE(createGLWindow(glWindow));
    ASSERT_EQ(std::system("xdotool mousemove 100 100"), 0);

    // Dispatches events one at a time until the condition holds or the time is up, sleeping
    // briefly while the queue is empty. It never calls keyboard.update(), so the recorded presses
    // and releases stay visible to the condition. The last done() gives the result, so a condition
    // met just at the limit still counts.
    auto pumpUntil = [](auto done, uint64_t limitMs = 60000) {
        const uint64_t end = tickCount() + limitMs;
        WindowEvent event;
        while (!done() && tickCount() < end) {
            if (peekEvent(event)) dispatchEvent(event);
            else sleepMs(5);
        }
        return done();
    };
    // The window is shown under the pointer, so the server sends it the keys.
    ASSERT_EQ(std::system("timeout 60 xdotool search --sync --onlyvisible --name '^keys$' >/dev/null"), 0);
    // Empties the queue of what opening the window caused before the first key is sent.
    for (WindowEvent event; peekEvent(event);) dispatchEvent(event);

    ASSERT_EQ(std::system("xdotool keydown k"), 0);
    // Entries are indexed by key code, which for a letter is its capital, although the key sent is
    // a plain k.
    EXPECT_TRUE(pumpUntil([] { return keyboard.pressed[unsigned{'K'}] != 0; }));
    keyboard.update();
    EXPECT_TRUE(keyboard.letters['K' - 'A'].down);
    EXPECT_TRUE(keyboard.letters['K' - 'A'].held);
    EXPECT_EQ(keyboard.keyDown, "k");
    registerTableOnce();
    EXPECT_EQ(eval("keyboard.kDown"), "true");
    EXPECT_EQ(eval("keyboard.keyDownExtended"), "k");

    ASSERT_EQ(std::system("xdotool keyup k"), 0);
    EXPECT_TRUE(pumpUntil([] { return keyboard.released[unsigned{'K'}] != 0; }));
    keyboard.update();
    EXPECT_TRUE(keyboard.letters['K' - 'A'].up);
    EXPECT_FALSE(keyboard.letters['K' - 'A'].held);

    // An Alt combination is a system key: nothing goes down, yet every key-up arrives.
    ASSERT_EQ(std::system("xdotool keydown alt keydown x keyup x keyup alt"), 0);
    // The release of Alt is the last of the four events, so once it is seen those of X have been
    // handled too.
    EXPECT_TRUE(pumpUntil([] { return keyboard.released[KeyAlt] != 0; }));
    EXPECT_EQ(keyboard.pressed[unsigned{'X'}], 0);
    EXPECT_EQ(keyboard.pressed[KeyAlt], 0);
    EXPECT_EQ(keyboard.released[unsigned{'X'}], 1);
    keyboard.update();
    // A release without a recorded press leaves the key not held and gives no text.
    EXPECT_FALSE(keyboard.letters['X' - 'A'].held);
    EXPECT_EQ(keyboard.keyDown, "");
    destroyGLWindow(glWindow);
}

}  // namespace
