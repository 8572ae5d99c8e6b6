/*
 * Wraps run_in_order, turning a unit's error into a stop. It keeps its own count because
 * run_in_order also counts the failed unit.
 */
#include "driver/ordered_replay.hpp"

#include "driver/ordered_scheduler.hpp"

namespace zelk {

int run_ordered_replay(int units, int threads, const std::function<void(int unit, int worker)>& run,
                       const std::function<void(int unit)>& accept) {
  int accepted = 0;
  run_in_order(units, threads, run, [&](int unit, std::exception_ptr error) {
    if (error) return false;
    accept(unit);
    ++accepted;
    return true;
  });
  return accepted;
}

}  // namespace zelk
