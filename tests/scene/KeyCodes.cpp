/*
 * Checks virtualKeyFromScancode on both sides: a table of scancodes paired with the key codes they
 * must give, then scancodes that must give -1.
 */
#include "platform/KeyCodes.h"

#include <gtest/gtest.h>

namespace {

using platform::virtualKeyFromScancode;

// Scancodes are USB HID keyboard usages.
TEST(KeyCodes, UsLayoutMeaning) {
    struct Case { int scancode; int code; const char* key; };
    // The digits cannot come from one offset: 30 to 38 are '1' to '9', yet 39 is '0', where
    // counting on from '1' would give 58. Several scancodes may share a code, as 40 and 88 both
    // give 13, so the mapping has no inverse.
    const Case cases[] = {
        {4, 'A', "A"},          {29, 'Z', "Z"},          {30, '1', "1"},
        {38, '9', "9"},         {39, '0', "0"},          {40, 13, "Enter"},
        {41, 27, "Escape"},     {42, 8, "Backspace"},    {43, 9, "Tab"},
        {44, 32, "Space"},      {45, 189, "minus"},      {46, 187, "equals"},
        {47, 219, "["},         {48, 221, "]"},          {49, 220, "backslash"},
        {51, 186, ";"},         {52, 222, "quote"},      {53, 192, "grave"},
        {54, 188, ","},         {55, 190, "."},          {56, 191, "/"},
        {58, 112, "F1"},        {69, 123, "F12"},        {104, 124, "F13"},
        {115, 135, "F24"},      {73, 45, "Insert"},      {74, 36, "Home"},
        {75, 33, "PageUp"},     {76, 46, "Delete"},      {77, 35, "End"},
        {78, 34, "PageDown"},   {79, 39, "Right"},       {80, 37, "Left"},
        {81, 40, "Down"},       {82, 38, "Up"},          {84, 111, "keypad /"},
        {85, 106, "keypad *"},  {86, 109, "keypad -"},   {87, 107, "keypad +"},
        {88, 13, "keypad Enter"}, {89, 97, "keypad 1"},  {97, 105, "keypad 9"},
        {98, 96, "keypad 0"},   {99, 110, "keypad ."},   {224, 17, "left Ctrl"},
        {228, 17, "right Ctrl"}, {225, 16, "left Shift"}, {229, 16, "right Shift"},
        {226, 18, "left Alt"},  {230, 18, "right Alt"},
    };
    for (const Case& c : cases) EXPECT_EQ(virtualKeyFromScancode(c.scancode), c.code) << c.key;
}

// These values probe the edges of the ranges: 3 lies just below 'A' at 4, 116 just above F24 at
// 115, and 232 just above the last modifier usage, 231. Negative and very large values must give
// -1 too.
TEST(KeyCodes, KeysWithoutCodeAndOutOfRange) {
    for (int scancode : {-1, 0, 1, 3, 116, 200, 232, 290, 100000})
        EXPECT_EQ(virtualKeyFromScancode(scancode), -1) << scancode;
}

}  // namespace
