// The three scanners: they index the query chunk, scan the other sequence
// for seed hits under the hit criterion, gather them into tuple lists and
// hand finished lists to chain assembly, which fills the feature's MA list.
//
// They read the patterns (gp_motif, gp_nb_seeds, gp_seeds_span_min),
// gp_rho, gp_delta, gp_hitcriterion, gp_xdrop, gp_tandem (self only),
// gp_trim, code_masked and the substitution matrix (-c 1), and f.min_score.
// They set f.tl_first/tl_last (a new head list), f.diag_offset (the query
// length, 0 for AssembleSelf), f.scan_pos, f.chunk (Assemble), the timers
// time_preproc, time_chain and time_align, and add to nb_keys_removed,
// nb_single_hit, nb_single_hit_tests, nb_single_hit_exts and
// nb_chains_built. Progress dots up to f.dots_limit. Each returns 0.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/sequence_data.hpp"
#include "seeds/seed_index.hpp"
#include "seeds/window_keys.hpp"

namespace zelk {

struct ScanThreads;    // seeds/split_scan_threads.hpp
class WindowKeyCache;  // seeds/window_key_cache.hpp

// The diagonal shifts 0, -1, 1, ..., -gp_delta, gp_delta (gv_delta_shift).
std::vector<int> initialise_deltashift(const Parameters& gp);

// The seed indexes of a query chunk, one per pattern, in pattern order.
// Built once per strand; the scans of several threads may read it at once.
// With several query chunks (a batch, AssembleBatch) it holds them all.
struct QueryIndex {
  std::vector<SeedShape> shapes;
  std::vector<SeedIndex> index;
  int longest_query = 0;  // the largest diag_offset of the chunks
};

// Indexes the query chunk with every pattern and sets f up for a scan: a new
// head list, the diagonal offset, the clock. With `threads`, the strand's
// threads build each pattern's index together (the same indexes).
QueryIndex index_query_chunk(const Parameters& gp, const std::uint8_t* query, int query_size,
                             int diag_offset, feature& f, const ScanThreads* threads = nullptr);

// One worker's scan of the chunks of the second sequence against an indexed
// query chunk, one chunk at a time, with per-diagonal tables of its own.
// Assemble runs one; the parallel subject scan of the driver one per thread,
// each on its own feature (whose diag_offset is set before construction).
class SubjectChunkScanner {
 public:
  SubjectChunkScanner(const Parameters& gp, const std::vector<int>& delta_shift,
                      const QueryIndex& qi, const std::uint8_t* query, int query_size, feature& f);
  ~SubjectChunkScanner();
  SubjectChunkScanner(const SubjectChunkScanner&) = delete;
  SubjectChunkScanner& operator=(const SubjectChunkScanner&) = delete;

  // Scans chunk c of `other` on the feature (f.chunk = c): the per-diagonal
  // tables are cleared first and the tuple lists flushed at its end; the
  // dots are counted over the whole of `other`. With `threads`, a long chunk
  // is split into ranges scanned at the same time (same results).
  void scan(const Parameters& gp, const SequenceData& other, int c,
            const ScanThreads* threads = nullptr);

 private:
  struct Detector;
  const std::vector<int>& delta_shift_;
  const QueryIndex& qi_;
  const std::uint8_t* query_;
  int query_size_;
  feature& f_;
  std::unique_ptr<Detector> det_;
};

// Indexes the query chunks of `members` (each prepared: query, query_size,
// diag_offset) with every pattern, each chunk trimmed by its own counts, and
// sets them up for a scan: new head lists from the worker's pools, their
// keys removed counted; starts the worker's clock.
QueryIndex index_query_chunks(const Parameters& gp, std::span<feature* const> members,
                              feature& worker);

// Assemble for the query chunks of a batch, all on one strand, against
// every chunk of `other`, with one scan: the index holds every chunk, the
// rings are shared (hit_processing.hpp), and each hit goes to the chunk it
// falls in, so that every chunk sees exactly the hits, in exactly the order,
// of a scan of its own. Each member is a feature prepared for its chunk
// (query, query_size, reverse, min_score, dots, dots_limit, query_chunk,
// diagnostics, empty MA list), its query letters in one array with the
// other members' (the chunks of a file: their first gaps are scored
// together, counted from the lowest chunk); afterwards it holds the chunk's
// MA list (before grouping), its counters and histogram, and its
// diagnostics, as Assemble would have left them on a feature of its own. Chain assembly
// runs on the worker with each chunk's state swapped in
// (seeds/query_batch.hpp); the worker's pools hold the records and its
// timers the processor time of the whole batch. With `keys` (those of
// `other`), the scan reads the keys of the chunks they hold.
void AssembleBatch(const Parameters& gp, const std::vector<int>& delta_shift,
                   std::span<feature* const> members, const SequenceData& other, feature& worker,
                   const WindowKeyCache* keys = nullptr);

// The query chunk against every chunk of `other`, one after another; the
// per-diagonal tables are cleared between chunks. With `threads`, each long
// chunk is scanned split into ranges on several threads, with the same
// results (seeds/split_scan_threads.hpp); so are the chunks of the two
// scanners below.
int Assemble(const Parameters& gp, const std::vector<int>& delta_shift, const std::uint8_t* query,
             int query_size, const SequenceData& other, feature& f,
             const ScanThreads* threads = nullptr);
// The reverse complement of the single chunk against its forward strand.
int AssembleReverse(const Parameters& gp, const std::vector<int>& delta_shift,
                    const std::uint8_t* query_rev, const std::uint8_t* forward, int size,
                    feature& f, const ScanThreads* threads = nullptr);
// The single chunk against itself (gp_tandem applies).
int AssembleSelf(const Parameters& gp, const std::vector<int>& delta_shift,
                 const std::uint8_t* chunk, int size, feature& f,
                 const ScanThreads* threads = nullptr);

}  // namespace zelk
