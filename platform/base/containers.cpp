#include "platform/base/containers.hpp"

int VOID_LIST::add(void* p) {
    if (p == nullptr) {
        return -1;
    }
    auto [it, inserted] = index_.try_emplace(p, static_cast<int>(items_.size()));
    if (inserted) {
        items_.push_back(p);
        ++live_;
    }
    return it->second;
}

int VOID_LIST::lookup(const void* p) const {
    auto it = index_.find(p);
    return it == index_.end() ? -1 : it->second;
}

int VOID_LIST::remove(const void* p) {
    auto it = index_.find(p);
    if (it == index_.end()) {
        return -1;
    }
    const int index = it->second;
    items_[static_cast<size_t>(index)] = nullptr;
    index_.erase(it);
    --live_;
    return index;
}

void VOID_LIST::clear() {
    items_.clear();
    index_.clear();
    live_ = 0;
    cursor_ = 0;
}

void* VOID_LIST::operator[](int index) const {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

void* VOID_LIST::next() const {
    while (cursor_ < count()) {
        void* p = items_[static_cast<size_t>(cursor_++)];
        if (p != nullptr) {
            return p;
        }
    }
    return nullptr;
}
