#include "core/SortIds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "core/Numbers.h"

namespace {

// key <= pivot, with not-a-number above every number and equal to itself: plain
// comparisons are all false for it, and the partition would swap forever.
bool keyAtMost(float key, float pivot) {
    if (std::isnan(pivot)) return true;
    if (std::isnan(key)) return false;
    return key <= pivot;
}

// A key as an unsigned number in keyAtMost's order: keyAtMost(a, b) holds exactly when
// rankOf(a) <= rankOf(b). Zeros of both signs are one rank, not-a-numbers the top one.
uint32_t rankOf(float key) {
    if (std::isnan(key)) return UINT32_MAX;
    if (key == 0) key = 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &key, sizeof bits);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}

// The smallest and largest rank below each node of a binary tree over the positions of
// the list being sorted, so that a partition finds where each of its scans stops in
// logarithmic time instead of stepping over every key that does not stop it. A range's
// nodes are right once it was loaded and as long as only partitionByBounds changes it.
class RankBounds {
public:
    explicit RankBounds(int count) {
        while (leaves < count) leaves *= 2;
        low.assign(2 * static_cast<size_t>(leaves), UINT32_MAX);
        high.assign(2 * static_cast<size_t>(leaves), 0);
    }

    // Takes the ranks of a[lo..hi] and brings their nodes up to date.
    void load(const SortPair* a, int lo, int hi) {
        for (int p = lo; p <= hi; ++p) low[leaf(p)] = high[leaf(p)] = rankOf(a[p].key);
        for (size_t first = leaf(lo) / 2, last = leaf(hi) / 2; first >= 1; first /= 2, last /= 2)
            for (size_t node = first; node <= last; ++node) pull(node);
    }

    uint32_t rank(int p) const { return low[leaf(p)]; }

    void set(int p, uint32_t rank) {
        size_t node = leaf(p);
        if (low[node] == rank) return;
        low[node] = high[node] = rank;
        // Up to the first node whose bounds stay as they were.
        for (node /= 2; node >= 1 && pull(node); node /= 2) {
        }
    }

    // The first position in [from, to] whose rank is above `rank`, or -1.
    int firstAbove(int from, int to, uint32_t rank) const { return firstAbove(1, 0, leaves - 1, from, to, rank); }
    // The last position in [from, to] whose rank is at most `rank`, or -1.
    int lastAtMost(int from, int to, uint32_t rank) const { return lastAtMost(1, 0, leaves - 1, from, to, rank); }

private:
    size_t leaf(int p) const { return static_cast<size_t>(leaves + p); }

    // Whether the node's bounds changed.
    bool pull(size_t node) {
        const uint32_t newLow = std::min(low[2 * node], low[2 * node + 1]);
        const uint32_t newHigh = std::max(high[2 * node], high[2 * node + 1]);
        if (newLow == low[node] && newHigh == high[node]) return false;
        low[node] = newLow;
        high[node] = newHigh;
        return true;
    }

    int firstAbove(size_t node, int first, int last, int from, int to, uint32_t rank) const {
        if (last < from || first > to || high[node] <= rank) return -1;
        if (first == last) return first;
        const int middle = first + (last - first) / 2;
        const int left = firstAbove(2 * node, first, middle, from, to, rank);
        return left >= 0 ? left : firstAbove(2 * node + 1, middle + 1, last, from, to, rank);
    }

    int lastAtMost(size_t node, int first, int last, int from, int to, uint32_t rank) const {
        if (last < from || first > to || low[node] > rank) return -1;
        if (first == last) return first;
        const int middle = first + (last - first) / 2;
        const int right = lastAtMost(2 * node + 1, middle + 1, last, from, to, rank);
        return right >= 0 ? right : lastAtMost(2 * node, first, middle, from, to, rank);
    }

    int leaves = 1;
    std::vector<uint32_t> low;
    std::vector<uint32_t> high;
};

// Below this many pairs a range is sorted by the plain scans alone.
constexpr int plainRange = 32;

// A partition whose smaller part holds less than 1/lopsided of the range (equal keys
// give none at all) sends its larger part to the tree; a tree partition that has swapped
// more than that share is even enough and ends with the plain scans.
constexpr int lopsided = 64;

// Steps a tree scan takes over the keys themselves before it asks the tree.
constexpr int plainSteps = 4;

// The first-pivot quicksort of partitionPairs, with the ranges that partition lopsidedly
// partitioned through the tree: the same stops, swaps and order, but no step over every
// key of a range that loses only its pivot.
class BoundedSort {
public:
    explicit BoundedSort(std::vector<SortPair>& work) : a(work.data()), count(static_cast<int>(work.size())) {}

