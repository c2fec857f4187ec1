#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// An ordered list of object pointers (a Level's list of one kind, a material's users, a scene
// node's children) that reads as a vector and takes an entry out in constant time. Deleting
// objects one by one out of a vector moved every later entry at each delete; here a removal
// is noted and the entries it takes out are dropped all at once, in one pass that keeps the
// order, when the list is next read or once they are half of it. Every read sees exactly the list a vector would hold
// after the same appends and removals: a removal takes out the first occurrence there is, as
// an erase from the vector would.
//
// Whether an entry is listed, and how often, is known at once (`contains`, `count`).
// Entries are never written in place: a list changes only by push_back and the removals.
template <typename T>
class RecordList {
    static_assert(std::is_pointer_v<T>, "a list of object pointers");

public:
    using value_type = T;
    using Items = std::vector<T>;
    using const_iterator = typename Items::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    RecordList() = default;
    RecordList(std::initializer_list<T> items) {
        for (T item : items) push_back(item);
    }
    RecordList(const RecordList& other) : items_(other.view()), counts_(other.counts_) {}
    RecordList& operator=(const RecordList& other) {
        if (this != &other) {
            items_ = other.view();
            counts_ = other.counts_;
            drops_.clear();
            dropping_ = 0;
        }
        return *this;
    }
    RecordList(RecordList&& other) noexcept { swap(other); }
    RecordList& operator=(RecordList&& other) noexcept {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }

    // Reads, each of the settled list.
    size_type size() const { return view().size(); }
    bool empty() const { return view().empty(); }
    T operator[](size_type i) const { return view()[i]; }
    T front() const { return view().front(); }
    T back() const { return view().back(); }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    // The list as a vector, for code that takes one.
    const Items& view() const {
        if (dropping_ != 0) [[unlikely]]
            settle();
        return items_;
    }
    operator const Items&() const { return view(); }
    friend bool operator==(const RecordList& list, const Items& items) { return list.view() == items; }
    friend bool operator==(const RecordList& a, const RecordList& b) { return a.view() == b.view(); }

    // Membership, in constant time, without settling.
    bool contains(const std::remove_pointer_t<T>* item) const { return count(item) != 0; }
    std::size_t count(const std::remove_pointer_t<T>* item) const {
        const auto found = counts_.find(const_cast<T>(item));
        return found == counts_.end() ? 0 : found->second;
    }

    void push_back(T item) {
        items_.push_back(item);
        ++counts_[item];
    }
    void reserve(size_type n) { items_.reserve(n); }

    // Takes out the first occurrence of `item`; false when it is not listed.
    bool erase(const std::remove_pointer_t<T>* item) {
        const auto found = counts_.find(const_cast<T>(item));
        if (found == counts_.end()) return false;
        // The newest entry, listed once, with nothing waiting: taken off the end at once.
        if (dropping_ == 0 && found->second == 1 && items_.back() == item) {
            counts_.erase(found);
            items_.pop_back();
            return true;
        }
        if (--found->second == 0) counts_.erase(found);
        ++drops_[const_cast<T>(item)];
        // A list that is not read meanwhile does not keep more entries taken out than listed.
        if (++dropping_ * 2 > items_.size()) settle();
        return true;
    }
    // Takes out every occurrence; how many there were.
    std::size_t eraseAll(const std::remove_pointer_t<T>* item) {
        std::size_t n = 0;
        while (erase(item)) ++n;
        return n;
    }
    // Takes out the entry at a position of the settled list; a position past the end takes out
    // nothing.
    void eraseAt(size_type index) {
        const Items& items = view();
        if (index >= items.size()) return;
        T item = items[index];
        // An earlier occurrence of the same pointer is the one the position does not name.
        for (size_type i = 0; i < index; ++i)
            if (items[i] == item) {
                settle();
                items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
                if (auto found = counts_.find(item); found != counts_.end() && --found->second == 0)
                    counts_.erase(found);
                return;
            }
        erase(item);
    }
    // The position of the first occurrence in the settled list, -1 when there is none: a walk,
    // for the few who need a position.
    int indexOf(const std::remove_pointer_t<T>* item) const {
        if (!contains(item)) return -1;
        const Items& items = view();
        for (size_type i = 0; i < items.size(); ++i)
            if (items[i] == item) return static_cast<int>(i);
        return -1;
    }

    void clear() {
        items_.clear();
        counts_.clear();
        drops_.clear();
        dropping_ = 0;
    }
    void swap(RecordList& other) noexcept {
        items_.swap(other.items_);
        counts_.swap(other.counts_);
        drops_.swap(other.drops_);
        std::swap(dropping_, other.dropping_);
    }
    // Hands the settled entries over and leaves the list empty.
    Items take() {
        view();
        Items taken;
        taken.swap(items_);
        clear();
        return taken;
    }

private:
    // Drops, in one pass, the first occurrences the removals took out: appends only go to the
    // end, so the first occurrences left at a removal are the first ones still here.
    void settle() const {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            T item = items_[i];
            if (dropping_ != 0) {
                if (auto found = drops_.find(item); found != drops_.end()) {
                    if (--found->second == 0) drops_.erase(found);
                    --dropping_;
                    continue;
                }
            }
            items_[kept++] = item;
        }
        items_.resize(kept);
        drops_.clear();
        dropping_ = 0;
    }

    mutable Items items_;
    std::unordered_map<T, std::uint32_t> counts_;          // listed occurrences, removals made
    mutable std::unordered_map<T, std::uint32_t> drops_;  // occurrences still to drop
    mutable std::size_t dropping_ = 0;
};
