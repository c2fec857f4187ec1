#pragma once

#include <cstddef>
#include <string>

// Logs "ERROR:" + message on the main channel and shows a warning box captioned "Error!"
// until the user closes it. Texts longer than messageTextLimit are cut.
void reportError(std::string message);

// The same with the box text followed by ": " and the detail (a script error with its
// place); the log line is the message alone.
void reportError(std::string message, const std::string& detail);

// The same, its box text also on the standard error whether or not the box shows: a failure
// the terminal a program was started from must have as well.
void reportErrorOnTerminal(std::string message, const std::string& detail);

// A failure that follows one already reported (a start step failing because the step
// below it failed): logged as reportError logs it and written to the standard error as a
// box that is not shown would be, so that one failure shows one box.
void reportErrorWithoutBox(std::string message);

// How many errors reportError and reportErrorWithoutBox have reported so far.
size_t errorsReported();
