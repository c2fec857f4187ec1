#include "platform/AudioLibraryLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);
using AlsaErrorText = const char* (*)(int);

// Lines held until taken. They come from OpenAL's mixer thread and the reader thread too;
// never freed, as the reader thread may outlive static destruction.
struct Held {
    std::mutex lock;
    std::vector<std::string> lines;
};
Held& held() {
    static Held* const instance = new Held;
    return *instance;
}

void hold(std::string line) {
    Held& h = held();
    const std::lock_guard<std::mutex> guard(h.lock);
    h.lines.push_back(std::move(line));
}

AlsaErrorText alsaErrorText = nullptr;

// ALSA's error handler, called as its default one is (which prints to standard error).
void alsaError(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string message = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) + ":(" +
                          (function ? function : "") + ") " + text;
    if (error != 0 && alsaErrorText) message += std::string(": ") + alsaErrorText(error);
    hold(std::move(message));
}

// OpenAL opens its log by name and never flushes it: a pseudo-terminal's far end, which the
// C library writes line by line, read by a thread of its own into the held lines.
void captureOpenAlLog() {
    const char* named = std::getenv("ALSOFT_LOGFILE");
    if (named && named[0]) return;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return;
    const char* name = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    const int far = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios mode{};
    if (far < 0 || ::tcgetattr(far, &mode) != 0) {
        if (far >= 0) ::close(far);
        ::close(master);
        return;
    }
    ::cfmakeraw(&mode);  // no echo, and '\n' stays '\n'
    ::tcsetattr(far, TCSANOW, &mode);
    if (::setenv("ALSOFT_LOGFILE", name, 1) != 0) {
        ::close(far);
        ::close(master);
        return;
    }
    // `far` stays open: the terminal lives on between OpenAL's writes.
    std::thread([master] {
        std::string partial;
        char chunk[4096];
        for (ssize_t got; (got = ::read(master, chunk, sizeof chunk)) > 0;) {
            partial.append(chunk, std::size_t(got));
            std::size_t start = 0;
            for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
                if (end > start) hold(partial.substr(start, end - start));
            partial.erase(0, start);
        }
    }).detach();
}

// The ALSA library OpenAL loads is the one loaded here (the same soname): its handler stays.
void captureAlsaErrors() {
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    const auto setHandler = reinterpret_cast<AlsaSetHandler>(::dlsym(library, "snd_lib_error_set_handler"));
    alsaErrorText = reinterpret_cast<AlsaErrorText>(::dlsym(library, "snd_strerror"));
    if (setHandler) setHandler(alsaError);
}

}  // namespace

void captureAudioLibraryMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        captureOpenAlLog();
        captureAlsaErrors();
    });
}

std::vector<std::string> takeAudioLibraryMessages() {
    std::vector<std::string> lines;
    Held& h = held();
    const std::lock_guard<std::mutex> guard(h.lock);
    lines.swap(h.lines);
    return lines;
}

}  // namespace platform
