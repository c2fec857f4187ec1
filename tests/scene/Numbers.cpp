/*
 * Checks conversions from floating point to integers where a plain C++ cast would be undefined:
 * out-of-range values, infinities and NaN. clampedInt and clampedInteger cut the fraction off
 * toward zero and pin what does not fit to the nearer limit, with NaN giving 0. truncatedInt cuts
 * the same way but returns false instead of clamping.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Numbers.h"

namespace {
const double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(Numbers, ClampedIntTruncatesOrdinaryValuesAndClampsTheRest) {
    struct Case {
        double value;
        int expected;
    } cases[] = {
        {0.0, 0},           {-0.0, 0},          {0.99, 0},           {-0.99, 0},
        {1.5, 1},           {-1.5, -1},         {123456.9, 123456},  {-123456.9, -123456},
        {2147483647.0, INT_MAX},  {2147483647.9, INT_MAX},  {2147483648.0, INT_MAX},
        {-2147483648.0, INT_MIN}, {-2147483648.9, INT_MIN}, {-2147483649.0, INT_MIN},
        {1e30, INT_MAX},    {-1e30, INT_MIN},   {1e308, INT_MAX},    {-1e308, INT_MIN},
        {infinity, INT_MAX},     {-infinity, INT_MIN},    {notANumber, 0},            {-notANumber, 0},
    };
    // Rows sit on both sides of each limit: 2147483647.9 reaches INT_MAX by losing its fraction,
    // 2147483648.0 by clamping.
    for (const Case& c : cases) EXPECT_EQ(clampedInt(c.value), c.expected) << c.value;
    // A float argument widens exactly.
    EXPECT_EQ(clampedInt(std::numeric_limits<float>::infinity()), INT_MAX);
    EXPECT_EQ(clampedInt(3e9f), INT_MAX);
    EXPECT_EQ(clampedInt(-7.75f), -7);
}

TEST(Numbers, ClampedIntegerHoldsEveryTypesRange) {
    // Unsigned: negatives (beyond the truncation to 0) give 0.
    EXPECT_EQ(clampedInteger<unsigned>(-0.5), 0u);
    EXPECT_EQ(clampedInteger<unsigned>(-1.0), 0u);
    EXPECT_EQ(clampedInteger<unsigned>(-infinity), 0u);
    // Above UINT_MAX as a double, yet it fits once the fraction is gone; the next value, 2^32, has
    // to be clamped.
    EXPECT_EQ(clampedInteger<unsigned>(4294967295.5), UINT_MAX);
    EXPECT_EQ(clampedInteger<unsigned>(4294967296.0), UINT_MAX);
    // Larger than INT_MAX, so a conversion by way of int would lose it.
    EXPECT_EQ(clampedInteger<unsigned>(3000000000.7), 3000000000u);
    EXPECT_EQ(clampedInteger<unsigned>(notANumber), 0u);
    // Small types.
    EXPECT_EQ(clampedInteger<uint8_t>(255.9), 255);
    EXPECT_EQ(clampedInteger<uint8_t>(256.0), 255);
    EXPECT_EQ(clampedInteger<uint8_t>(-3.0), 0);
    EXPECT_EQ(clampedInteger<int16_t>(-40000.0), INT16_MIN);
    // 64-bit ends, whose maximum is no double: 2^63 is past it, the double below it is not.
    EXPECT_EQ(clampedInteger<int64_t>(9223372036854775808.0), INT64_MAX);
    // Doubles just below 2^63 are 1024 apart, so this is 2^63 - 1024 and must convert exactly.
    // INT64_MAX turned into a double rounds up to 2^63, so a test for "not greater than the
    // maximum" would let 2^63 through to the cast.
    EXPECT_EQ(clampedInteger<int64_t>(9223372036854774784.0), INT64_C(9223372036854774784));
    // -2^63 is exact as a double and fits, unlike its positive counterpart.
    EXPECT_EQ(clampedInteger<int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(clampedInteger<int64_t>(-1e300), INT64_MIN);
    EXPECT_EQ(clampedInteger<uint64_t>(18446744073709551616.0), UINT64_MAX);
    EXPECT_EQ(clampedInteger<uint64_t>(infinity), UINT64_MAX);
}

TEST(Numbers, TruncatedIntRefusesWhatDoesNotFit) {
    struct Case {
        double value;
        bool fits;
        int expected;
    } cases[] = {
        {0.0, true, 0},
        {-1.9, true, -1},
        {2147483647.9, true, INT_MAX},
        {-2147483648.9, true, INT_MIN},
        {2147483648.0, false, 0},
        {-2147483649.0, false, 0},
        {1e30, false, 0},
        {infinity, false, 0},
        {-infinity, false, 0},
        {notANumber, false, 0},
    };
    for (const Case& c : cases) {
        // Starts at 0 for each row, so nothing carries over and a refused row shows that no
        // out-of-range number was stored.
        int result = 0;
        // The range is judged after truncation: -2147483648.9 becomes INT_MIN and fits, while
        // -2147483649.0 is refused.
        EXPECT_EQ(truncatedInt(c.value, result), c.fits) << c.value;
        EXPECT_EQ(result, c.expected) << c.value;
    }
}
