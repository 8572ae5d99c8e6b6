// The feature: the work record of one strand of one query chunk, shared by
// every stage of the per-strand pipeline. It is made of three named parts,
// so that a routine can take only the part it needs:
//   ScanState      what the strand is doing (query, threshold, lists, dots)
//   StrandFigures  its counters and processor times
//   Workspace      the memory reused from strand to strand (pools, band
//                  buffer, statistics tables) and the diagnostics sink
// The parts are bases, so every field keeps its one name (f.MA_first,
// f.nb_single_hit, f.buffer01).
#pragma once

#include <ctime>

#include "core/cpu_clock.hpp"
#include "core/ma.hpp"
#include "core/scan_state.hpp"
#include "core/strand_figures.hpp"
#include "core/tuple.hpp"
#include "core/workspace.hpp"

namespace zelk {

struct feature : ScanState, StrandFigures, Workspace {
  // Adds the processor time of this thread since the last accounting point
  // to `timer` (the strands of a parallel search each count their own).
  void account(std::clock_t& timer) {
    std::clock_t now = thread_cpu_clock();
    timer += now - last_clock;
    last_clock = now;
  }
};

// Allocates and initialises a feature (counters and timers zero,
// dots 1, work buffers allocated).
feature* InitFeature();

// Creates an MA from the run first..last of tl (prev is the tuple before the
// run, or null): detaches the run, removes diag_offset from its diagonals,
// appends the MA to the feature's list. `entropy` is accepted and not stored.
MA* CreateMA(int left1, int left2, int right1, int right2, tuple_list* tl, tuple* prev,
             tuple* first, tuple* last, int score, double entropy, feature& f);

// Returns an MA and its chain of tuples to the feature's pools.
void FreeMA(feature& f, MA* ma);

}  // namespace zelk
