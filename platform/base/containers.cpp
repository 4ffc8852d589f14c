#include "platform/base/containers.hpp"

#include <cstdint>

namespace qstd {

std::size_t pointer_index::home(const void* key) const {
    // Fibonacci hashing: entities come from a few allocation sizes, so their
    // addresses step in regular strides that a plain shift would lay in
    // long runs of neighbouring slots.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key));
    return static_cast<std::size_t>(((bits >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
}

int pointer_index::find(const void* key) const {
    if (slots_.empty() || key == nullptr) {
        return -1;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = home(key);; i = (i + 1) & mask) {
        const slot& s = slots_[i];
        if (s.key == key) {
            return s.value;
        }
        if (s.key == nullptr) {
            return -1;
        }
    }
}

void pointer_index::grow() {
    std::vector<slot> old = std::move(slots_);
    const std::size_t capacity = old.empty() ? 16 : old.size() * 2;
    slots_.assign(capacity, slot{nullptr, 0});
    mask_ = capacity - 1;
    const std::size_t mask = mask_;
    for (const slot& s : old) {
        if (s.key != nullptr) {
            std::size_t i = home(s.key);
            while (slots_[i].key != nullptr) {
                i = (i + 1) & mask;
            }
            slots_[i] = s;
        }
    }
}

std::pair<int, bool> pointer_index::try_insert(const void* key, int value) {
    // Keep the table at most half full so that probe runs stay short.
    if ((size_ + 1) * 2 > slots_.size()) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(key);
    for (; slots_[i].key != nullptr; i = (i + 1) & mask) {
        if (slots_[i].key == key) {
            return {slots_[i].value, false};
        }
    }
    slots_[i] = slot{key, value};
    ++size_;
    return {value, true};
}

bool pointer_index::erase(const void* key) {
    if (slots_.empty() || key == nullptr) {
        return false;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(key);
    while (slots_[i].key != key) {
        if (slots_[i].key == nullptr) {
            return false;
        }
        i = (i + 1) & mask;
    }
    // Shift later entries of the run back so that no probe run is broken.
    for (std::size_t j = (i + 1) & mask; slots_[j].key != nullptr; j = (j + 1) & mask) {
        const std::size_t k = home(slots_[j].key);
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (!stays) {
            slots_[i] = slots_[j];
            i = j;
        }
    }
    slots_[i] = slot{nullptr, 0};
    --size_;
    return true;
}

void pointer_index::clear() {
    slots_.clear();
    size_ = 0;
    mask_ = 0;
}

}  // namespace qstd

namespace {

// Most lists hold a few entries: up to this many slots they are searched
// by a scan of the items, which costs less than building and probing the
// hash index; the index is built when the list grows past it.
constexpr std::size_t scanned_slots = 8;

}  // namespace

int VOID_LIST::scan(const void* p) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == p) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int VOID_LIST::add(void* p) {
    if (p == nullptr) {
        return -1;
    }
    if (items_.size() < scanned_slots) {
        const int found = scan(p);
        if (found >= 0) {
            return found;
        }
        // One allocation for the slots a small list is likely to need,
        // rather than one at every doubling.
        if (items_.empty()) {
            items_.reserve(scanned_slots);
        }
    } else {
        if (items_.size() == scanned_slots) {
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (items_[i] != nullptr) {
                    index_.try_insert(items_[i], static_cast<int>(i));
                }
            }
        }
        auto [index, inserted] = index_.try_insert(p, static_cast<int>(items_.size()));
        if (!inserted) {
            return index;
        }
    }
    items_.push_back(p);
    ++live_;
    return static_cast<int>(items_.size()) - 1;
}

int VOID_LIST::lookup(const void* p) const {
    if (p == nullptr) {
        return -1;
    }
    return items_.size() <= scanned_slots ? scan(p) : index_.find(p);
}

int VOID_LIST::remove(const void* p) {
    const int index = lookup(p);
    if (index < 0) {
        return -1;
    }
    items_[static_cast<size_t>(index)] = nullptr;
    if (items_.size() > scanned_slots) {
        index_.erase(p);
    }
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
