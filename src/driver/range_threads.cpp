/*
 * Builds a ScanThreads whose run_together runs body(0) on the calling thread and the other ranges
 * on new threads, and joins them before returning.
 */
#include "driver/range_threads.hpp"

#include <exception>
#include <thread>

namespace zelk {

ScanThreads range_threads(const std::vector<feature*>& helpers, StrandExchange* exchange) {
  ScanThreads t;
  t.helpers = helpers;
  t.exchange = exchange;
  t.run_together = [](int n, const std::function<void(int)>& body,
                      const std::function<void(int)>& not_started) {
    std::vector<std::thread> started;
    // body catches what its range throws: the joins below always run.
    for (int i = 1; i < n; ++i) {
      try {
        if (i == 1) started.reserve(static_cast<std::size_t>(n - 1));
        started.emplace_back(body, i);
      } catch (const std::exception&) {
        // Range i got no thread, so it and the later ones are handed back; those already started
        // still finish.
        for (int j = i; j < n; ++j) not_started(j);
        break;
      }
    }
    body(0);
    for (std::thread& s : started) s.join();
  };
  return t;
}

}  // namespace zelk
