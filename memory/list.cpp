// Owning doubly linked lists whose nodes come from the grouped allocation.
#include "memory/list.h"

#include "core/byte_order.h"
#include "memory/alloc.h"

namespace {

// No list of the program holds more nodes than a 16-bit count can name; every
// walk stops there even if a damaged list were to loop.
constexpr uint32_t kMaxNodes = 0xFFFF;

void FreeNode(ListNode* node) { FreeGroup({node->payload, node}); }

}  // namespace

int ListAppend(ListNode** head, void* payload) {
    ListNode* node = nullptr;
    if (AllocGroup({Slot(node, sizeof(ListNode))}) != 0) return -1;
    node->payload = payload;
    node->next = nullptr;
    node->prev = nullptr;
    if (!*head) {
        *head = node;
        return 0;
    }
    ListNode* last = ListLast(*head);
    last->next = node;
    node->prev = last;
    return 0;
}

void ListRemoveAt(ListNode** head, uint16_t index) {
    ListNode* node = *head;
    if (!node) return;
    if (index == 0) {
        ListNode* successor = node->next;
        if (successor) successor->prev = nullptr;
        FreeNode(node);
        *head = successor;
        return;
    }
    node = ListAt(*head, index);
    if (!node) return;
    node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    FreeNode(node);
}

ListNode* ListLast(ListNode* list) {
    if (!list) return nullptr;
    for (uint32_t i = 0; list->next && i < kMaxNodes; ++i) list = list->next;
    return list;
}

uint16_t ListCount(const ListNode* list) {
    uint32_t count = 0;
    for (; list && count < kMaxNodes; list = list->next) ++count;
    return static_cast<uint16_t>(count);
}

ListNode* ListAt(ListNode* list, uint16_t index) {
    for (uint16_t i = 0; list && i < index; ++i) list = list->next;
    return list;
}

void ListFree(ListNode* list) {
    for (uint32_t i = 0; list && i < kMaxNodes; ++i) {
        ListNode* next = list->next;
        FreeNode(list);
        list = next;
    }
}

void ListSortByLong(ListNode* list, uint16_t offset) {
    const uint16_t n = ListCount(list);
    auto key = [offset](const ListNode* node) {
        return Get32(static_cast<const uint8_t*>(node->payload), offset);
    };
    for (uint16_t gap = n; gap > 1;) {
        gap /= 2;
        // Each pass that exchanges moves a larger key towards the end, so at
        // most n passes are needed for one gap.
        bool exchanged = true;
        for (uint32_t pass = 0; exchanged && pass <= n; ++pass) {
            exchanged = false;
            ListNode* low = list;
            ListNode* high = ListAt(list, gap);
            for (uint32_t i = 0; high && i + gap < n; ++i) {
                if (key(low) > key(high)) {
                    void* payload = low->payload;
                    low->payload = high->payload;
                    high->payload = payload;
                    exchanged = true;
                }
                low = low->next;
                high = high->next;
            }
        }
    }
}
