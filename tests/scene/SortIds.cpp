/*
 * Pins the exact order sortIdsByKey gives, ties included, so a change that still sorts correctly
 * by key can fail here. Pairs built from key lists are numbered by position, so an expected order
 * reads as indices into the keys. Fixed cases carry written-out orders, while random lists are
 * compared with referenceIds, which runs referenceSort on its own copy. Descending results must be
 * the ascending ones reversed, ties and all. The large-list test uses no reference: it checks that
 * the ids are a permutation and that the keys never fall.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/SortIds.h"

namespace {

std::vector<SortPair> pairsFromKeys(const std::vector<float>& keys) {
    std::vector<SortPair> pairs;
    for (size_t i = 0; i < keys.size(); ++i) pairs.push_back({float(i), keys[i]});
    return pairs;
}

std::vector<int> reversed(std::vector<int> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

// The order of the plain first-pivot quicksort, step for step, as the reference every
// faster sort must give.
bool referenceAtMost(float key, float pivot) {
    // The pivot is tested first so that a not-a-number pivot counts as at most itself. The
    // downward scan in referenceSort relies on this to stop at lo at the latest.
    if (std::isnan(pivot)) return true;
    if (std::isnan(key)) return false;
    return key <= pivot;
}

// Sorts a[lo..hi], both ends included. For keys {3, 1, 2} the pivot 3 trades places with the last
// entry, giving ids 2, 1, 0; the next round on the first two gives 1, 2, 0.
void referenceSort(std::vector<SortPair>& a, int lo, int hi) {
    while (lo < hi) {
        const SortPair pivot = a[size_t(lo)];
        int i = lo, j = hi;
        for (;;) {
            while (referenceAtMost(a[size_t(i)].key, pivot.key) && i < hi) ++i;
            while (!referenceAtMost(a[size_t(j)].key, pivot.key)) --j;
            if (j <= i) break;
            std::swap(a[size_t(i)], a[size_t(j)]);
        }
        // Here j is the last entry at most the pivot, so it may go to the front while the pivot
        // takes its final place at j. This exchange is what reorders equal keys.
        a[size_t(lo)] = a[size_t(j)];
        a[size_t(j)] = pivot;
        // Recursing into the smaller side and looping on the larger keeps the depth logarithmic,
        // even for all-equal keys, where each round removes just one entry.
        if (j - lo < hi - j) {
            referenceSort(a, lo, j - 1);
            lo = j + 1;
        } else {
            referenceSort(a, j + 1, hi);
            hi = j - 1;
        }
    }
}

std::vector<int> referenceIds(std::vector<SortPair> pairs) {
    if (!pairs.empty()) referenceSort(pairs, 0, int(pairs.size()) - 1);
    std::vector<int> ids;
    for (const SortPair& p : pairs) ids.push_back(int(p.id));
    return ids;
}

}  // namespace

TEST(SortIds, SmallLists) {
    EXPECT_TRUE(sortIdsByKey({}, true).empty());
    EXPECT_TRUE(sortIdsByKey({}, false).empty());
    EXPECT_EQ(sortIdsByKey({{4, 1.5f}}, true), std::vector<int>{4});

    const std::vector<SortPair> pairs = pairsFromKeys({3, 1, 2});
    EXPECT_EQ(sortIdsByKey(pairs, true), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(sortIdsByKey(pairs, false), (std::vector<int>{0, 2, 1}));
    // The caller's list is left alone.
    EXPECT_EQ(pairs[0].key, 3.0f);
    EXPECT_EQ(pairs[2].id, 2.0f);

    // Ids are truncated toward zero.
    EXPECT_EQ(sortIdsByKey({{2.9f, 5}, {-1.7f, 1}}, true), (std::vector<int>{-1, 2}));
}

TEST(SortIds, EqualKeysComeOutInPartitionOrder) {
    // Expected orders worked out by hand-running the first-pivot partition; keys equal
    // to a pivot stay on its left, so two equal keys come out swapped.
    struct Case {
        std::vector<float> keys;
        // For {2, 1, 2, 1, 2} the ids go 4 1 2 3 0, then 3 1 2 4 0, then 1 3 2 4 0, as each pivot
        // moves behind the keys at most equal to it.
        std::vector<int> ascending;
    } cases[] = {
        {{5, 5}, {1, 0}},
        {{2, 1, 2, 1, 2}, {1, 3, 2, 4, 0}},
        {{4, 4, 1, 4, 3, 1, 4, 0, 3}, {7, 2, 5, 4, 8, 6, 1, 3, 0}},
        {{7, 3, 7, 3, 7, 3, 1, 9, 1, 9}, {6, 8, 3, 5, 1, 4, 2, 0, 9, 7}},
    };
    for (const Case& c : cases) {
        const std::vector<SortPair> pairs = pairsFromKeys(c.keys);
        EXPECT_EQ(sortIdsByKey(pairs, true), c.ascending);
        // Sorting with the comparison turned round would not do: {5, 5} must give 1, 0 ascending
        // but 0, 1 descending.
        EXPECT_EQ(sortIdsByKey(pairs, false), reversed(c.ascending));
    }
}

TEST(SortIds, EqualKeysKeepTheFirstPivotOrderAtAnySize) {
    // Orders the first-pivot quicksort gives, written down from it: all keys equal, runs
    // and repeats of equal keys, and zeros of both signs (equal keys).
    struct Case {
        std::vector<float> keys;
        std::vector<int> ascending;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 0}},
        {{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {1, 7, 3, 5, 9, 6, 2, 8, 4, 0}},
        {{2, 2, 2, 1, 1, 1, 0, 0, 0, 3, 3, 3}, {7, 6, 8, 4, 5, 3, 1, 2, 0, 10, 11, 9}},
        {{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}, {6, 0, 7, 1, 8, 2, 3, 9, 4, 10, 11, 5}},
        {{5, 4, 3, 2, 1, 0, 5, 4, 3, 2, 1, 0}, {5, 11, 4, 10, 3, 9, 8, 2, 1, 7, 6, 0}},
        {{3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0, 3}, {1, 2, 10, 4, 5, 8, 7, 11, 9, 3, 6, 12, 0}},
        {{-0.0f, 0, -0.0f, 0, 1, -1}, {5, 2, 3, 1, 0, 4}},
    };
    for (const Case& c : cases) {
        const std::vector<SortPair> pairs = pairsFromKeys(c.keys);
        EXPECT_EQ(sortIdsByKey(pairs, true), c.ascending);
        EXPECT_EQ(sortIdsByKey(pairs, false), reversed(c.ascending));
    }

    // Random lists against the step-for-step reference: keys from a few values (many
    // equal), from many, all equal, sorted either way, with not-a-numbers among them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t s = 7;
    // The shift drops the low bits, which repeat quickly: multiplier and increment are both odd,
    // so bit 0 merely alternates. All random shapes draw from this one sequence, so adding or
    // reordering shapes changes the later lists.
    const auto next = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    };
    struct Shape {
        const char* name;
        // Integer division in the ascending and descending shapes makes runs of equal keys: i / 3
        // gives 0, 0, 0, 1, 1, 1.
        std::function<float(int i, int size)> key;
    } shapes[] = {
        {"all equal", [](int, int) { return 0.0f; }},
        {"two values", [&](int, int) { return float(next(2)); }},
        {"five values", [&](int, int) { return float(next(5)) - 2; }},
        {"fifty values", [&](int, int) { return float(next(50)); }},
        {"mostly one value", [&](int, int) { return next(10) == 0 ? float(next(7)) - 3 : 0.0f; }},
        {"distinct", [&](int, int) { return float(next(1u << 20)); }},
        {"ascending", [](int i, int) { return float(i / 3); }},
        {"descending", [](int i, int size) { return float((size - i) / 3); }},
        {"with not-a-numbers", [&](int, int) { return next(4) == 0 ? nan : float(next(3)); }},
    };
    for (const Shape& shape : shapes)
        for (int size : {2, 3, 4, 5, 7, 16, 17, 33, 100, 257, 1000, 2000}) {
            std::vector<SortPair> pairs;
            for (int i = 0; i < size; ++i) pairs.push_back({float(i), shape.key(i, size)});
            const std::vector<int> expected = referenceIds(pairs);
            ASSERT_EQ(sortIdsByKey(pairs, true), expected) << shape.name << ", " << size;
            ASSERT_EQ(sortIdsByKey(pairs, false), reversed(expected)) << shape.name << ", " << size;
        }
}

TEST(SortIds, OrdersLargeListsByKey) {
    uint32_t s = 99;
    for (int size : {2, 3, 17, 1000, 5000}) {
        std::vector<SortPair> pairs;
        for (int i = 0; i < size; ++i) {
            // Keys fall in -25 to 24, so the longer lists must contain repeats.
            s = s * 1664525u + 1013904223u;
            pairs.push_back({float(i), float(s % 50) - 25.0f});
        }
        const std::vector<int> ids = sortIdsByKey(pairs, true);
        ASSERT_EQ(ids.size(), pairs.size());
        std::vector<int> seen = ids;
        std::sort(seen.begin(), seen.end());
        // Proves each id occurs exactly once, which also keeps the indexing by id in the next loop
        // within range.
        for (int i = 0; i < size; ++i) ASSERT_EQ(seen[i], i);
        for (int i = 1; i < size; ++i) ASSERT_LE(pairs[ids[i - 1]].key, pairs[ids[i]].key) << size;
    }
}

TEST(SortIds, NotANumberKeysSortAboveEveryNumber) {
    // Plain comparisons are all false for not-a-number, which made the partition swap
    // forever; it now counts as the largest key.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> keys;
        std::vector<int> ascending;
    } cases[] = {
        {{nan, 1}, {1, 0}},
        {{1, nan}, {0, 1}},
        {{nan, 2, 1}, {2, 1, 0}},
        {{3, nan, 0, -1}, {3, 2, 0, 1}},
    };
    // In {3, nan, 0, -1}, pivot 3 first swaps the not-a-number with -1, then lands at position 2,
    // giving ids 2, 3, 0, 1; sorting the first two gives 3, 2, 0, 1.
    for (const Case& c : cases) {
        const std::vector<SortPair> pairs = pairsFromKeys(c.keys);
        EXPECT_EQ(sortIdsByKey(pairs, true), c.ascending);
        EXPECT_EQ(sortIdsByKey(pairs, false), reversed(c.ascending));
    }

    // Several and only not-a-numbers end, and never hang.
    const std::vector<int> all = sortIdsByKey(pairsFromKeys({nan, nan, nan}), true);
    EXPECT_EQ(all.size(), 3u);
    const std::vector<float> keys = {nan, 4, nan, -2, 7, nan, 0};
    const std::vector<int> ids = sortIdsByKey(pairsFromKeys(keys), true);
    ASSERT_EQ(ids.size(), keys.size());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::isnan(keys[ids[i]])) << i;
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(std::isnan(keys[ids[i]])) << i;
    // Just the four numbers' ids are compared, for keys -2, 0, 4, 7; the order among the three
    // not-a-numbers is left open here.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 4), (std::vector<int>{3, 6, 1, 4}));
}
