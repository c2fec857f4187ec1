#pragma once

#include <string>

// Logs "ERROR:" + message on the main channel and shows a warning box captioned "Error!"
// until the user closes it. Always true. Texts longer than messageTextLimit are cut.
bool reportError(std::string message);

// The same with the box text followed by ": " and the detail (a script error with its
// place); the log line is the message alone.
bool reportError(std::string message, const std::string& detail);
