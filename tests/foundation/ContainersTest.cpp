/*
 * Checks the container templates by driving them through their public calls and comparing the
 * contents, counts, capacities and returned pointers or indexes with expected values. The array
 * tests pin down when storage grows and how elements are relocated, and the ordered and range
 * lists are checked for sort order and merging. Two tests go further and run random operations
 * beside a simple model, then compare the whole state. Apart from the static destructor counter in
 * the self-pointing element, which its test resets before each count, each test builds its own
 * containers and depends on no other.
 */
#include "foundation/Containers.h"

#include <gtest/gtest.h>

#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(ArrayList, GrowsByItsStepExactly)
{
    TCArrayList<int, 16> list;
    for (int i = 0; i < 16; ++i)
        list.Add(i);
    EXPECT_EQ(list.GetCapacity(), 16);
    list.Add(16);
    EXPECT_EQ(list.GetCapacity(), 32);
    EXPECT_EQ(list.GetCount(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(*list.GetAt(i), i);

    // The set capacity need not be a multiple of the step: 10 stays 10 with a step of 4, and the
    // ten adds fit without growing. Clear then drops the count but keeps the storage.
    TCArrayList<int, 4> sized;
    sized.SetCapacity(10);
    int* const storage = sized.items;
    for (int i = 0; i < 10; ++i)
        sized.Add(i);
    EXPECT_EQ(sized.GetCapacity(), 10);
    EXPECT_EQ(sized.items, storage);  // nothing reallocated up to the set capacity
    sized.Clear();
    EXPECT_EQ(sized.GetCount(), 0);
    EXPECT_EQ(sized.GetCapacity(), 10);
}

// With a step of zero, adding to a full list throws instead of growing, so room must come from
// SetCapacity. The failed third add leaves the count at 2.
TEST(ArrayList, StepZeroNeverGrowsByItself)
{
    TCArrayList<int, 0> list;
    EXPECT_THROW(list.Add(1), CError);
    list.SetCapacity(2);
    list.Add(1);
    list.Add(2);
    EXPECT_THROW(list.Add(3), CError);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(ArrayList, InsertAtMovesTheTailUp)
{
    // InsertAt returns the opened slot for the caller to fill. From 1, 2, 4, the insert at 2 gives
    // 1, 2, 3, 4 and the one at 0 gives 0, 1, 2, 3, 4, so each value equals its index.
    TCArrayList<int, 2> list;
    for (int value : {1, 2, 4})
        list.Add(value);
    *list.InsertAt(2) = 3;
    *list.InsertAt(0) = 0;
    ASSERT_EQ(list.GetCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i], i);
    // Takes out the two elements at indexes 1 and 2, leaving 0, 3, 4.
    list.RemoveAt(1, 2);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[1], 3);
    EXPECT_EQ(list[2], 4);
}

// An element that points into itself breaks under bitwise relocation.
struct SelfPointing {
    explicit SelfPointing(std::string value) : text(std::move(value)), self(this) { }
    SelfPointing(SelfPointing&& other) noexcept : text(std::move(other.text)), self(this) { }
    // Assignment leaves self alone, because the target keeps its own address and only the text
    // moves.
    SelfPointing& operator=(SelfPointing&& other) noexcept
    {
        text = std::move(other.text);
        return *this;
    }
    ~SelfPointing() { ++destroyed; }
    std::string text;
    SelfPointing* self;
    static inline int destroyed = 0;
};

TEST(ArrayClassList, RelocatesAndDestroysNonTrivialElements)
{
    SelfPointing::destroyed = 0;
    {
        TCArrayClassList<SelfPointing, 1> list;
        for (int i = 0; i < 20; ++i)
            list.Add("element " + std::to_string(i));  // grows on every add
        list.InsertAt(5, "inserted");
        ASSERT_EQ(list.GetCount(), 21);
        // This holds only if every element was constructed at its present address; a bytewise copy
        // would still carry the old one.
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_EQ(list[i].self, &list[i]);
        EXPECT_EQ(list[5].text, "inserted");
        EXPECT_EQ(list[6].text, "element 5");
        EXPECT_EQ(list[20].text, "element 19");
        // Growing and inserting also destroy moved-from elements and temporaries, so the count
        // restarts here to see Clear alone.
        SelfPointing::destroyed = 0;
        list.Clear();
        EXPECT_EQ(SelfPointing::destroyed, 21);
        list.Add("again");
        SelfPointing::destroyed = 0;
    }
    // Leaving the scope destroyed the list and with it the one element added after Clear.
    EXPECT_EQ(SelfPointing::destroyed, 1);
}

TEST(OrderedList, EqualKeysKeepInsertionOrder)
{
    TCOrderedList<unsigned long, 16> list;
    list.Insert(5);
    list.Insert(3);
    list.Insert(5);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list[0], 3u);
    EXPECT_EQ(list[1], 5u);
    EXPECT_EQ(list[2], 5u);
    // A key already present adds nothing and yields the existing entry, here the last of the two
    // equal ones.
    unsigned long* existing = list.InsertUnique(5);
    EXPECT_EQ(existing, list.GetAt(2));
    EXPECT_EQ(list.GetCount(), 3);
    list.InsertUnique(4);
    EXPECT_EQ(list[1], 4u);
    EXPECT_EQ(*list.FindFirstNotBelow(4), 4u);
    EXPECT_EQ(list.FindFirstNotBelow(6), nullptr);
    // The list is now 3, 4, 5, 5, so the search lands on the first of the equal keys.
    EXPECT_EQ(list.IndexNotBelow(5), 2);

    // The tags tell the two records with start 7 apart, which shows that equal keys stay in
    // insertion order for structures too.
    struct Record {
        uint32_t start;
        int tag;
    };
    TCOrderedList<Record, 4> records;
    records.Insert({7, 1});
    records.Insert({2, 2});
    records.Insert({7, 3});
    EXPECT_EQ(records[0].tag, 2);
    EXPECT_EQ(records[1].tag, 1);
    EXPECT_EQ(records[2].tag, 3);
}

