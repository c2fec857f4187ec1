#include "platform/Signals.h"

#include <csignal>
#include <signal.h>

namespace platform {

namespace {

volatile sig_atomic_t togglePending = 0;
volatile sig_atomic_t quitPending = 0;
bool installed = false;

extern "C" void onToggleSignal(int) { togglePending = 1; }

extern "C" void onQuitSignal(int number) {
    if (quitPending) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    quitPending = 1;
}

void install(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
    if (installed) return;
    installed = true;
    install(SIGUSR1, onToggleSignal);
    install(SIGTERM, onQuitSignal);
    install(SIGINT, onQuitSignal);
}

bool takeToggleRequest() {
    if (!togglePending) return false;
    togglePending = 0;
    return true;
}

bool takeQuitRequest() {
    if (!quitPending) return false;
    quitPending = 0;
    return true;
}

bool quitRequested() { return quitPending != 0; }

}  // namespace platform
