#pragma once

#include <string>

namespace gltest {

// The GL queries the process makes while `counting` is set, by name (tests/gl/GlQueries.cpp
// stands in front of the GL's query functions).
struct QueryCount {
    bool counting = false;
    int calls = 0;
    std::string names;
};
extern QueryCount queries;

// The queries `run` makes.
template <typename Run>
QueryCount countQueries(Run run) {
    queries = QueryCount{};
    queries.counting = true;
    run();
    queries.counting = false;
    return queries;
}

}  // namespace gltest
