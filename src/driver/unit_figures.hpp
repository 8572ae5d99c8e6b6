// The figures a unit of a parallel search adds to its strand: the counters
// and timers of the report and the score histogram of the output limit.
// Units run in any order; their figures are taken out of the work feature
// and added in the serial order, so the sums are the serial run's.
#pragma once

#include <array>
#include <ctime>

#include "core/feature.hpp"

namespace zelk {

inline constexpr int feature::*kUnitCounters[] = {
    &feature::nb_keys_removed,    &feature::nb_single_hit,     &feature::nb_single_hit_tests,
    &feature::nb_single_hit_exts, &feature::nb_align_tested,   &feature::nb_chains_built,
    &feature::nb_align_detected,  &feature::nb_grouping_tests, &feature::nb_align_postpros,
    &feature::nb_align_linked};
inline constexpr std::clock_t feature::*kUnitTimers[] = {
    &feature::time_preproc, &feature::time_chain, &feature::time_align, &feature::time_postproc};
inline constexpr int kNbUnitCounters = sizeof kUnitCounters / sizeof kUnitCounters[0];
inline constexpr int kNbUnitTimers = sizeof kUnitTimers / sizeof kUnitTimers[0];

// The counters wrap around as the serial run's increments do.
inline int wrapping_add(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

struct UnitFigures {
  std::array<int, kNbUnitCounters> counters{};
  std::array<std::clock_t, kNbUnitTimers> timers{};
  std::array<int, 32> MAcount{};  // this unit's candidates only
};

// Moves the counters and timers out of f (leaving zeros) and returns them
// with the histogram counted since `baseline`.
inline UnitFigures take_figures(feature& f, const std::array<int, 32>& baseline) {
  UnitFigures u;
  for (int k = 0; k < kNbUnitCounters; ++k) {
    u.counters[k] = f.*kUnitCounters[k];
    f.*kUnitCounters[k] = 0;
  }
  for (int k = 0; k < kNbUnitTimers; ++k) {
    u.timers[k] = f.*kUnitTimers[k];
    f.*kUnitTimers[k] = 0;
  }
  for (int i = 0; i < 32; ++i) u.MAcount[i] = wrapping_add(f.MAcount[i], -baseline[i]);
  return u;
}

inline void add_figures(feature& f, const UnitFigures& u) {
  for (int k = 0; k < kNbUnitCounters; ++k) {
    f.*kUnitCounters[k] = wrapping_add(f.*kUnitCounters[k], u.counters[k]);
  }
  for (int k = 0; k < kNbUnitTimers; ++k) f.*kUnitTimers[k] += u.timers[k];
  for (int i = 0; i < 32; ++i) f.MAcount[i] = wrapping_add(f.MAcount[i], u.MAcount[i]);
}

}  // namespace zelk
