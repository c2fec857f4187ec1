#pragma once

#include <cstddef>
#include <string>

#include "core/NameMap.h"

// Live-object and buffer counters by name ("Level::objects", "ImageData::data"...).
// Made empty on first use and kept to the very end of the run; nothing reads them back.
NameMap<int>& instanceCounters();

// A counter not seen before starts at 0.
void incrementInstanceCounter(std::string name);
void decrementInstanceCounter(std::string name);
// Counts `count` instances of the name down at once (a list freed whole).
void decrementInstanceCounter(const std::string& name, std::size_t count);
