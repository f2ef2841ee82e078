#include "platform/memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestral::platform {
namespace {

#if defined(__linux__)
constexpr std::size_t kLargePage = std::size_t{2} << 20;
#endif

}  // namespace

void* AllocateTable(std::size_t bytes) {
#if defined(__linux__)
  // From one large page on, the block starts on a large-page boundary and its
  // size is rounded up to whole large pages, so the kernel can back it by them.
  if (bytes >= kLargePage) {
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    if (void* block = std::aligned_alloc(kLargePage, rounded)) {
      madvise(block, rounded, MADV_HUGEPAGE);  // only advice: refused, the pages stay small
      return block;
    }
    throw std::bad_alloc();
  }
#endif
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}

void FreeTable(void* block, std::size_t) noexcept { std::free(block); }

}  // namespace kestral::platform
