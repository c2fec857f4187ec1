#pragma once

#include <string>

namespace platform {

// Shows a modal warning box and returns when the user closes it. With QZ_NO_DIALOGS set,
// or when no display can be opened, nothing blocks: "caption: text" goes to standard
// error as one line and the call returns as if the box was closed.
void showWarningBox(const std::string& caption, const std::string& text);

// "caption: text" as one line on the standard error, as a box that is not shown writes it.
void writeWarningLine(const std::string& caption, const std::string& text);

// True when boxes must not block (QZ_NO_DIALOGS is set).
bool dialogsDisabled();

}  // namespace platform
