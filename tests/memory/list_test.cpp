// Owning lists: links at the ends, removal, positional access, the sort.
#include <gtest/gtest.h>

#include <vector>

#include "core/byte_order.h"
#include "memory/list.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"

namespace {

// Runs the doubly linked list through appending, positional access, removal and sorting. The list
// owns what it holds: a payload is allocated on its own, handed over by ListAppend and freed
// together with its node. The helpers build a list from plain keys and read them back in link
// order, so a test can state the expected list as a vector. ListFree takes the head by value, so
// its caller must null the variable before using it again.
class ListTest : public AppFixture {
protected:
    // A payload of 8 bytes with a 32-bit key at offset 4.
    void Append(uint32_t key) {
        uint8_t* payload = nullptr;
        ASSERT_EQ(AllocGroup({Slot(payload, 8)}), 0);
        Put32(payload, 4, key);
        // From here on the list owns the payload, and the caller must not free it as well.
        ASSERT_EQ(ListAppend(&list, payload), 0);
    }
    std::vector<uint32_t> Keys() const {
        std::vector<uint32_t> keys;
        for (ListNode* n = list; n; n = n->next) keys.push_back(Get32(Payload<uint8_t>(n), 4));
        return keys;
    }
    // Every next link has the matching prev link back.
    void ExpectLinked() const {
        ListNode* prev = nullptr;
        for (ListNode* n = list; n; prev = n, n = n->next) EXPECT_EQ(n->prev, prev);
    }
    void TearDown() override {
        // The tests that free the list themselves set it to null, so this cannot free the same
        // nodes twice.
        ListFree(list);
        AppFixture::TearDown();
    }
    ListNode* list = nullptr;
};

TEST_F(ListTest, AppendToEmptyListMakesALoneNode) {
    Append(7);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->prev, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(ListLast(list), list);
    EXPECT_EQ(ListCount(list), 1);
    EXPECT_EQ(ListCount(nullptr), 0);
}

TEST_F(ListTest, PositionalAccessEndsAtTheLength) {
    for (uint32_t k : {10u, 20u, 30u}) Append(k);
    ExpectLinked();
    EXPECT_EQ(ListAt(list, 0), list);
    EXPECT_EQ(Get32(Payload<uint8_t>(ListAt(list, 2)), 4), 30u);
    EXPECT_EQ(ListAt(list, 3), nullptr);
    EXPECT_EQ(ListAt(nullptr, 0), nullptr);
    EXPECT_EQ(ListLast(list), ListAt(list, 2));
}

TEST_F(ListTest, RemoveAtKeepsTheLinksWhole) {
    struct Case {
        std::vector<uint32_t> keys;
        uint16_t index;
        std::vector<uint32_t> left;
    };
    // The cases take the only node, the first, a middle one and the last, because these differ in
    // the links to mend; taking the first also moves the head.
    const Case cases[] = {
        {{1}, 0, {}},
        {{1, 2, 3}, 0, {2, 3}},
        {{1, 2, 3}, 1, {1, 3}},
        {{1, 2, 3}, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        for (uint32_t k : c.keys) Append(k);
        // Read after the appends, so the difference below is the removal alone: 8 bytes of payload
        // and one node.
        const size_t inUse = host::LowMemoryInUse();
        ListRemoveAt(&list, c.index);
        EXPECT_EQ(Keys(), c.left);
        ExpectLinked();
        if (list) {
            EXPECT_EQ(ListLast(list)->next, nullptr);
        }
        EXPECT_EQ(host::LowMemoryInUse(), inUse - 8 - sizeof(ListNode)) << "node and payload freed";
        ListFree(list);
        list = nullptr;
    }
}

TEST_F(ListTest, SortOrdersByUnsignedKeyAndEndsOnEqualKeys) {
    struct Case {
        std::vector<uint32_t> keys, sorted;
    };
    // 0x80000000 has to come after 1, where a signed comparison would put it first. Equal keys
    // must not count as out of order, or a sort that swaps until nothing changes would never end.
    const Case cases[] = {
        {{5, 1, 4, 1}, {1, 1, 4, 5}},
        {{}, {}},
        {{3}, {3}},
        {{2, 2, 2}, {2, 2, 2}},
        {{0xFFFFFFFF, 0, 0x80000000, 1}, {0, 1, 0x80000000, 0xFFFFFFFF}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9}},
    };
    for (const Case& c : cases) {
        for (uint32_t k : c.keys) Append(k);
        std::vector<ListNode*> nodes;
        for (ListNode* n = list; n; n = n->next) nodes.push_back(n);
        // The head goes in by value, which is enough because the head node stays first. The 4 is
        // the byte offset of the key in the payload.
        ListSortByLong(list, 4);
        EXPECT_EQ(Keys(), c.sorted);
        // Payloads move; the nodes stay where they were.
        std::vector<ListNode*> after;
        for (ListNode* n = list; n; n = n->next) after.push_back(n);
        EXPECT_EQ(after, nodes);
        ListFree(list);
        list = nullptr;
    }
}

TEST_F(ListTest, FailedAppendLeavesTheListUnchanged) {
    Append(1);
    uint8_t* payload = nullptr;
    // Allocated while there is still memory, so the failure below is that of the node.
    ASSERT_EQ(AllocGroup({Slot(payload, 8)}), 0);
    MessageRecorder recorder;
    LeaveLowMemory(0);
    EXPECT_EQ(ListAppend(&list, payload), -1);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{23});
    EXPECT_EQ(ListCount(list), 1);
    EXPECT_EQ(list->next, nullptr);
    // A failed append does not take the payload over, so the caller still has to free it.
    FreeGroup({payload});
}

}  // namespace
