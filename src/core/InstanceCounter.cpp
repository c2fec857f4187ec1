#include "core/InstanceCounter.h"

#include <utility>

NameMap<int>& instanceCounters() {
    // Built on first use, so objects made during static initialisation can count too.
    static NameMap<int> counters;
    return counters;
}

void incrementInstanceCounter(std::string name) { ++instanceCounters().get(std::move(name)); }

void decrementInstanceCounter(std::string name) { --instanceCounters().get(std::move(name)); }