    // Sorts a[lo..hi]; `bounded` when the tree holds the range.
    void sort(int lo, int hi, bool bounded) {
        while (hi - lo >= plainRange) {
            const int length = hi - lo + 1;
            const int p = bounded ? partitionByBounds(lo, hi, bounded) : partitionPairs(a, lo, hi);
            const int left = p - lo;
            const int right = hi - p;
            bool leftBounded = bounded;
            bool rightBounded = bounded;
            if (!bounded && std::min(left, right) < length / lopsided) {
                if (!bounds) bounds = std::make_unique<RankBounds>(count);
                if (left > right) {
                    bounds->load(a, lo, p - 1);
                    leftBounded = true;
                } else {
                    bounds->load(a, p + 1, hi);
                    rightBounded = true;
                }
            }
            // The parts are independent: recursing into the smaller one keeps the stack
            // depth logarithmic, and the larger one carries on here.
            if (left < right) {
                sort(lo, p - 1, leftBounded);
                lo = p + 1;
                bounded = rightBounded;
            } else {
                sort(p + 1, hi, rightBounded);
                hi = p - 1;
                bounded = leftBounded;
            }
        }
        quickSortPairs(a, lo, hi);
    }

private:
    // partitionPairs with its scans found through the tree while few keys swap sides.
    // `bounded` is cleared when it finished with the plain scans: the tree no longer
    // holds the range.
    int partitionByBounds(int lo, int hi, bool& bounded) {
        const SortPair pivot = a[lo];
        const uint32_t pivotRank = bounds->rank(lo);
        const int swapLimit = (hi - lo + 1) / lopsided;
        int i = lo;
        int j = hi;
        for (int swaps = 0;; ++swaps) {
            if (swaps > swapLimit) {
                bounded = false;
                for (;;) {
                    while (keyAtMost(a[i].key, pivot.key) && i < hi) ++i;
                    while (!keyAtMost(a[j].key, pivot.key)) --j;
                    if (j <= i) break;
                    std::swap(a[i], a[j]);
                }
                break;
            }
            // A few plain steps first: most scans stop at once.
            for (int step = 0; step < plainSteps && i < hi && keyAtMost(a[i].key, pivot.key); ++step) ++i;
            if (i < hi && keyAtMost(a[i].key, pivot.key)) {
                const int above = bounds->firstAbove(i, hi - 1, pivotRank);
                i = above >= 0 ? above : hi;
            }
            for (int step = 0; step < plainSteps && !keyAtMost(a[j].key, pivot.key); ++step) --j;
            if (!keyAtMost(a[j].key, pivot.key)) j = bounds->lastAtMost(lo, j, pivotRank);  // stops at lo at last
            if (j <= i) break;
            std::swap(a[i], a[j]);
            const uint32_t rankI = bounds->rank(i);
            bounds->set(i, bounds->rank(j));
            bounds->set(j, rankI);
        }
        a[lo] = a[j];
        a[j] = pivot;
        if (bounded) {
            bounds->set(lo, bounds->rank(j));
            bounds->set(j, pivotRank);
        }
        return j;
    }

    SortPair* a;
    int count;
    std::unique_ptr<RankBounds> bounds;
};

}  // namespace

int partitionPairs(SortPair* a, int lo, int hi) {
    const SortPair pivot = a[lo];
    int i = lo;
    int j = hi;
    for (;;) {
        while (keyAtMost(a[i].key, pivot.key) && i < hi) ++i;
        while (!keyAtMost(a[j].key, pivot.key)) --j;
        if (j <= i) break;
        std::swap(a[i], a[j]);
    }
    a[lo] = a[j];
    a[j] = pivot;
    return j;
}

void quickSortPairs(SortPair* a, int lo, int hi) {
    // Recursing into the smaller part keeps the stack depth logarithmic on sorted or
    // equal keys; the two parts are independent, so the order is unchanged.
    while (lo < hi) {
        const int p = partitionPairs(a, lo, hi);
        if (p - lo < hi - p) {
            quickSortPairs(a, lo, p - 1);
            lo = p + 1;
        } else {
            quickSortPairs(a, p + 1, hi);
            hi = p - 1;
        }
    }
}

std::vector<int> sortIdsByKey(const std::vector<SortPair>& pairs, bool ascending) {
    std::vector<SortPair> work(pairs);
    // Equal keys made every plain scan run to the end of its range: quadratic time.
    if (!work.empty()) BoundedSort(work).sort(0, static_cast<int>(work.size()) - 1, false);
    std::vector<int> ids;
    ids.reserve(work.size());
    for (const SortPair& p : work) ids.push_back(clampedInt(p.id));
    if (!ascending) std::vector<int>(ids.rbegin(), ids.rend()).swap(ids);
    return ids;
}
