#pragma once

#include <string>
#include <vector>

// Texts are byte strings: every comparison and search here is byte-wise and case-sensitive.

// Replaces every occurrence of `search` in `text`, resuming after each inserted
// replacement, so a replacement containing `search` is never replaced again.
void replaceAll(const std::string& search, std::string& text, const std::string& replacement);
// Pieces between occurrences of `delimiter`; always at least one piece. An empty delimiter
// gives the whole text as the one piece.
std::vector<std::string> split(const std::string& text, const std::string& delimiter);
// The longest text of a message that the engine writes to the terminal or keeps: a script
// can make errors of any length, and a copy of each would be kept and written whole.
constexpr size_t messageTextLimit = 4096;
// The text unchanged when it has at most `limit` bytes; else its first `limit` bytes (fewer
// where a UTF-8 character would be split) and " ... (cut)".
std::string cutText(std::string text, size_t limit = messageTextLimit);
// Lower-cases A-Z only, in place, and returns a copy of the result.
std::string toLower(std::string& text);
// Lower-case copy; the caller's text is not touched.
std::string lowerCase(std::string text);

// Numbers as a default-configured output string stream writes them.
template <typename T>
std::string toString(T value);
template <> std::string toString<int>(int value);
template <> std::string toString<unsigned>(unsigned value);
template <> std::string toString<unsigned long>(unsigned long value);
template <> std::string toString<float>(float value);
template <> std::string toString<double>(double value);

std::string intToString(int value);
std::string uintToString(unsigned value);
std::string uintToString(unsigned long value);
// "(uint)" followed by the decimal digits.
std::string uintToTaggedString(unsigned value);
// General notation, six significant digits: 1 -> "1", 1234567 -> "1.23457e+06".
std::string floatToString(float value);
std::string doubleToString(double value);

// atoi rules: leading white space, an optional sign, then decimal digits up to the first
// other character; 0 when there are none. Values beyond the int range saturate to
// INT_MAX / INT_MIN instead of overflowing.
int stringToInt(std::string text);
