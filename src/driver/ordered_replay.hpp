// The ordered replay that both levels of the parallel search share: units
// (strands of query chunks, or subject chunks of one strand) run on several
// threads, and the calling thread takes them back in the serial order, as
// though they had run one after another.
//
// Units are independent but for the output limit (-O), which raises a
// strand's threshold from a score histogram kept in the serial order; a unit
// running early cannot know it. So units run without the limit, counting
// their own histogram, and the replay decides in unit order whether the
// limit would have fired during each one (the output-limit rule below, the
// only place that knows it). From the first unit where it would have, or
// whose run failed, the caller redoes the rest in the serial way.
#pragma once

#include <array>
#include <climits>
#include <functional>

#include "core/parameters.hpp"

namespace zelk {

// gp without the output limit: the parameters units run with.
inline Parameters without_output_limit(const Parameters& gp) {
  Parameters unlimited(gp);
  unlimited.gp_output_limit = INT_MAX;
  return unlimited;
}

// The output-limit rule: whether the limit would have raised the threshold
// during a unit in the serial run, given the histogram before it (entry i:
// candidates whose score needs exactly i bits). Until it first fires, the
// threshold is the strand's, and it fires at the first candidate that takes
// a band over the limit while the threshold is below the band's top.
inline bool limit_reached(const std::array<int, 32>& before, const std::array<int, 32>& unit,
                          int threshold, int output_limit) {
  for (int i = 0; i < 32; ++i) {
    if (unit[i] <= 0) continue;
    const long long count = static_cast<long long>(before[i]) + unit[i];
    if (count > output_limit && threshold < (1LL << i) - 1) return true;
  }
  return false;
}

// Runs run_unlimited(unit, worker) for units 0 .. units - 1 on up to
// `threads` threads (worker 0 is the calling thread). On the calling thread,
// in unit order, each unit whose run ended without an error and for which
// limit_would_fire(unit) is false is handed to accept(unit); the first other
// unit stops the replay (the running units are waited for). Returns the
// number of units accepted: the caller redoes the others, from that one on.
int run_ordered_replay(int units, int threads,
                       const std::function<void(int unit, int worker)>& run_unlimited,
                       const std::function<bool(int unit)>& limit_would_fire,
                       const std::function<void(int unit)>& accept);

}  // namespace zelk
