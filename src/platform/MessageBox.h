#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Shows a modal warning box and returns when the user closes it. With QZ_NO_DIALOGS set,
// or when no display can be opened, nothing blocks: "caption: text" goes to standard
// error as one line and the call returns as if the box was closed.
void showWarningBox(const std::string& caption, const std::string& text);

// "caption: text" as one line on the standard error, as a box that is not shown writes it.
void writeWarningLine(const std::string& caption, const std::string& text);

// The line of writeWarningLine whether or not a box shows, then the box where one shows: for
// an error the terminal the program was started from must have as well.
void showWarningBoxAndLine(const std::string& caption, const std::string& text);

// A box's text laid out in lines of at most `columns` characters, a UTF-8 character counting
// as one and never split: a longer line breaks at its last space that fits (the spaces at the
// break dropped), a word longer than a line is cut; the text's own line breaks stay. The box
// centres each line and does not wrap, so a line wider than the screen loses both ends.
std::string wrapBoxText(const std::string& text, std::size_t columns);

// The characters a line of a box holds on a screen `screenWidth` pixels wide, taking each as
// wide as the box font's widest ordinary letters, within 20 and 160.
std::size_t boxColumns(int screenWidth);

// True when boxes must not block (QZ_NO_DIALOGS is set).
bool dialogsDisabled();

}  // namespace platform