std::vector<std::pair<uint32_t, uint32_t>> Ranges(const CAddressRangeList& list)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const SAddressRange& range : list)
        out.emplace_back(range.begin, range.end);
    return out;
}

// Insert returns null when a range merges, so the starting ranges must neither touch nor overlap.
void Fill(CAddressRangeList& list, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    for (auto [begin, end] : ranges)
        ASSERT_NE(list.Insert(begin, end), nullptr);
}

// Ranges are half-open, and an end of 0 means the range runs to the top of the address space.
// Insert returns a slot only when the range stays separate: 5 to 35 joins 0 to 10 and 20 to 30
// into 0 to 35 and returns null, while 12 to 14 fits between them and gets its own slot.
TEST(AddressRangeList, MergesTouchingAndOverlappingRanges)
{
    using V = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* name;
        std::initializer_list<std::pair<uint32_t, uint32_t>> start;
        uint32_t begin, end;
        bool newSlot;
        V after;
    };
    const Case cases[] = {
        {"bridges two", {{0, 10}, {20, 30}, {40, 50}}, 5, 35, false, {{0, 35}, {40, 50}}},
        {"joins touching", {{0, 10}, {20, 30}}, 10, 20, false, {{0, 30}}},
        {"appends", {{0, 10}, {20, 30}}, 60, 70, true, {{0, 10}, {20, 30}, {60, 70}}},
        {"opens a slot between", {{0, 10}, {20, 30}}, 12, 14, true, {{0, 10}, {12, 14}, {20, 30}}},
        {"already covered", {{0, 10}}, 2, 8, false, {{0, 10}}},
        {"extends the start", {{10, 20}}, 5, 15, false, {{5, 20}}},
        {"swallows several", {{10, 20}, {30, 40}, {50, 60}}, 0, 100, false, {{0, 100}}},
        {"to the top absorbs all after", {{10, 20}, {30, 40}, {50, 60}}, 15, 0, false, {{10, 0}}},
        {"into a range to the top", {{100, 0}}, 200, 300, false, {{100, 0}}},
        {"before a range to the top", {{100, 0}}, 10, 50, true, {{10, 50}, {100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAddressRangeList list;
        Fill(list, c.start);
        SAddressRange* slot = list.Insert(c.begin, c.end);
        EXPECT_EQ(slot != nullptr, c.newSlot);
        if (slot) {
            EXPECT_EQ(slot->begin, c.begin);
            EXPECT_EQ(slot->end, c.end);
        }
        EXPECT_EQ(Ranges(list), c.after);
    }
}

TEST(AddressRangeList, MatchesABruteForceModelOnRandomInput)
{
    // The fixed seed makes each run repeat the same sequence, so a failing round can be
    // reproduced.
    std::mt19937 random(20261217);
    constexpr uint32_t kSpace = 256;  // addresses 0..255 stand for the address space below the top
    for (int round = 0; round < 400; ++round) {
        CAddressRangeList list;
        std::vector<bool> covered(kSpace, false);
        bool toTop = false;
        uint32_t topFrom = 0;
        const int inserts = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < inserts; ++i) {
            const uint32_t begin = random() % (kSpace - 1);
            uint32_t end = begin + 1 + random() % 40;
            // For example, begin 250 with a length of 10 would end at 260, past the model's space,
            // and becomes a range to the top.
            if (end >= kSpace || random() % 25 == 0)
                end = 0;  // runs to the top
            list.Insert(begin, end);
            if (end == 0) {
                // Ranges to the top all share the same end, so the lowest start describes their
                // union.
                topFrom = toTop ? std::min(topFrom, begin) : begin;
                toTop = true;
            } else {
                for (uint32_t a = begin; a < end; ++a)
                    covered[a] = true;
            }
        }
        // The model's maximal runs, touching runs joined.
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t a = 0; a < kSpace; ++a) {
            const bool in = covered[a] || (toTop && a >= topFrom);
            if (!in)
                continue;
            if (!expected.empty() && expected.back().second == a)
                expected.back().second = a + 1;
            else
                expected.emplace_back(a, a + 1);
        }
        // Once a range runs to the top, address 255 is covered and the last run ends at 256, which
        // the list writes as 0.
        if (toTop && !expected.empty())
            expected.back().second = 0;
        ASSERT_EQ(Ranges(list), expected) << "round " << round;
        for (uint32_t a = 0; a < kSpace; ++a)
            ASSERT_EQ(list.Contains(a), covered[a] || (toTop && a >= topFrom)) << a;
    }
}

