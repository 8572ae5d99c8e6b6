// The ordered replay of the parallel search: units are accepted in unit
// order up to the first one whose run failed, each run at most once.
#include "driver/ordered_replay.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {
namespace {

TEST(ParallelReplay, AcceptsInOrderUpToTheFirstFailure) {
  struct Case {
    const char* name;
    int throw_at;  // the run of this unit throws (-1: never)
    int accepted;
  };
  const Case kCases[] = {
      {"every_unit", -1, 6},
      {"failure_at_the_first", 0, 0},
      {"failure_in_the_middle", 2, 2},
      {"failure_at_the_last", 5, 5},
  };
  constexpr int kUnits = 6;
  for (const Case& c : kCases) {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads));
      std::array<std::atomic<int>, kUnits> runs{};
      std::vector<int> accepted;
      const int n = run_ordered_replay(
          kUnits, threads,
          [&](int u, int) {
            ++runs[static_cast<std::size_t>(u)];
            if (u == c.throw_at) throw std::runtime_error("unit failed");
          },
          [&](int u) { accepted.push_back(u); });
      EXPECT_EQ(n, c.accepted);
      std::vector<int> expected;
      for (int u = 0; u < c.accepted; ++u) expected.push_back(u);
      EXPECT_EQ(accepted, expected);
      for (int u = 0; u < kUnits; ++u) EXPECT_LE(runs[static_cast<std::size_t>(u)].load(), 1);
    }
  }
}

}  // namespace
}  // namespace zelk
