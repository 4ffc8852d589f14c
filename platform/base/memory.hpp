#pragma once
// Tracked memory: every block carries the tag of the operator that made it,
// so that counts per tag can be read and a deleting destructor frees a block
// through the path that allocated it. Allocation never returns null: it
// raises the unrecoverable error (base error 34) instead.

#include <cstddef>
#include <cstdint>

enum alloc_tag : int {
    alloc_tag_new = 7,
    alloc_tag_new_located = 8,
    alloc_tag_array_new = 9,
    alloc_tag_array_new_located = 10,
    alloc_tag_class_new = 13,
    alloc_tag_class_new_located = 14,
    alloc_tag_class_array_new = 15,
    alloc_tag_class_array_new_located = 16,
    alloc_tag_class_delete = 17,
    alloc_tag_class_array_delete = 18,
    alloc_tag_container_allocate = 19,
    alloc_tag_container_deallocate = 20,
    alloc_tag_extendable_vector = 21,
    alloc_tag_count = 22,
};

// Allocates `size` bytes, aligned for any standard type, recording the tag
// and the source location.
void* obri_allocate(std::size_t size, int tag, const char* file = nullptr, int line = 0,
                    bool zero_fill = false);
// Frees a block made by obri_allocate; null is ignored.
void obri_discard(void* block, int tag = alloc_tag_new);

// The tag a live block was allocated with.
int obri_block_tag(const void* block);
std::size_t obri_block_size(const void* block);

struct memory_counters {
    std::int64_t live_blocks;
    std::int64_t live_bytes;
    std::int64_t allocations_by_tag[alloc_tag_count];
};
memory_counters get_memory_counters();

// A newly allocated copy of a string, freed with qor_delete_str.
char* qor_new_str_from(const char* text);
void qor_delete_str(char* text);

namespace QOR {

// Base of heap objects: class-level operators that go through the tracked
// allocator, with the source location as a tag when QOR_NEW is used.
class QOR_heap {
  public:
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const char* file, int line);
    static void* operator new[](std::size_t size);
    static void* operator new[](std::size_t size, const char* file, int line);
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const char* file, int line) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete[](void* block, const char* file, int line) noexcept;

  protected:
    QOR_heap() = default;
    ~QOR_heap() = default;
};

}  // namespace QOR

// new with the source location as the allocation tag, for QOR_heap classes.
#define QOR_NEW new (__FILE__, __LINE__)