// Growth from 16 to 32 must leave earlier indexes valid, since callers keep them as handles to
// entries.
TEST(LinkList, PoolGrowthKeepsIndexesAndOrder)
{
    TCLinkList<int, 4> list;
    EXPECT_EQ(list.First(), -1);
    std::vector<int32_t> indexes;
    for (int i = 0; i < 16; ++i)
        indexes.push_back(list.Append(i * 10));
    EXPECT_EQ(list.GetCapacity(), 16);
    list.Append(160);
    EXPECT_EQ(list.GetCapacity(), 32);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(list.GetAt(indexes[i]), i * 10);
    int expected = 0;
    for (int32_t at = list.First(); at != -1; at = list.Next(), expected += 10)
        EXPECT_EQ(list.GetAt(at), expected);
    EXPECT_EQ(expected, 170);
}

TEST(LinkList, RemovingDuringIterationVisitsEveryEntryOnce)
{
    TCLinkList<int, 4> list;
    for (int i = 0; i < 40; ++i)
        list.Append(i);
    std::vector<int> seen;
    // The list keeps the iteration position itself, so Next must still find the following entry
    // after the current one was removed.
    for (int32_t at = list.First(); at != -1; at = list.Next()) {
        seen.push_back(list.GetAt(at));
        list.Remove(at);
    }
    ASSERT_EQ(seen.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.First(), -1);
}

TEST(LinkList, MatchesStdListUnderRandomAppendRemoveAndClear)
{
    std::mt19937 random(7);
    TCLinkList<int, 4> list;
    // Each pair holds the index Append returned and the value, so both handles and order can be
    // checked.
    std::list<std::pair<int32_t, int>> model;
    for (int step = 0; step < 5000; ++step) {
        const unsigned op = random() % 100;
        if (op < 55) {
            const int value = static_cast<int>(random());
            model.emplace_back(list.Append(value), value);
        } else if (op < 98 && !model.empty()) {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            list.Remove(it->first);
            model.erase(it);
        } else if (op >= 98) {
            list.Clear();
            model.clear();
        }
        ASSERT_EQ(list.GetCount(), static_cast<int32_t>(model.size()));
    }
    auto it = model.begin();
    for (int32_t at = list.First(); at != -1; at = list.Next(), ++it) {
        ASSERT_NE(it, model.end());
        EXPECT_EQ(at, it->first);
        EXPECT_EQ(list.GetAt(at), it->second);
    }
    // The loop catches surplus entries in the list; this catches missing ones.
    EXPECT_EQ(it, model.end());
}

// Twenty appends leave a pool of 32, which Clear keeps. Indexes then start again from 0, so any
// index held from before Clear may come to name a new entry.
TEST(LinkList, ClearKeepsThePoolAndReusesNodesInPoolOrder)
{
    TCLinkList<int, 4> list;
    for (int i = 0; i < 20; ++i)
        list.Append(i);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 32);
    EXPECT_EQ(list.First(), -1);
    EXPECT_EQ(list.Append(5), 0);
    EXPECT_EQ(list.Append(6), 1);
}

}  // namespace
