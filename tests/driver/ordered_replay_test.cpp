// The ordered replay of the parallel search: units are accepted in unit
// order up to the first one whose run failed or at which the output limit
// would have fired; and the output-limit rule itself.
#include "driver/ordered_replay.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelk {
namespace {

TEST(ParallelReplay, AcceptsInOrderUpToTheFirstLimitOrFailure) {
  struct Case {
    const char* name;
    int fire_at;   // limit_would_fire is true for this unit (-1: never)
    int throw_at;  // the run of this unit throws (-1: never)
    int accepted;
  };
  const Case kCases[] = {
      {"every_unit", -1, -1, 6},
      {"limit_at_the_first", 0, -1, 0},
      {"limit_in_the_middle", 3, -1, 3},
      {"failure_in_the_middle", -1, 2, 2},
      {"failure_before_the_limit", 4, 1, 1},
      {"limit_before_the_failure", 1, 4, 1},
  };
  constexpr int kUnits = 6;
  for (const Case& c : kCases) {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + " threads " + std::to_string(threads));
      std::array<std::atomic<int>, kUnits> runs{};
      std::vector<int> accepted;
      std::vector<int> asked;
      const int n = run_ordered_replay(
          kUnits, threads,
          [&](int u, int) {
            ++runs[static_cast<std::size_t>(u)];
            if (u == c.throw_at) throw std::runtime_error("unit failed");
          },
          [&](int u) {
            asked.push_back(u);
            return u == c.fire_at;
          },
          [&](int u) { accepted.push_back(u); });
      EXPECT_EQ(n, c.accepted);
      std::vector<int> expected;
      for (int u = 0; u < c.accepted; ++u) expected.push_back(u);
      EXPECT_EQ(accepted, expected);
      // The rule is asked about every accepted unit and the one that fires,
      // never about a failed one.
      if (c.fire_at == c.accepted) expected.push_back(c.fire_at);
      EXPECT_EQ(asked, expected);
      for (int u = 0; u < kUnits; ++u) EXPECT_LE(runs[static_cast<std::size_t>(u)].load(), 1);
    }
  }
}

TEST(OutputLimitRule, FiresWhenABandPassesTheLimitBelowItsTop) {
  // Band i holds the candidates whose score needs exactly i bits: band 10
  // holds 512 .. 1023, so its top is 1023.
  struct Case {
    const char* name;
    int before;     // band 10's count before the unit
    int unit;       // band 10's count in the unit
    int threshold;  // the strand's threshold
    bool fires;
  };
  const Case kCases[] = {
      {"stays_at_the_limit", 3, 2, 0, false},
      {"passes_the_limit", 3, 3, 0, true},
      {"passes_it_within_the_unit", 0, 6, 0, true},
      {"threshold_already_at_the_top", 3, 3, 1023, false},
      {"threshold_just_below_the_top", 3, 3, 1022, true},
      {"nothing_in_the_band", 9, 0, 0, false},
  };
  constexpr int kLimit = 5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::array<int, 32> before{};
    std::array<int, 32> unit{};
    before[10] = c.before;
    unit[10] = c.unit;
    EXPECT_EQ(limit_reached(before, unit, c.threshold, kLimit), c.fires);
  }
}

}  // namespace
}  // namespace zelk
