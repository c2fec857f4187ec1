#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

enum class Then { NotTaken, Taken, TakenAndSignalledAgain };

// Sends the quit signal, handles it as the case says, then runs on for `spin` without ever
// ending: only the signal may end the process. Outliving `spin` exits with status 0. The
// time limits are those of the wall clock, so the process sleeps through them rather than
// holding a core.
void quitAndRunOn(int signal, Then then, std::chrono::milliseconds spin) {
    platform::installSignalHandlers();
    std::raise(signal);
    if (then != Then::NotTaken && !platform::takeQuitRequest()) _exit(2);
    if (then == Then::TakenAndSignalledAgain) std::raise(signal);
    const auto end = std::chrono::steady_clock::now() + spin;
    while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    _exit(0);
}

}  // namespace

// However the request is handled, a process that does not end by itself ends by the signal:
// 0.3 s when the pump never takes it, 0.9 s after the signal when its shutdown does not
// return (four and twelve times those in the sanitizer build), at once on a second signal.
// The spins leave a wide margin for a loaded machine: the signal ends them long before.
TEST(QuitSignals, EndTheProcessThatRunsOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        Then then;
        std::chrono::milliseconds spin;
    };
    const Case cases[] = {
        {"not taken", Then::NotTaken, std::chrono::milliseconds(10000)},
        {"taken, shutdown runs on", Then::Taken, std::chrono::milliseconds(30000)},
        {"taken, then a second signal", Then::TakenAndSignalledAgain, std::chrono::milliseconds(600)},
    };
    for (int signal : {SIGTERM, SIGINT}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", signal " << signal);
            EXPECT_EXIT(quitAndRunOn(signal, c.then, c.spin), ::testing::KilledBySignal(signal), "");
        }
    }
}

// A request the pump takes is taken once; a dropped one leaves nothing behind.
TEST(QuitSignals, RequestIsTakenOnce) {
    platform::installSignalHandlers();
    EXPECT_FALSE(platform::takeQuitRequest());
    std::raise(SIGTERM);
    EXPECT_TRUE(platform::quitRequested());
    EXPECT_TRUE(platform::takeQuitRequest());
    EXPECT_FALSE(platform::quitRequested());
    EXPECT_FALSE(platform::takeQuitRequest());
    platform::dropQuitRequest();
    EXPECT_FALSE(platform::quitRequested());
}
