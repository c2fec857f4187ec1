#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/RecordList.h"

// Order-keeping operations on lists of object pointers.

// Removes the element at index; an index outside the list removes nothing.
template <typename T>
void removeAt(std::vector<T*>& list, int index) {
    if (index >= 0 && static_cast<std::size_t>(index) < list.size()) list.erase(list.begin() + index);
}

// First index of the pointer, -1 when absent.
template <typename T>
int indexOf(const std::vector<T*>& list, const T* item) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == item) return static_cast<int>(i);
    return -1;
}

// First index of the pointer; when absent it is appended and its new index returned.
template <typename T>
int indexOfOrAppend(std::vector<T*>& list, T* item) {
    int index = indexOf(list, static_cast<const T*>(item));
    if (index >= 0) return index;
    list.push_back(item);
    return static_cast<int>(list.size()) - 1;
}

// Removes the first occurrence of the pointer; an absent one removes nothing.
template <typename T>
void removeFrom(std::vector<T*>& list, const T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

// Deletes every owned element and empties the list.
template <typename T>
void deleteAll(std::vector<T*>& list) {
    for (T* item : list) delete item;
    list.clear();
}

// The same on a RecordList.
template <typename T>
void deleteAll(RecordList<T*>& list) {
    for (T* item : list.take()) delete item;
}
