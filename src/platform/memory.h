// Memory for the large tables that are read at random (the label index and
// list): on Linux such a block is asked to be backed by 2 MiB pages, so that a
// lookup in a table of several megabytes does not also miss the address
// translation. Elsewhere, and for small blocks, it is ordinary memory.
#pragma once

#include <cstddef>
#include <new>

namespace kestral::platform {

/// Memory of at least `bytes`; throws std::bad_alloc when there is none.
void* AllocateTable(std::size_t bytes);
/// Gives back memory from AllocateTable.
void FreeTable(void* block, std::size_t bytes) noexcept;

/// An allocator for std::vector that takes its memory from AllocateTable.
template <typename T>
struct TableAllocator {
  using value_type = T;
  TableAllocator() = default;
  template <typename U>
  TableAllocator(const TableAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateTable(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { FreeTable(block, n * sizeof(T)); }
  template <typename U>
  bool operator==(const TableAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kestral::platform
