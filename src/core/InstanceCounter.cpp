#include "core/InstanceCounter.h"

#include <utility>

NameMap<int>& instanceCounters() {
    // Built on first use, so objects made during static initialisation can count too, and
    // never destroyed: finalizers that run while the script state closes at exit still free
    // objects and count them down.
    static NameMap<int>& counters = *new NameMap<int>;
    return counters;
}

void incrementInstanceCounter(std::string name) { ++instanceCounters().get(std::move(name)); }

void decrementInstanceCounter(std::string name) { --instanceCounters().get(std::move(name)); }

void decrementInstanceCounter(const std::string& name, std::size_t count) {
    if (count > 0) instanceCounters().get(name) -= static_cast<int>(count);
}
