// The figures a unit of a parallel search adds to its strand (the feature's
// StrandFigures: the counters and timers of the report). Units run in any
// order; their figures are taken out of the work feature and added in the
// serial order, so the sums are the serial run's.
#pragma once

#include <ctime>

#include "core/strand_figures.hpp"

namespace zelk {

inline constexpr int StrandFigures::*kUnitCounters[] = {
    &StrandFigures::nb_keys_removed,     &StrandFigures::nb_single_hit,
    &StrandFigures::nb_single_hit_tests, &StrandFigures::nb_single_hit_exts,
    &StrandFigures::nb_align_tested,     &StrandFigures::nb_chains_built,
    &StrandFigures::nb_align_detected,   &StrandFigures::nb_grouping_tests,
    &StrandFigures::nb_align_postpros,   &StrandFigures::nb_align_linked};
inline constexpr std::clock_t StrandFigures::*kUnitTimers[] = {
    &StrandFigures::time_preproc, &StrandFigures::time_chain, &StrandFigures::time_align,
    &StrandFigures::time_postproc};
inline constexpr int kNbUnitCounters = sizeof kUnitCounters / sizeof kUnitCounters[0];
inline constexpr int kNbUnitTimers = sizeof kUnitTimers / sizeof kUnitTimers[0];

// The counters wrap around as the serial run's increments do.
inline int wrapping_add(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// Moves the counters and timers out of f (leaving zeros) and returns them.
inline StrandFigures take_figures(StrandFigures& f) {
  StrandFigures u = f;
  f = StrandFigures{};
  return u;
}

inline void add_figures(StrandFigures& f, const StrandFigures& u) {
  for (int k = 0; k < kNbUnitCounters; ++k) {
    f.*kUnitCounters[k] = wrapping_add(f.*kUnitCounters[k], u.*kUnitCounters[k]);
  }
  for (int k = 0; k < kNbUnitTimers; ++k) f.*kUnitTimers[k] += u.*kUnitTimers[k];
}

}  // namespace zelk
