// Processor time of the calling thread, in clock() ticks. The stage timers of
// a feature use it instead of clock(), which counts the whole process: with
// several threads searching at once, clock() differences would charge each
// strand with the work of all the others. With one thread the two agree.
#pragma once

#include <time.h>

#include <ctime>

namespace zelk {

inline std::clock_t thread_cpu_clock() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  const long long ticks = static_cast<long long>(ts.tv_sec) * CLOCKS_PER_SEC +
                          static_cast<long long>(ts.tv_nsec) * CLOCKS_PER_SEC / 1000000000LL;
  return static_cast<std::clock_t>(ticks);
}

}  // namespace zelk
