#include "platform/MessageBox.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Terminal.h"

namespace platform {
namespace {

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void writeToStderr(const std::string& caption, const std::string& text) {
    std::string line = caption + ": " + text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    writeToTerminal(line);
}

// The player's process id while this thread shows a box, else 0. The box library draws the
// box in a process of its own, forked from this thread (or started from such a fork): the
// fork handler below ties that process to the player, so that it ends with the player
// however the player ends (a quit signal while the box waits, a crash) instead of staying
// on the screen for ever.
thread_local pid_t boxOwner = 0;

void tieBoxToOwner() {
    if (boxOwner == 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The player may have ended before the line above took effect.
    if (getppid() != boxOwner) _exit(1);
    // The player's quit handlers are no box's: a quit signal ends the box at once.
    for (int number : {SIGTERM, SIGINT, SIGALRM}) signal(number, SIG_DFL);
}

void tieBoxesToPlayer() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, tieBoxToOwner); });
}

// Bytes of the character at `at`: a UTF-8 lead byte with the continuation bytes it announces
// that follow it, else the byte alone.
std::size_t characterLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t announced = lead >= 0xF0 && lead <= 0xF4   ? 4
                                  : lead >= 0xE0 && lead <= 0xEF ? 3
                                  : lead >= 0xC2 && lead <= 0xDF ? 2
                                                                 : 1;
    std::size_t length = 1;
    while (length < announced && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

// The line [begin, end) of the text, wrapped, appended to `out`.
void wrapLine(const std::string& text, std::size_t begin, std::size_t end, std::size_t columns, std::string& out) {
    std::size_t start = begin;
    for (;;) {
        std::size_t at = start, count = 0;
        // The first space of the last run of spaces that follows something else.
        std::size_t lastBreak = std::string::npos;
        while (at < end && count < columns) {
            if (text[at] == ' ' && at > start && text[at - 1] != ' ') lastBreak = at;
            at += characterLength(text, at);
            ++count;
        }
        if (at >= end) {
            out.append(text, start, end - start);
            return;
        }
        if (text[at] == ' ' && text[at - 1] != ' ') lastBreak = at;
        const std::size_t cut = lastBreak != std::string::npos ? lastBreak : at;
        out.append(text, start, cut - start);
        start = cut;
        while (start < end && text[start] == ' ') ++start;
        if (start >= end) return;
        out += '\n';
    }
}

// The screen's width in pixels; before the video library is started, the narrowest screen a
// desktop has.
int screenWidth() {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0) return mode.w;
    return 640;
}

// The box, where boxes show; false when none was shown.
bool showBox(const std::string& caption, const std::string& text) {
    if (dialogsDisabled() || !hasDisplay()) return false;
    tieBoxesToPlayer();
    boxOwner = getpid();
    const std::string lines = wrapBoxText(text, boxColumns(screenWidth()));
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption.c_str(), lines.c_str(), nullptr);
    boxOwner = 0;
    return shown == 0;
}

}  // namespace

std::string wrapBoxText(const std::string& text, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::string out;
    out.reserve(text.size() + text.size() / columns + 1);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        wrapLine(text, begin, end, columns, out);
        if (end == text.size()) return out;
        out += '\n';
        begin = end + 1;
    }
}

std::size_t boxColumns(int screenWidth) {
    // 10 pixels a character, more than the box font's letters take on average at the sizes
    // servers give it (6 to 9), and the box's margins.
    constexpr int margins = 64, characterWidth = 10;
    return static_cast<std::size_t>(std::clamp((std::max(screenWidth, margins) - margins) / characterWidth, 20, 160));
}

bool dialogsDisabled() { return std::getenv("QZ_NO_DIALOGS") != nullptr; }

void writeWarningLine(const std::string& caption, const std::string& text) { writeToStderr(caption, text); }

void showWarningBox(const std::string& caption, const std::string& text) {
    if (!showBox(caption, text)) writeToStderr(caption, text);
}

void showWarningBoxAndLine(const std::string& caption, const std::string& text) {
    writeToStderr(caption, text);
    showBox(caption, text);
}

}  // namespace platform
