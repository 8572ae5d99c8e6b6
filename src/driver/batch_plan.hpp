// How the query chunks are cut into batches: runs of consecutive chunks
// searched together, one strand at a time, with one scan of the second
// sequence (seeds/query_batch.hpp). A batch is bounded by its letters, each
// chunk counting rho + delta + 1 more for the rings (gp_batch_letters), so
// that its index and rings take what one chunk of that length would take; a
// chunk longer than the bound is a batch of its own, and so is every chunk
// when gp_batch_letters is 0 or when the one-chunk scanners search it (a
// single file of one chunk).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "seeds/seed_index.hpp"
#include "seeds/window_key_cache.hpp"

namespace zelk {

struct ChunkBatch {
  int first = 0;  // query chunks first .. end - 1
  int end = 0;
};

// At most this many chunks in one batch: each keeps a record of its own.
inline constexpr int kMaxBatchChunks = 4096;
static_assert(kMaxBatchChunks <= kMaxIndexChunks);

// The batches of the query chunks from `from` up to `to`, in order,
// stopping before the first chunk too short to be indexed (its index goes to
// *short_chunk, -1 when there is none). `at_least` asks for that many batches
// where the chunks allow it (work for several threads).
std::vector<ChunkBatch> plan_batches(const Parameters& gp, const RunState& gv, int from, int to,
                                     int at_least, int* short_chunk);

// The keys of the second file's windows for `batch_scans` scans of batches
// of several chunks (AssembleBatch), or null when holding them does not
// pay: fewer than two such scans, or more memory than both kWindowKeysFloor
// and the letters the run holds already (both files, and the reverse strand
// of the first). They are computed on up to gp_threads threads; the
// processor time of the calling one goes to the forward strand's indexing.
std::unique_ptr<WindowKeyCache> keys_for_batch_scans(const Parameters& gp, RunState& gv,
                                                     int batch_scans);

inline constexpr std::size_t kWindowKeysFloor = std::size_t{64} << 20;

}  // namespace zelk
