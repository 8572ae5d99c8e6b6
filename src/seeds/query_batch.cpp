#include "seeds/query_batch.hpp"

#include <utility>

namespace zelk {

void swap_chunk_state(feature& a, feature& b) {
  using std::swap;
  swap(static_cast<ScanState&>(a), static_cast<ScanState&>(b));
  swap(static_cast<StrandFigures&>(a), static_cast<StrandFigures&>(b));
  swap(a.diagnostics, b.diagnostics);
  // The clock and the timers stay with the worker that runs the work.
  swap(a.last_clock, b.last_clock);
  swap(a.time_preproc, b.time_preproc);
  swap(a.time_chain, b.time_chain);
  swap(a.time_align, b.time_align);
  swap(a.time_postproc, b.time_postproc);
}

}  // namespace zelk
