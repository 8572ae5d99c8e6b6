#include "driver/ordered_replay.hpp"

#include "driver/ordered_scheduler.hpp"

namespace zelk {

int run_ordered_replay(int units, int threads,
                       const std::function<void(int unit, int worker)>& run_unlimited,
                       const std::function<bool(int unit)>& limit_would_fire,
                       const std::function<void(int unit)>& accept) {
  int accepted = 0;
  run_in_order(units, threads, run_unlimited, [&](int unit, std::exception_ptr error) {
    if (error || limit_would_fire(unit)) return false;
    accept(unit);
    ++accepted;
    return true;
  });
  return accepted;
}

}  // namespace zelk
