/*
 * Checks how ComputeDotsTable shares a number of progress dots among chunks according to their
 * sizes.
 */
#include <gtest/gtest.h>

#include "driver/progress.hpp"

namespace zelk {
namespace {

TEST(ComputeDotsTable, SpreadsDotsInProportionAndCarriesRounding) {
  struct Case {
    const char* name;
    std::vector<int> sizes;
    int strand_dots;
    std::vector<int> expected;
  };
  // In each row the expected dots add up to strand_dots: three equal chunks are due 26.67 each and
  // get 27 + 27 + 26 = 80.
  const Case kCases[] = {
      {"one_chunk_two_strands", {5000}, 40, {40}},
      {"three_equal_chunks", {1, 1, 1}, 80, {27, 27, 26}},
      {"tiny_chunk_after_rounding_up", {999999, 1, 1000000}, 80, {40, 0, 40}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeDotsTable(static_cast<int>(c.sizes.size()), c.sizes, c.strand_dots),
              c.expected);
  }
}

}  // namespace
}  // namespace zelk
