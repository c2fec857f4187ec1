#include "platform/Signals.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include "platform/Sanitizers.h"

namespace platform {

namespace {

enum QuitState : sig_atomic_t { NoQuit = 0, QuitWaiting = 1, QuitTaken = 2 };

volatile sig_atomic_t togglePending = 0;
volatile sig_atomic_t quitState = NoQuit;
volatile sig_atomic_t quitSignal = 0;
timespec quitSignalTime = {};
bool installed = false;

#ifdef QZ_LEAK_SANITIZER
// The sanitizer build runs its shutdown several times slower than a release build; its
// time limits are scaled alike so that a loaded machine does not cut an orderly end short.
// Its shutdown (finalizers, libraries closing) took up to 9 s beside eight busy loops.
constexpr long quitTimeScale = 4;
constexpr long quitDeadlineScale = 12;
#else
constexpr long quitTimeScale = 1;
constexpr long quitDeadlineScale = 1;
#endif

// How long a quit request may wait for the pump before the process ends without it: a
// frame that runs on (a long draw, a script in an endless loop) must not hold the run.
constexpr long quitGraceMicroseconds = 300000 * quitTimeScale;
// How long after the signal a run that took the request may go on ending: the shutdown
// runs script finalizers and closes libraries, and none of them may hold the run either.
constexpr long quitDeadlineMicroseconds = 900000 * quitDeadlineScale;
// The shortest timer: a zero value would disarm it.
constexpr long shortestTimerMicroseconds = 1000;

void setQuitTimer(long microseconds) {
    itimerval timer = {};
    timer.it_value.tv_sec = microseconds / 1000000;
    timer.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void endTheDefaultWay(int number) {
    signal(number, SIG_DFL);
    // raise() signals this thread only: the timer's signal may run its handler on a thread of
    // a library that blocks the quit signals, where it would wait for ever.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}

extern "C" void onToggleSignal(int) { togglePending = 1; }

extern "C" void onQuitSignal(int number) {
    // A second request, taken or not, is not waited for.
    if (quitState != NoQuit) {
        endTheDefaultWay(number);
        return;
    }
    clock_gettime(CLOCK_MONOTONIC, &quitSignalTime);
    quitSignal = number;
    quitState = QuitWaiting;
    setQuitTimer(quitGraceMicroseconds);
}

extern "C" void onQuitTimer(int) {
    if (quitState != NoQuit) endTheDefaultWay(quitSignal);
}

void install(int number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

long microsecondsSinceSignal() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec - quitSignalTime.tv_sec) * 1000000 +
           (now.tv_nsec - quitSignalTime.tv_nsec) / 1000;
}

#ifdef QZ_LEAK_SANITIZER
// In the sanitizer build a leak check runs after every exit handler and static destructor of
// the program and takes seconds on a loaded machine; it is no work of the run's, so the time
// limit ends where it begins. Registered before any static object is made, this handler
// runs after all their destructors (the Lua state's finalizers among them).
void endQuitTimeLimit() { setQuitTimer(0); }

__attribute__((constructor(101))) void registerQuitTimeLimitEnd() { std::atexit(endQuitTimeLimit); }
#endif

}  // namespace

void installSignalHandlers() {
    if (installed) return;
    installed = true;
    install(SIGUSR1, onToggleSignal);
    install(SIGTERM, onQuitSignal);
    install(SIGINT, onQuitSignal);
    install(SIGALRM, onQuitTimer);
}

bool takeQuitRequest() {
    if (quitState != QuitWaiting) return false;
    // The timer stays armed to the end of the process: the run ending on the request still
    // ends within a second of the signal, whatever its shutdown runs.
    long left = quitDeadlineMicroseconds - microsecondsSinceSignal();
    if (left < shortestTimerMicroseconds) left = shortestTimerMicroseconds;
    setQuitTimer(left);
    quitState = QuitTaken;
    return true;
}

bool quitRequested() { return quitState == QuitWaiting; }

void dropQuitRequest() {
    setQuitTimer(0);
    quitState = NoQuit;
}

bool takeToggleRequest() {
    if (!togglePending) return false;
    togglePending = 0;
    return true;
}

}  // namespace platform
