#include "core/SortIds.h"

#include <cmath>
#include <utility>

namespace {

// key <= pivot, with not-a-number above every number and equal to itself: plain
// comparisons are all false for it, and the partition would swap forever.
bool keyAtMost(float key, float pivot) {
    if (std::isnan(pivot)) return true;
    if (std::isnan(key)) return false;
    return key <= pivot;
}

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
    if (!work.empty()) quickSortPairs(work.data(), 0, static_cast<int>(work.size()) - 1);
    std::vector<int> ids;
    ids.reserve(work.size());
    for (const SortPair& p : work) ids.push_back(static_cast<int>(p.id));
    if (!ascending) std::vector<int>(ids.rbegin(), ids.rend()).swap(ids);
    return ids;
}
