/*
 * Allocates blocks with a hidden header in front and keeps running totals of them. The caller gets
 * the address just past the header, and discarding steps back to it to learn the size, so a block
 * must be released here and not with plain free. The string helpers and the class operators new
 * and delete all go through this one pair of functions.
 */
#include "platform/base/memory.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/errors.hpp"

namespace {

// Each block is preceded by a header; its size keeps the payload aligned for
// any standard type.
struct alignas(alignof(std::max_align_t)) block_header {
    std::size_t size;
    // Only the pointer is stored, so the text must outlive the block.
    const char* file;
    int line;
    int tag;
};

std::atomic<std::int64_t> live_blocks{0};
std::atomic<std::int64_t> live_bytes{0};
// Counts allocations ever made with each tag; discarding a block does not lower it.
std::atomic<std::int64_t> by_tag[alloc_tag_count];

block_header* header_of(const void* block) {
    return const_cast<block_header*>(static_cast<const block_header*>(block) - 1);
}

}  // namespace

void* obri_allocate(std::size_t size, int tag, const char* file, int line, bool zero_fill) {
    // Without this test the sum could wrap: with a 32-byte header, a size of SIZE_MAX - 10 would
    // ask malloc for just 21 bytes.
    if (size > SIZE_MAX - sizeof(block_header)) {
        sys_error(unrecoverable_error_number(), "allocation size overflow");
    }
    void* raw = zero_fill ? std::calloc(1, sizeof(block_header) + size)
                          : std::malloc(sizeof(block_header) + size);
    if (raw == nullptr) {
        sys_error(unrecoverable_error_number(), "out of memory");
    }
    auto* header = static_cast<block_header*>(raw);
    header->size = size;
    header->file = file;
    header->line = line;
    header->tag = tag;
    live_blocks.fetch_add(1, std::memory_order_relaxed);
    live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    // A tag outside the table is still stored in the header and counted in the totals.
    if (tag >= 0 && tag < alloc_tag_count) {
        by_tag[tag].fetch_add(1, std::memory_order_relaxed);
    }
    return header + 1;
}

void obri_discard(void* block, int /*tag*/) {
    if (block == nullptr) {
        return;
    }
    // The tag argument is ignored, so the allocating and discarding tags need not match. The size
    // must be read before the header is freed.
    block_header* header = header_of(block);
    live_blocks.fetch_sub(1, std::memory_order_relaxed);
    live_bytes.fetch_sub(static_cast<std::int64_t>(header->size), std::memory_order_relaxed);
    std::free(header);
}

int obri_block_tag(const void* block) {
    return header_of(block)->tag;
}
std::size_t obri_block_size(const void* block) {
    return header_of(block)->size;
}

// Each counter is loaded separately, so the figures may not agree with each other while other
// threads allocate.
memory_counters get_memory_counters() {
    memory_counters c{};
    c.live_blocks = live_blocks.load();
    c.live_bytes = live_bytes.load();
    for (int i = 0; i < alloc_tag_count; ++i) {
        c.allocations_by_tag[i] = by_tag[i].load();
    }
    return c;
}

char* qor_new_str_from(const char* text) {
    // Null yields an owned empty string of one byte, so the result is never null; "abc" takes 4
    // bytes with its terminator.
    const char* source = text != nullptr ? text : "";
    const std::size_t n = std::strlen(source) + 1;
    auto* copy = static_cast<char*>(obri_allocate(n, alloc_tag_array_new));
    std::memcpy(copy, source, n);
    return copy;
}

void qor_delete_str(char* text) {
    obri_discard(text, alloc_tag_array_new);
}

namespace QOR {

void* QOR_heap::operator new(std::size_t size) {
    return obri_allocate(size, alloc_tag_class_new);
}
void* QOR_heap::operator new(std::size_t size, const char* file, int line) {
    return obri_allocate(size, alloc_tag_class_new_located, file, line);
}
void* QOR_heap::operator new[](std::size_t size) {
    return obri_allocate(size, alloc_tag_class_array_new);
}
void* QOR_heap::operator new[](std::size_t size, const char* file, int line) {
    return obri_allocate(size, alloc_tag_class_array_new_located, file, line);
}
void QOR_heap::operator delete(void* block) noexcept {
    obri_discard(block, alloc_tag_class_delete);
}
// A new-expression calls this form when the constructor throws after the located new; an ordinary
// delete uses the one above.
void QOR_heap::operator delete(void* block, const char*, int) noexcept {
    obri_discard(block, alloc_tag_class_delete);
}
void QOR_heap::operator delete[](void* block) noexcept {
    obri_discard(block, alloc_tag_class_array_delete);
}
void QOR_heap::operator delete[](void* block, const char*, int) noexcept {
    obri_discard(block, alloc_tag_class_array_delete);
}

}  // namespace QOR
