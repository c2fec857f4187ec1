#pragma once

#include <string>
#include <vector>

// Splits a command line into arguments. Blanks, tabs, carriage returns and line feeds
// separate arguments outside double quotes; a double quote toggles quoting and is not
// copied, so "a b" is one argument and "" an empty one. The text ends at its first zero.
std::vector<std::string> splitCommandLine(const std::string& commandLine);
