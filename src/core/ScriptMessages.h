#pragma once

#include <string>
#include <vector>

// The one list through which script-facing code reports problems. A new text goes to the
// script log channel once; a repeat of the newest entry only counts up its " [Xn]" mark.
class ScriptMessages {
public:
    static ScriptMessages& instance();

    void add(std::string text);

    const std::vector<std::string>& getEntries() const { return entries; }

    ScriptMessages(const ScriptMessages&) = delete;
    ScriptMessages& operator=(const ScriptMessages&) = delete;

private:
    ScriptMessages();

    int repeatCount = -1;
    std::vector<std::string> entries;
};
