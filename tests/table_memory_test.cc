// Memory for the label tables: large blocks start on a large-page boundary
// where the system has large pages, and every block can be written whole. (A
// run out of memory for its labels is in the fault tests.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/memory.h"

namespace kestral {
namespace {

TEST(TableMemory, BlocksOfEverySizeCanBeWritten) {
  for (std::size_t bytes :
       {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1,
        std::size_t{2} << 20, (std::size_t{5} << 20) + 3}) {
    SCOPED_TRACE(bytes);
    void* block = platform::AllocateTable(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
#if defined(__linux__)
    if (bytes >= (std::size_t{2} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::uintptr_t{2} << 20), 0u);
    }
#endif
    platform::FreeTable(block, bytes);
  }
}

TEST(TableMemory, VectorGrowsThroughTheAllocator) {
  std::vector<std::uint64_t, platform::TableAllocator<std::uint64_t>> table;
  for (std::uint64_t i = 0; i < 600'000; ++i) table.push_back(i * 3);
  for (std::uint64_t i = 0; i < 600'000; i += 9973) EXPECT_EQ(table[i], i * 3);
}

}  // namespace
}  // namespace kestral
