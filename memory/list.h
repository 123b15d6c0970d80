// Owning doubly linked lists: a list is a pointer to its first node, and
// freeing a node always frees its payload first.
#pragma once
#include <cstdint>

struct ListNode {
    void* payload;
    ListNode* next;
    ListNode* prev;
};

int ListAppend(ListNode** head, void* payload);
void ListRemoveAt(ListNode** head, uint16_t index);
ListNode* ListLast(ListNode* list);
uint16_t ListCount(const ListNode* list);
ListNode* ListAt(ListNode* list, uint16_t index);
void ListFree(ListNode* list);
// Ascending order of the unsigned 32-bit little-endian value at `offset`
// inside each payload (shell sort on payload pointers).
void ListSortByLong(ListNode* list, uint16_t offset);

template <class T>
T* Payload(ListNode* node) { return node ? static_cast<T*>(node->payload) : nullptr; }
