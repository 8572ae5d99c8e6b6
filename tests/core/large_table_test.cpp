// LargeTable: zeroed on creation, small and huge-page sizes alike, and moves
// hand the memory over.
#include "core/large_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace zelk {
namespace {

TEST(LargeTable, StartsZeroedAndKeepsWhatIsWrittenAtEverySize) {
  // Below one small page, between the page sizes, and past one huge page
  // (mapped with the huge-page hint), not a multiple of either.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{700001}}) {
    SCOPED_TRACE(n);
    LargeTable<std::uint32_t> t(n);
    ASSERT_EQ(t.size(), n);
    for (std::size_t i = 0; i < n; i += 997) ASSERT_EQ(t[i], 0u);
    if (n == 0) continue;
    t[n - 1] = 9;
    t[n / 2] = 7;
    EXPECT_EQ(t[n / 2], 7u);
    if (n > 1) {
      EXPECT_EQ(t[n - 1], 9u);
    }
    EXPECT_EQ(t.end() - t.begin(), static_cast<std::ptrdiff_t>(n));
  }
}

TEST(LargeTable, MovesHandTheMemoryOver) {
  LargeTable<int> a(600000);
  a[599999] = -1;
  LargeTable<int> b(std::move(a));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  ASSERT_EQ(b.size(), 600000u);
  EXPECT_EQ(b[599999], -1);
  LargeTable<int> c(10);
  c = std::move(b);
  EXPECT_EQ(c.size(), 600000u);
  EXPECT_EQ(c[599999], -1);
}

}  // namespace
}  // namespace zelk
