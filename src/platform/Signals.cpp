#include "platform/Signals.h"

#include <csignal>
#include <signal.h>
#include <sys/time.h>

namespace platform {

namespace {

volatile sig_atomic_t togglePending = 0;
volatile sig_atomic_t quitPending = 0;
volatile sig_atomic_t quitSignal = 0;
bool installed = false;

// How long a quit request may wait for the pump before the process ends without it: a
// frame that runs on (a long draw, a script in an endless loop) must not hold the run.
constexpr suseconds_t quitGraceMicroseconds = 300000;

void setQuitTimer(suseconds_t microseconds) {
    itimerval timer = {};
    timer.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void endTheDefaultWay(int number) {
    signal(number, SIG_DFL);
    raise(number);
}

extern "C" void onToggleSignal(int) { togglePending = 1; }

extern "C" void onQuitSignal(int number) {
    if (quitPending) {
        endTheDefaultWay(number);
        return;
    }
    quitPending = 1;
    quitSignal = number;
    setQuitTimer(quitGraceMicroseconds);
}

extern "C" void onQuitTimer(int) {
    if (quitPending) endTheDefaultWay(quitSignal);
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
    install(SIGALRM, onQuitTimer);
}

bool takeToggleRequest() {
    if (!togglePending) return false;
    togglePending = 0;
    return true;
}

bool takeQuitRequest() {
    if (!quitPending) return false;
    setQuitTimer(0);
    quitPending = 0;
    return true;
}

bool quitRequested() { return quitPending != 0; }

}  // namespace platform
