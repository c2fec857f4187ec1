#include "platform/MessageBox.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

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
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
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

}  // namespace

bool dialogsDisabled() { return std::getenv("QZ_NO_DIALOGS") != nullptr; }

void writeWarningLine(const std::string& caption, const std::string& text) { writeToStderr(caption, text); }

void showWarningBox(const std::string& caption, const std::string& text) {
    if (dialogsDisabled() || !hasDisplay()) {
        writeToStderr(caption, text);
        return;
    }
    tieBoxesToPlayer();
    boxOwner = getpid();
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption.c_str(), text.c_str(), nullptr);
    boxOwner = 0;
    if (shown != 0) writeToStderr(caption, text);
}

}  // namespace platform
