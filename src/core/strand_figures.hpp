// The strand's figures: the counters and processor times of the run report.
// Part of the feature; a unit of a parallel search takes them out of the
// feature it ran on and adds them to its strand's in the serial order.
#pragma once

#include <ctime>

namespace zelk {

struct StrandFigures {
  std::clock_t time_preproc = 0;   // indexing
  std::clock_t time_chain = 0;     // hit detection
  std::clock_t time_align = 0;     // chain assembly and acceptance
  std::clock_t time_postproc = 0;  // grouping, filter and sort
  int nb_keys_removed = 0;
  int nb_single_hit = 0;
  int nb_single_hit_tests = 0;
  int nb_single_hit_exts = 0;
  int nb_align_tested = 0;
  int nb_chains_built = 0;
  int nb_align_detected = 0;
  int nb_grouping_tests = 0;
  int nb_align_postpros = 0;
  int nb_align_linked = 0;
};

}  // namespace zelk
