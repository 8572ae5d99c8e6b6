// The query chunks of a batch (several chunks of one strand searched with
// one scan of the second sequence, AssembleBatch) each keep a feature of
// their own for what belongs to one chunk and strand: query, threshold,
// tuple lists, MA list, dots, counters, score histogram, diagnostics. The
// pools, work buffers and timers of one worker feature serve them all:
// chain assembly and everything after it run on the worker with the chunk's
// state swapped in.
#pragma once

#include "core/feature.hpp"

namespace zelk {

// Exchanges what belongs to one chunk and strand between two features; the
// pools, work buffers and timers stay where they are.
void swap_chunk_state(feature& a, feature& b);

// Runs `work` on the worker with the chunk's state swapped in (a chunk that
// is its own worker is left as it is: other threads may read it meanwhile).
template <class Work>
void on_worker(feature& chunk, feature& worker, Work&& work) {
  if (&chunk == &worker) {
    work();
    return;
  }
  swap_chunk_state(chunk, worker);
  struct SwapBack {
    feature& a;
    feature& b;
    ~SwapBack() { swap_chunk_state(a, b); }
  } back{chunk, worker};
  work();
}

}  // namespace zelk
