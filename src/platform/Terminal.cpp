/*
 * Escapes control bytes in text bound for the standard error, then writes and flushes it, so that
 * a message is out even if the process dies next.
 */
#include "platform/Terminal.h"

#include <cstdio>

namespace platform {

std::string terminalText(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a signed char from 0x80 up is negative and would be escaped too,
        // breaking UTF-8 text.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        } else {
            result += c;
        }
    }
    return result;
}

void writeToTerminal(std::string_view text) {
    const std::string safe = terminalText(text);
    std::fwrite(safe.data(), 1, safe.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
