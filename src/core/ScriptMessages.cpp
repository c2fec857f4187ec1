#include "core/ScriptMessages.h"

#include "core/Logger.h"
#include "core/TextUtils.h"

namespace {

std::string repeatMark(const std::string& text, int count) { return text + " [X" + intToString(count) + "]"; }

}  // namespace

ScriptMessages::ScriptMessages() {
    // Build the log channels first so that they outlive this list at exit.
    Logs::instance();
}

ScriptMessages& ScriptMessages::instance() {
    static ScriptMessages messages;
    return messages;
}

void ScriptMessages::add(std::string text) {
    if (!entries.empty()) {
        std::string& newest = entries.back();
        if (repeatCount == -1 && newest == text) {
            newest = repeatMark(text, 2);
            repeatCount = 2;
            return;
        }
        if (repeatCount >= 2) {
            if (newest == repeatMark(text, repeatCount)) {
                ++repeatCount;
                newest = repeatMark(text, repeatCount);
                return;
            }
            repeatCount = -1;
        }
    }
    Logs::channel(LogChannel::Script).writeString(text);
    entries.push_back(std::move(text));
}
