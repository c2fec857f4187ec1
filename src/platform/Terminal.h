#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` as a terminal may be given it: a control character other than a line break or a tab
// (an escape, a carriage return, a bell) is written as "\x" and two hex digits. What the
// engine says on the standard error may quote a file's bytes (a level's tag, a name read
// from a file), which must not move the cursor or retitle the terminal.
std::string terminalText(std::string_view text);

// `text`, made terminal text, on the standard error at once.
void writeToTerminal(std::string_view text);

}  // namespace platform
