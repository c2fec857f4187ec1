/*
 * Checks the text helpers against tables of inputs and expected results, most of them edge cases
 * such as empty text, empty separators, the ends of the int range and cuts inside a UTF-8
 * character. The number tests compare with literal strings and with a std::ostringstream, so the
 * helpers have to print just what an untouched stream prints. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <sstream>

#include "core/TextUtils.h"

TEST(TextUtils, ReplaceAndSplit) {
    struct Replace {
        const char *search, *text, *replacement, *expected;
    } replaces[] = {
        {"/", "a/b/c", "\\", "a\\b\\c"},
        {"a", "aa", "ab", "abab"},  // the inserted text is not searched again
        {"", "abc", "x", "abc"},
        {"xyz", "abc", "q", "abc"},
        {"line\n", "a\nline\nb", "", "a\nb"},
        {"aa", "aaaaa", "b", "bba"},
    };
    for (const Replace& r : replaces) {
        std::string text = r.text;
        // The text is changed in place, left to right, without overlapping matches: "aaaaa" has
        // "aa" at 0 and 2, which leaves the last "a" and gives "bba". An empty search string
        // matches nothing.
        replaceAll(r.search, text, r.replacement);
        EXPECT_EQ(text, r.expected) << r.text;
    }

    using Pieces = std::vector<std::string>;
    // Three separators give four pieces, with an empty one between the neighbouring slashes. By
    // the same rule empty text is one empty piece, not an empty list.
    EXPECT_EQ(split("a/b//c", "/"), (Pieces{"a", "b", "", "c"}));
    EXPECT_EQ(split("", "/"), (Pieces{""}));
    EXPECT_EQ(split("/a/", "/"), (Pieces{"", "a", ""}));
    EXPECT_EQ(split("abc", "."), (Pieces{"abc"}));
    EXPECT_EQ(split("a::b", "::"), (Pieces{"a", "b"}));
    EXPECT_EQ(split("abc", ""), (Pieces{"abc"}));
}

TEST(TextUtils, LowerCasingTouchesOnlyAsciiLetters) {
    std::string text = "MixedCase.BMP";
    // toLower changes its argument as well as returning the result; lowerCase below leaves its
    // argument alone.
    EXPECT_EQ(toLower(text), "mixedcase.bmp");
    EXPECT_EQ(text, "mixedcase.bmp");

    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so a range that is off by one shows
    // here. The bytes above 127 must come through unchanged.
    std::string kept = "ÄB\xC0Z[@";
    EXPECT_EQ(lowerCase(kept), "Äb\xC0z[@");
    EXPECT_EQ(kept, "ÄB\xC0Z[@");
}

TEST(TextUtils, NumbersPrintAsADefaultStream) {
    // INT_MIN has no positive counterpart in int, so negating it before printing the digits would
    // overflow.
    EXPECT_EQ(toString<int>(INT_MIN), "-2147483648");
    EXPECT_EQ(intToString(0), "0");
    EXPECT_EQ(intToString(-42), "-42");
    EXPECT_EQ(uintToString(4294967295u), "4294967295");
    EXPECT_EQ(uintToTaggedString(4294967295u), "(uint)4294967295");
    EXPECT_EQ(uintToTaggedString(7), "(uint)7");

    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {1.0, "1"},          {0.5, "0.5"},          {1.0 / 3, "0.333333"}, {123456.0, "123456"},
        {1234567.0, "1.23457e+06"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {-2.5, "-2.5"},
        {999999.5, "1e+06"}, {100.0, "100"},        {1e100, "1e+100"},    {0.0, "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toString<double>(c.value), c.expected);
        EXPECT_EQ(doubleToString(c.value), c.expected);
        std::ostringstream stream;
        // A default stream keeps six significant digits, which is why 999999.5 rounds up to 1e+06.
        // It changes to an exponent below 0.0001.
        stream << c.value;
        EXPECT_EQ(toString<double>(c.value), stream.str());
    }
    // Floats go through the same notation, from their own (rounded) value.
    for (float f : {1234567.0f, 0.1f, 3.14159265f, -0.0f, FLT_MAX, FLT_MIN, NAN, INFINITY}) {
        std::ostringstream stream;
        stream << f;
        // Comparing the printed text also works for NaN, which is unequal to itself as a number,
        // and tells -0 from 0.
        EXPECT_EQ(toString<float>(f), stream.str());
        EXPECT_EQ(floatToString(f), stream.str());
    }
    EXPECT_EQ(floatToString(1234567.0f), "1.23457e+06");
}

TEST(TextUtils, StringToIntFollowsAtoiAndSaturates) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"640x", 640},
        {"x640", 0},
        {"", 0},
        {"   \t\n-17 ", -17},
        {"+8", 8},
        {"-", 0},
        {"+-3", 0},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MAX},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999999", INT_MIN},
        {"000000000000000000000000000012", 12},
        {"1e5", 1},
        {"0x10", 0},
    };
    // Reading stops at the first character that does not fit, so "1e5" gives 1 and "0x10" gives 0.
    // The quotes make blanks and empty text visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(stringToInt(c.text), c.expected) << '"' << c.text << '"';
    // The literal is in two parts because "\034" would be read as one octal escape. The length 5
    // keeps the zero byte and the digits after it in the string.
    EXPECT_EQ(stringToInt(std::string("12\0" "34", 5)), 12);
}

TEST(TextUtils, CutTextKeepsTheStartAndMarksTheCut) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const Case cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd ... (cut)"},
        {std::string(100000, 'x'), 10, "xxxxxxxxxx ... (cut)"},
        // Never inside a character: the cut moves back to its start.
        {"ab" + euro + "cd", 3, "ab ... (cut)"},
        {"ab" + euro + "cd", 4, "ab ... (cut)"},
        {"ab" + euro + "cd", 5, "ab" + euro + " ... (cut)"},
    };
    // The limit counts bytes of the text, not the mark: "abcde" cut at 4 comes out 14 bytes long.
    // The euro sign fills bytes 2 to 4, so limits 3 and 4 both fall back to 2, while 5 keeps it
    // whole.
    for (const Case& c : cases) EXPECT_EQ(cutText(c.text, c.limit), c.expected) << c.text.size() << " " << c.limit;
    // A text of exactly the default limit is not cut; one byte more is.
    EXPECT_EQ(cutText(std::string(messageTextLimit, 'y')).size(), messageTextLimit);
    EXPECT_EQ(cutText(std::string(messageTextLimit + 1, 'y')).substr(messageTextLimit), " ... (cut)");
}
