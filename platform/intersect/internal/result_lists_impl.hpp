#pragma once
// Freeing and counting the singly linked result lists.

namespace intersect_internal {

template <class Node>
void sweep_list(Node*& list) {
    while (list != nullptr) {
        Node* next = list->next;
        delete list;
        list = next;
    }
}

template <class Node>
int count_list(const Node* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) {
        ++n;
    }
    return n;
}

}  // namespace intersect_internal
