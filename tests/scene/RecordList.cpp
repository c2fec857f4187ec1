// RecordList against the vector it stands for: the same appends and removals, with reads at
// random moments (a read settles the removals waiting), leave the same list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/RecordList.h"

namespace {

struct Thing {};

TEST(RecordList, ReadsAsTheVectorOfTheSameAppendsAndRemovals) {
    // Four addresses over 200 steps make duplicates common, and duplicates are where erase,
    // eraseAll and indexOf behave differently.
    Thing things[4];
    // The fixed seed and plain remainders give the same steps on every run, so the run and step
    // printed by a failure lead straight back to it.
    std::mt19937 random(7);
    for (int run = 0; run < 200; ++run) {
        RecordList<Thing*> list;
        std::vector<Thing*> vector;
        for (int step = 0; step < 200; ++step) {
            Thing* thing = &things[random() % 4];
            // Two of the six outcomes append, so the list fills up again after an eraseAll, which
            // may take out many entries at once.
            switch (random() % 6) {
                case 0:
                case 1:
                    list.push_back(thing);
                    vector.push_back(thing);
                    break;
                case 2: {
                    const auto found = std::find(vector.begin(), vector.end(), thing);
                    // erase takes out the first equal entry and tells whether there was one.
                    EXPECT_EQ(list.erase(thing), found != vector.end());
                    if (found != vector.end()) vector.erase(found);
                    break;
                }
                case 3: {
                    // Positions run from 0 to size + 1: with three entries, 3 and 4 lie past the
                    // end and eraseAt must change nothing. An empty list gets 0 or 1.
                    const std::size_t at = random() % (vector.size() + 2);
                    list.eraseAt(at);
                    if (at < vector.size()) vector.erase(vector.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                }
                case 4: {
                    const auto n = static_cast<std::size_t>(std::count(vector.begin(), vector.end(), thing));
                    EXPECT_EQ(list.eraseAll(thing), n);
                    vector.erase(std::remove(vector.begin(), vector.end(), thing), vector.end());
                    break;
                }
                case 5: {
                    // A copy taken with removals waiting reads as the list, and goes on as one.
                    RecordList<Thing*> copy(list);
                    list = std::move(copy);
                    break;
                }
            }
            // Counts and membership, without settling.
            for (Thing& each : things)
                ASSERT_EQ(list.count(&each), static_cast<std::size_t>(std::count(vector.begin(), vector.end(), &each)))
                    << "run " << run << ", step " << step;
            // Reading on about one step in three lets removals pile up over several steps before
            // view() settles them.
            if (random() % 3 == 0) {
                ASSERT_EQ(list.view(), vector) << "run " << run << ", step " << step;
                const auto first = std::find(vector.begin(), vector.end(), thing);
                EXPECT_EQ(list.indexOf(thing), first == vector.end() ? -1 : static_cast<int>(first - vector.begin()));
            }
        }
        // The last steps may have left removals waiting; take() must still give the settled
        // contents.
        EXPECT_EQ(list.take(), vector);
        EXPECT_TRUE(list.empty());
    }
}

}  // namespace
