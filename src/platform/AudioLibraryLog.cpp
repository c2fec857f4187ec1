#include "platform/AudioLibraryLog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);
using AlsaErrorText = const char* (*)(int);

std::mutex heldLock;
std::vector<std::string> held;  // ALSA's lines, which may come from OpenAL's mixer thread
AlsaErrorText alsaErrorText = nullptr;
int logPipe = -1;               // the read end of OpenAL's log file
std::string partial;            // the start of a line from the pipe, not yet ended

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
    const std::lock_guard<std::mutex> guard(heldLock);
    held.push_back(std::move(message));
}

// OpenAL opens its log by name: a pipe's write end under /proc/self/fd, drained by
// takeAudioLibraryMessages. The write end stays open for as long as the process runs.
void captureOpenAlLog() {
    const char* named = std::getenv("ALSOFT_LOGFILE");
    if (named && named[0]) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ::fcntl(ends[0], F_SETPIPE_SZ, 1 << 20);  // room for a long run's messages between drains
    const std::string path = "/proc/self/fd/" + std::to_string(ends[1]);
    if (::access(path.c_str(), W_OK) != 0 || ::setenv("ALSOFT_LOGFILE", path.c_str(), 1) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    logPipe = ends[0];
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
    {
        const std::lock_guard<std::mutex> guard(heldLock);
        lines.swap(held);
    }
    if (logPipe < 0) return lines;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(logPipe, chunk, sizeof chunk)) > 0) partial.append(chunk, std::size_t(got));
    std::size_t start = 0;
    for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start) lines.push_back(partial.substr(start, end - start));
    partial.erase(0, start);
    return lines;
}

}  // namespace platform
