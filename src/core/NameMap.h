#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Ordered map from a name to an object pointer (NameMap<PolyMesh> holds PolyMesh*),
// or to an int for NameMap<int>. Names compare byte-wise and case-sensitively. The map
// never owns or frees the objects it points to.
template <typename T>
class NameMap {
public:
    using Value = std::conditional_t<std::is_same_v<T, int>, int, T*>;
    using Entries = std::map<std::string, Value, std::less<>>;

    // The value slot for the name. An absent name is inserted first with a null
    // pointer (0), so callers that only ask whether a name is taken use contains().
    Value& get(std::string name) { return entries_.try_emplace(std::move(name), Value{}).first->second; }

    // The value for the name, or a null pointer (0) when absent; never inserts. Scripts call
    // one object's methods in runs, so the entry found last is tried before the tree.
    Value find(std::string_view name) const {
        if (const auto* last = last_.entry; last && last->first == name) return last->second;
        const auto it = entries_.find(name);
        if (it == entries_.end()) return Value{};
        last_.entry = &*it;
        return it->second;
    }

    // The value for the name, or null when absent; never inserts. It shares find's last entry.
    const Value* at(std::string_view name) const {
        if (const auto* last = last_.entry; last && last->first == name) return &last->second;
        const auto it = entries_.find(name);
        if (it == entries_.end()) return nullptr;
        last_.entry = &*it;
        return &it->second;
    }

    // Never inserts.
    bool contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }

    // An absent name changes nothing; the object pointed to is not freed.
    void erase(std::string name) {
        last_.entry = nullptr;
        entries_.erase(name);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        last_.entry = nullptr;
        entries_.clear();
    }

    typename Entries::iterator begin() { return entries_.begin(); }
    typename Entries::iterator end() { return entries_.end(); }
    typename Entries::const_iterator begin() const { return entries_.begin(); }
    typename Entries::const_iterator end() const { return entries_.end(); }

private:
    // An entry of this map (nodes stay put until erased); a copy or a move starts without one.
    struct LastFound {
        const typename Entries::value_type* entry = nullptr;
        LastFound() = default;
        LastFound(const LastFound&) {}
        LastFound& operator=(const LastFound&) {
            entry = nullptr;
            return *this;
        }
    };

    Entries entries_;
    mutable LastFound last_;
};
