// Owning doubly linked lists.
#include "memory/list.h"

int ListAppend(ListNode**, void*) { return -1; }
void ListRemoveAt(ListNode**, uint16_t) {}
ListNode* ListLast(ListNode*) { return nullptr; }
uint16_t ListCount(const ListNode*) { return 0; }
ListNode* ListAt(ListNode*, uint16_t) { return nullptr; }
void ListFree(ListNode*) {}
void ListSortByLong(ListNode*, uint16_t) {}
