#include "platform/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

bool dialogsDisabled() { return std::getenv("QZ_NO_DIALOGS") != nullptr; }

void showWarningBox(const std::string& caption, const std::string& text) {
    if (dialogsDisabled() || !hasDisplay()) {
        writeToStderr(caption, text);
        return;
    }
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption.c_str(), text.c_str(), nullptr) != 0)
        writeToStderr(caption, text);
}

}  // namespace platform
