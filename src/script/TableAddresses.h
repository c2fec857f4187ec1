#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The identified tables by address: open addressing on a power-of-two block, at most half
// full, with backward-shift removal. A noted table is kept alive (Script::Identity::ref), so
// no other object can take its address while it is listed.
class TableAddresses {
public:
    uint32_t find(const void* table) const {
        if (entries_.empty()) return none;
        for (size_t i = start(table);; i = (i + 1) & mask()) {
            if (entries_[i].table == table) return entries_[i].slot;
            if (!entries_[i].table) return none;
        }
    }

    void insert(const void* table, uint32_t slot) {
        if (2 * (count_ + 1) > entries_.size()) grow();
        size_t i = start(table);
        while (entries_[i].table && entries_[i].table != table) i = (i + 1) & mask();
        if (!entries_[i].table) ++count_;
        entries_[i] = {table, slot};
    }

    void erase(const void* table) {
        if (entries_.empty()) return;
        size_t i = start(table);
        while (entries_[i].table != table) {
            if (!entries_[i].table) return;
            i = (i + 1) & mask();
        }
        // Entries after the hole that would not be found across it move into it.
        for (size_t j = (i + 1) & mask(); entries_[j].table; j = (j + 1) & mask()) {
            const size_t home = start(entries_[j].table);
            if (((j - home) & mask()) >= ((j - i) & mask())) {
                entries_[i] = entries_[j];
                i = j;
            }
        }
        entries_[i] = Entry{};
        --count_;
    }

    static constexpr uint32_t none = UINT32_MAX;

private:
    struct Entry {
        const void* table = nullptr;
        uint32_t slot = 0;
    };

    size_t mask() const { return entries_.size() - 1; }
    size_t start(const void* table) const {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(table) * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    void grow() {
        std::vector<Entry> old = std::move(entries_);
        entries_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
        count_ = 0;
        for (const Entry& entry : old)
            if (entry.table) insert(entry.table, entry.slot);
    }

    std::vector<Entry> entries_;
    size_t count_ = 0;
};
