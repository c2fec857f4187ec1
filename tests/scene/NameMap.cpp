/*
 * Pins down how a map from names to values, some list edits and the named instance counts behave
 * at their edges: absent names, duplicates and indexes out of range. The map tests each build a
 * local NameMap, while the counter test works on the table behind instanceCounters(), which is not
 * local to it. Maps and lists here hold plain pointers to stack objects, so the checks compare
 * addresses, and nothing may delete what is pointed to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/InstanceCounter.h"
#include "core/ListOps.h"
#include "core/NameMap.h"

namespace {

struct Thing {
    int value = 0;
};

// Keeps the map's iteration order, so one comparison with a vector checks content and order
// together.
std::vector<std::string> names(const NameMap<Thing>& map) {
    std::vector<std::string> out;
    for (const auto& entry : map) out.push_back(entry.first);
    return out;
}

}  // namespace

TEST(NameMap, GetInsertsButContainsDoesNot) {
    NameMap<Thing> map;
    EXPECT_FALSE(map.contains("ghost"));
    EXPECT_EQ(map.size(), 0u);

    // get creates the entry when the name is absent, so this read alone takes the size from 0 to
    // 1.
    EXPECT_EQ(map.get("ghost"), nullptr);
    EXPECT_EQ(map.size(), 1u);
    // The lookup left an empty entry behind.
    EXPECT_TRUE(map.contains("ghost"));

    Thing t{7};
    map.get("real") = &t;
    EXPECT_EQ(map.get("real")->value, 7);
    EXPECT_EQ(map.size(), 2u);

    // For int the entry holds the number itself, and a new one starts at 0.
    NameMap<int> ints;
    EXPECT_FALSE(ints.contains("n"));
    EXPECT_EQ(ints.get("n"), 0);
    ints.get("n") = 4;
    EXPECT_EQ(ints.get("n"), 4);
    EXPECT_EQ(ints.size(), 1u);
}

TEST(NameMap, AtTellsAZeroValueFromAnAbsentName) {
    NameMap<int> ints;
    // at returns a pointer to the stored value, or null without inserting, which is how a stored 0
    // stays distinct from no entry.
    EXPECT_EQ(ints.at("n"), nullptr);
    EXPECT_EQ(ints.size(), 0u);
    ints.get("n") = 0;
    ints.get("m") = 2;
    for (int round = 0; round < 2; ++round) {  // the second round reads the entry found last
        ASSERT_NE(ints.at("n"), nullptr);
        EXPECT_EQ(*ints.at("n"), 0);
    }
    EXPECT_EQ(*ints.at("m"), 2);
    // "m" was also the last name read, so a remembered hit must be dropped here or at would hand
    // back a dangling pointer.
    ints.erase("m");
    EXPECT_EQ(ints.at("m"), nullptr);
}

TEST(NameMap, NamesAreCaseSensitiveBytesInOrder) {
    NameMap<Thing> map;
    Thing upper, lower;
    map.get("Box") = &upper;
    map.get("box") = &lower;
    EXPECT_EQ(map.get("Box"), &upper);
    EXPECT_EQ(map.get("box"), &lower);
    EXPECT_FALSE(map.contains("BOX"));

    // Byte order, unsigned: upper case before lower, a leading part before the longer
    // name, bytes above 0x7f last.
    for (const char* n : {"\xC3\xA9t\xC3\xA9", "b", "ab", "a", "B", "a b"}) map.get(n);
    // A space (0x20) sorts before b (0x62), which puts "a b" ahead of "ab". With signed characters
    // 0xC3 would be negative and come first.
    EXPECT_EQ(names(map), (std::vector<std::string>{"B", "Box", "a", "a b", "ab", "b", "box", "\xC3\xA9t\xC3\xA9"}));
}

TEST(NameMap, EraseRemovesOnlyTheEntry) {
    NameMap<Thing> map;
    Thing t{3};
    map.get("a") = &t;
    map.get("b") = &t;

    map.erase("missing");
    EXPECT_EQ(map.size(), 2u);
    EXPECT_FALSE(map.contains("missing"));

    map.erase("a");
    EXPECT_FALSE(map.contains("a"));
    // Both names share t, so erasing "a" must leave the object alone.
    EXPECT_EQ(map.get("b"), &t);
    EXPECT_EQ(t.value, 3);
}

TEST(ListOps, RemoveAtKeepsOrder) {
    Thing a, b, c;
    struct Case {
        int index;
        std::vector<Thing*> out;
    } cases[] = {
        {0, {&b, &c}}, {1, {&a, &c}}, {2, {&a, &b}},
        {3, {&a, &b, &c}},   // the list's length: nothing
        {-1, {&a, &b, &c}},  // negative: nothing
        {99, {&a, &b, &c}},
    };
    for (const Case& k : cases) {
        // removeAt edits its argument, so each case needs a new list.
        std::vector<Thing*> list{&a, &b, &c};
        removeAt(list, k.index);
        EXPECT_EQ(list, k.out) << k.index;
    }
}

TEST(ListOps, IndexOfAndAppend) {
    Thing a, b, c;
    std::vector<Thing*> list;
    EXPECT_EQ(indexOf(list, &a), -1);
    EXPECT_EQ(indexOfOrAppend(list, &a), 0);
    EXPECT_EQ(list.size(), 1u);

    list = {&a, &b, &a};
    // With a duplicate the first position wins.
    EXPECT_EQ(indexOf(list, &a), 0);
    EXPECT_EQ(indexOf(list, &b), 1);
    EXPECT_EQ(indexOf(list, &c), -1);
    EXPECT_EQ(indexOfOrAppend(list, &b), 1);
    EXPECT_EQ(list.size(), 3u);
    // An appended item's index is the old length, 3.
    EXPECT_EQ(indexOfOrAppend(list, &c), 3);
    EXPECT_EQ(list, (std::vector<Thing*>{&a, &b, &a, &c}));
}

TEST(InstanceCounter, CountsByName) {
    incrementInstanceCounter("Test::made");
    incrementInstanceCounter("Test::made");
    decrementInstanceCounter("Test::made");
    decrementInstanceCounter("Test::neverRaised");
    EXPECT_EQ(instanceCounters().get("Test::made"), 1);
    // There is no floor at zero: lowering an unknown name starts it at 0 and leaves -1.
    EXPECT_EQ(instanceCounters().get("Test::neverRaised"), -1);
    EXPECT_FALSE(instanceCounters().contains("Test::other"));
}
