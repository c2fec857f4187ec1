/*
 * Keeps an index from each object's address to the set of links naming it, so that a delete finds
 * them without searching any record. A link's constructors, assignments and destructor go through
 * assign, which moves the link from one set to another. clearLinksTo empties a whole set at once
 * and linksTo reads its size.
 */
#include "scene/ObjectLink.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The links that name each object, by the object's address. Never destroyed: records of the
// Levels still listed at exit keep their links to the end.
std::unordered_map<const void*, std::unordered_set<ObjectLink*>>& linksByObject() {
    static auto& links = *new std::unordered_map<const void*, std::unordered_set<ObjectLink*>>;
    return links;
}

}  // namespace

void ObjectLink::assign(ObjectRef target, bool linked) {
    auto& links = linksByObject();
    // A link set again to the same object stays listed as it is: neither the erase here nor the
    // insert below runs.
    if (linked_ && target_.object && !(linked && target.object == target_.object)) {
        if (const auto listed = links.find(target_.object); listed != links.end()) {
            listed->second.erase(this);
            if (listed->second.empty()) links.erase(listed);
        }
    }
    if (linked && target.object && !(linked_ && target.object == target_.object)) links[target.object].insert(this);
    target_ = linked ? target : ObjectRef{};
    linked_ = linked;
}

void ObjectLink::clearLinksTo(const void* object) {
    auto& links = linksByObject();
    const auto listed = links.find(object);
    if (listed == links.end()) return;
    // The set leaves the map before any hook runs, so a hook that sets or drops links cannot
    // change what is being walked.
    const std::unordered_set<ObjectLink*> naming = std::move(listed->second);
    links.erase(listed);
    std::vector<std::pair<void (*)(void*), void*>> hooks;
    for (ObjectLink* link : naming) {
        link->target_ = ObjectRef{};
        link->linked_ = false;
        if (link->cleared_) hooks.emplace_back(link->cleared_, link->owner_);
    }
    for (const auto& [cleared, owner] : hooks) cleared(owner);
}

std::size_t ObjectLink::linksTo(const void* object) {
    const auto& links = linksByObject();
    const auto listed = links.find(object);
    return listed == links.end() ? 0 : listed->second.size();
}
