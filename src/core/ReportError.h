#pragma once

#include <cstddef>
#include <string>

// Logs "ERROR:" + message on the main channel and shows a warning box captioned "Error!"
// until the user closes it. Always true. Texts longer than messageTextLimit are cut.
bool reportError(std::string message);

// The same with the box text followed by ": " and the detail (a script error with its
// place); the log line is the message alone.
bool reportError(std::string message, const std::string& detail);

// A failure that follows one already reported (a start step failing because the step
// below it failed): logged as reportError logs it and written to the standard error as a
// box that is not shown would be, so that one failure shows one box. Always true.
bool reportErrorWithoutBox(std::string message);

// How many errors reportError and reportErrorWithoutBox have reported so far.
size_t errorsReported();
