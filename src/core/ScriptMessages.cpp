#include "core/ScriptMessages.h"

#include <algorithm>

#include "core/Logger.h"
#include "core/TextUtils.h"
#include "platform/Terminal.h"

namespace {

std::string repeatMark(const std::string& text, int count) { return text + " [X" + intToString(count) + "]"; }

void writeToStderr(const std::string& line) { platform::writeToTerminal(line + '\n'); }

}  // namespace

ScriptMessages::ScriptMessages() : terminal(writeToStderr) {
    // Build the log channels first so that they outlive this list at exit.
    Logs::instance();
}

// Destroyed after the script runtime, so the errors of finalizers run at its close count too.
ScriptMessages::~ScriptMessages() { terminal.finish(); }

ScriptMessages& ScriptMessages::instance() {
    static ScriptMessages messages;
    return messages;
}

void ScriptMessages::add(std::string text) {
    text = cutText(std::move(text));
    reportError(text, placeFinder ? placeFinder() : std::string());
    enter(std::move(text));
}

void ScriptMessages::addScriptError(std::string text, const std::string& place) {
    text = cutText(std::move(text));
    reportError(text, place);
    enter(std::move(text));
}

void ScriptMessages::note(std::string text) { enter(std::move(text)); }

void ScriptMessages::note(std::string text, size_t times) {
    if (times > 0) enter(std::move(text), times);
}

void ScriptMessages::reportError(const std::string& text, const std::string& place) {
    newestError = terminal.report(text, place);
    ++errors;
}

void ScriptMessages::enter(std::string text, size_t times) {
    // The count a repeat mark can show; a longer run of repeats stays at it.
    const int added = static_cast<int>(std::min<size_t>(times, 1u << 30));
    const auto countUp = [&](int count) {
        repeatCount = count > (1 << 30) - added ? (1 << 30) : count + added;
        entries.replaceNewest(repeatMark(text, repeatCount));
    };
    if (!entries.empty()) {
        const std::string& newest = entries.back();
        if (repeatCount == -1 && newest == text) {
            countUp(1);
            return;
        }
        if (repeatCount >= 2) {
            if (newest == repeatMark(text, repeatCount)) {
                countUp(repeatCount);
                return;
            }
            repeatCount = -1;
        }
    }
    Logs::channel(LogChannel::Script).writeString(text);
    if (added > 1) repeatCount = added;
    entries.push(added > 1 ? repeatMark(text, added) : std::move(text));
}
