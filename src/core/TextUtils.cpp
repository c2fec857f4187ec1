/*
 * Cuts, replaces, splits and lower-cases texts byte by byte, and converts between numbers and
 * text. The functions share no state and need no order of calls. The named converters such as
 * intToString lead to the toString specialisations, whose float and double forms meet in
 * formatGeneral. replaceAll and toLower change the caller's string; the others leave it as it was.
 */
#include "core/TextUtils.h"

#include <climits>
#include <cstdio>

std::string cutText(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[limit] exists because the text is longer than the limit. With limit 4 and "abc"
    // followed by a two-byte character, text[4] is a continuation byte, so keep falls to 3 and the
    // whole character goes. Three steps back are enough for a four-byte character.
    size_t keep = limit;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    for (int step = 0; step < 3 && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80; ++step)
        --keep;
    // The mark names no count: texts that differ only in what was cut stay one text.
    text.resize(keep);
    // The mark comes on top of the limit, so a cut text can be 10 bytes longer than it.
    text += " ... (cut)";
    // resize keeps the long text's buffer; this asks for it to be given back.
    text.shrink_to_fit();
    return text;
}

void replaceAll(const std::string& search, std::string& text, const std::string& replacement) {
    // An empty search matches at every position, so the loop below would never end.
    if (search.empty()) return;
    size_t pos = text.find(search);
    while (pos != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos = text.find(search, pos + replacement.size());
    }
}

std::vector<std::string> split(const std::string& text, const std::string& delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    size_t from = 0;
    for (size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, from)) {
        pieces.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    // What follows the last delimiter, possibly nothing: "a,b," split at "," gives "a", "b" and
    // "".
    pieces.push_back(text.substr(from));
    return pieces;
}

std::string toLower(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string lowerCase(std::string text) { return toLower(text); }

namespace {

// "%g" is exactly what a default output stream produces for floating-point values.
std::string formatGeneral(double value) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%g", value);
    // A negative count means the formatting failed and gives an empty text. Six significant digits
    // with sign and exponent stay far below 64 bytes, so the count never passes the buffer.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

template <> std::string toString<int>(int value) { return std::to_string(value); }
template <> std::string toString<unsigned>(unsigned value) { return std::to_string(value); }
template <> std::string toString<unsigned long>(unsigned long value) { return std::to_string(value); }
template <> std::string toString<float>(float value) { return formatGeneral(value); }
template <> std::string toString<double>(double value) { return formatGeneral(value); }

std::string intToString(int value) { return toString<int>(value); }
std::string uintToString(unsigned value) { return toString<unsigned>(value); }
std::string uintToString(unsigned long value) { return toString<unsigned long>(value); }
std::string uintToTaggedString(unsigned value) { return "(uint)" + std::to_string(value); }
std::string floatToString(float value) { return toString<float>(value); }
std::string doubleToString(double value) { return toString<double>(value); }

int stringToInt(std::string text) {
    size_t i = 0;
    // The C library's isspace in the "C" locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so INT_MIN is reachable without overflow.
    long long value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Further digits are read but no longer added, so value cannot overflow however long the
        // number is.
        if (saturated) continue;
        value = value * 10 - (text[i] - '0');
        // The bound lies one below INT_MIN, so 2147483648 and 2147483649 do not set the flag; the
        // range checks after the loop settle them. "2147483648" gives INT_MAX, while "-2147483648"
        // gives exactly INT_MIN.
        if (value < static_cast<long long>(INT_MIN) - 1) saturated = true;
    }
    if (negative) {
        if (saturated || value < INT_MIN) return INT_MIN;
        return static_cast<int>(value);
    }
    if (saturated || -value > INT_MAX) return INT_MAX;
    return static_cast<int>(-value);
}
