#pragma once

#include <string>

// Logs "ERROR:" + message on the main channel and shows a warning box captioned "Error!"
// until the user closes it. Always true.
bool reportError(std::string message);
