#pragma once
// Containers: the qstd:: standard containers on the tracked allocator,
// VOID_LIST and QOR::qor_array.

#include <cstddef>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/memory.hpp"

namespace qstd {

template <class T>
class tracked_allocator {
  public:
    using value_type = T;
    tracked_allocator() noexcept = default;
    template <class U>
    tracked_allocator(const tracked_allocator<U>&) noexcept {}  // NOLINT

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(obri_allocate(n * sizeof(T), alloc_tag_container_allocate));
    }
    void deallocate(T* p, std::size_t) noexcept { obri_discard(p, alloc_tag_container_deallocate); }

    template <class U>
    bool operator==(const tracked_allocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using qor_vector = std::vector<T, tracked_allocator<T>>;
template <class T>
using qor_list = std::list<T, tracked_allocator<T>>;
template <class K, class V, class Compare = std::less<K>>
using qor_map = std::map<K, V, Compare, tracked_allocator<std::pair<const K, V>>>;
template <class K, class Compare = std::less<K>>
using qor_set = std::set<K, Compare, tracked_allocator<K>>;
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
using qor_unordered_map =
    std::unordered_map<K, V, Hash, Eq, tracked_allocator<std::pair<const K, V>>>;
template <class C>
using qor_basic_string = std::basic_string<C, std::char_traits<C>, tracked_allocator<C>>;
using qor_string = qor_basic_string<char>;
using qor_ostringstream =
    std::basic_ostringstream<char, std::char_traits<char>, tracked_allocator<char>>;

}  // namespace qstd

namespace qstd {

// A map from pointers to indices by open addressing: one flat table with
// linear probing and no allocation per entry, so that lists of a million
// entities add and look up in a few nanoseconds. Null is not a key.
class pointer_index {
  public:
    // The value of the key, or -1.
    int find(const void* key) const;
    // Inserts the key with the value unless it is present; answers the value
    // held and whether it was inserted.
    std::pair<int, bool> try_insert(const void* key, int value);
    bool erase(const void* key);
    void clear();
    std::size_t size() const { return size_; }

  private:
    struct slot {
        const void* key;
        int value;
    };
    std::size_t home(const void* key) const;
    void grow();

    std::vector<slot> slots_;  // a power of two in size, or empty
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
};

}  // namespace qstd

// An untyped pointer list. Each pointer is kept once; add answers its index.
// Removal leaves a hole so that the other indices stay, and iteration with
// init/next skips holes. lookup is O(1): a scan of a few slots, a hash index
// beyond.
class VOID_LIST {
  public:
    VOID_LIST() = default;
    VOID_LIST(const VOID_LIST&) = default;
    VOID_LIST& operator=(const VOID_LIST&) = default;
    VOID_LIST(VOID_LIST&&) noexcept = default;
    VOID_LIST& operator=(VOID_LIST&&) noexcept = default;
    ~VOID_LIST() = default;

    int add(void* p);
    // Index of p, or -1.
    int lookup(const void* p) const;
    // Removes p; answers its former index, or -1.
    int remove(const void* p);
    void clear();

    // Slots ever used, holes included.
    int count() const { return static_cast<int>(items_.size()); }
    int iteration_count() const { return live_; }
    // The pointer at an index; null for a hole or an index out of range.
    void* operator[](int index) const;

    void init() const { cursor_ = 0; }
    void* next() const;

  private:
    // The index of p found by a scan of the items; -1 when absent.
    int scan(const void* p) const;

    std::vector<void*> items_;
    // Filled only once the list has more slots than a scan is worth.
    qstd::pointer_index index_;
    int live_ = 0;
    mutable int cursor_ = 0;
};

namespace QOR {

// An owned array of records; resize keeps the first min(n, old) records and
// value-initialises the new ones.
template <class T>
class qor_array {
  public:
    qor_array() = default;
    explicit qor_array(std::size_t n) : items_(n) {}

    void resize(std::uint64_t n) {
        items_.resize(static_cast<std::size_t>(n));
        items_.shrink_to_fit();
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + items_.size(); }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + items_.size(); }
    void clear() { items_.clear(); }

  private:
    qstd::qor_vector<T> items_;
};

}  // namespace QOR
