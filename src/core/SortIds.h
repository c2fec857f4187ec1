#pragma once

#include <vector>

// An id (an integer index held as a float) and the key to order it by.
struct SortPair {
    float id = 0.0f;
    float key = 0.0f;
};

// The ids (truncated toward zero) ordered by key: smallest first when ascending,
// otherwise the ascending order read backwards. Not stable: equal keys come out in
// the order the partition leaves them. A not-a-number key counts as larger than
// every number. The caller's list is not changed. The partition's scans are looked up in
// a tree of key bounds, so that equal or sorted keys take n log n steps, not n squared;
// any list takes at most n log² n.
std::vector<int> sortIdsByKey(const std::vector<SortPair>& pairs, bool ascending);

// Quicksort of a[lo..hi] by key with the first pair of each range as pivot, scanning
// every key: the order sortIdsByKey gives, quadratic in time on equal keys.
void quickSortPairs(SortPair* a, int lo, int hi);
// Places the pivot a[lo] at its final index and returns it; keys equal to the pivot
// end up on its left.
int partitionPairs(SortPair* a, int lo, int hi);
