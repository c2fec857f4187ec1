/*
 * Keeps two indexes over a list of entries, from name to places and from place to holders.
 * firstNamed indexes the list lazily up to its end; takeOut then needs to correct just the part
 * already indexed, as later indexing skips removed entries. Holders are bare pointers that are
 * neither owned nor followed.
 */
#include "scene/EntryPlaces.h"

int EntryPlaces::firstNamed(const std::vector<TextureImage>& list, const std::string& name) {
    // A list shorter than indexed (none is but by closeUp, which clears) is indexed anew; who
    // holds a place is kept.
    if (indexed_ > list.size()) {
        byName_.clear();
        indexed_ = 0;
    }
    for (; indexed_ < list.size(); ++indexed_)
        if (!list[indexed_].removed) byName_[list[indexed_].name].insert(static_cast<int>(indexed_));
    const auto found = byName_.find(name);
    // The set is ordered, so its first element is the lowest place.
    return found == byName_.end() || found->second.empty() ? -1 : *found->second.begin();
}

void EntryPlaces::takeOut(int place, const std::string& name) {
    ++holes;
    if (place < 0 || static_cast<std::size_t>(place) >= indexed_) return;
    if (const auto found = byName_.find(name); found != byName_.end()) {
        found->second.erase(place);
        if (found->second.empty()) byName_.erase(found);
    }
}

void EntryPlaces::name(int place, void* holder, int change) {
    if (place < 0 || !holder) return;
    auto& holders = holders_[place];
    // Counted because a holder may name a place twice: after 1, 1 and -1 it is still listed.
    if (const int count = holders[holder] += change; count <= 0) holders.erase(holder);
    if (holders.empty()) holders_.erase(place);
}

std::vector<void*> EntryPlaces::takeHolders(int place) {
    std::vector<void*> taken;
    const auto found = holders_.find(place);
    if (found == holders_.end()) return taken;
    for (const auto& [holder, count] : found->second) {
        (void)count;
        taken.push_back(holder);
    }
    // Forgotten before returning, so the caller can call name while walking the copy.
    holders_.erase(found);
    return taken;
}

void EntryPlaces::clear() {
    byName_.clear();
    indexed_ = 0;
    holders_.clear();
    holes = 0;
}
