#include "driver/range_threads.hpp"

#include <thread>

#include "driver/ordered_replay.hpp"

namespace zelk {

ScanThreads range_threads(const Parameters& gp, const std::vector<feature*>& helpers) {
  ScanThreads t;
  t.helpers = helpers;
  t.run_together = [](int n, const std::function<void(int)>& body) {
    std::vector<std::thread> started;
    started.reserve(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    // body catches what its range throws: the joins below always run.
    for (int i = 1; i < n; ++i) started.emplace_back(body, i);
    body(0);
    for (std::thread& s : started) s.join();
  };
  const int limit = gp.gp_output_limit;
  t.limit_would_fire = [limit](const std::array<int, 32>& before, const std::array<int, 32>& added,
                               int threshold) {
    return limit_reached(before, added, threshold, limit);
  };
  return t;
}

}  // namespace zelk
