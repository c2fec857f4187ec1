/*
 * Walks the text once, appending each kept character to the last argument, which both flags
 * guarantee exists.
 */
#include "core/CommandLine.h"

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    bool inArgument = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '\0') break;
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                args.back() += c;
        } else if (c == '"') {
            // A quote inside an open argument continues it, and the closing quote leaves it open:
            // a"b c"d becomes the single argument ab cd.
            if (!inArgument) args.emplace_back();
            inArgument = true;
            quoted = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            inArgument = false;
        } else {
            if (!inArgument) args.emplace_back();
            inArgument = true;
            args.back() += c;
        }
    }
    return args;
}
