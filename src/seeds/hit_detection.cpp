// The three scanners. Each indexes the query chunk with every pattern, then
// moves a window start over the other sequence one position at a time; at
// every position and for every pattern the window's key gives the query
// positions of the same key, and every pair is a seed hit for HitDetector.
// Every 16384 positions and after each scanned chunk, the dots are drawn and
// the finished tuple lists go to chain assembly. Processor time is split into
// indexing (time_preproc), hit detection (time_chain) and chain assembly
// (time_align). Assemble may search a batch of query chunks with one scan
// (AssembleBatch): the index holds them all, and each hit goes to the chunk
// it falls in (its ScanTarget).
#include "seeds/hit_detection.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include "core/fatal.hpp"
#include "seeds/chain_assembly.hpp"
#include "seeds/hit_processing.hpp"
#include "seeds/query_batch.hpp"
#include "seeds/scan_loop.hpp"
#include "seeds/seed_index.hpp"
#include "seeds/split_scan_threads.hpp"
#include "seeds/window_key_cache.hpp"
#include "seeds/window_keys.hpp"

namespace zelk {
namespace {

constexpr int kFlushPeriodMask = 16383;  // flush every 16384 positions

void progress_and_flush(const Parameters& gp, const std::uint8_t* query, int query_size,
                        const std::uint8_t* other, int len, double dots_position, double dots_total,
                        int final_flag, feature& f) {
  PrintDots(dots_position, dots_total, f);
  f.account(f.time_chain);
  FlushTupleLists(gp, query, query_size, other, len, final_flag, f);
  f.account(f.time_align);
}

// Scans one chunk `other` of length len (seeds/scan_loop.hpp). The dots
// position is dots_base plus the scan position, out of dots_total. Every
// 16384 positions and at the end, the dots are drawn and the finished tuple
// lists assembled.
template <ScanMode kMode>
void scan_chunk(const Parameters& gp, HitDetector<kMode>& det, const QueryIndex& qi,
                const std::uint8_t* query, int query_size, const std::uint8_t* other, int len,
                double dots_base, double dots_total, feature& f) {
  det.set_chunk(query, other, len);
  f.scan_pos = 0;
  scan_positions(
      gp, det, qi, other, len, 0,
      [&](int scan_pos) {
        if ((scan_pos & kFlushPeriodMask) == 0) {
          f.scan_pos = scan_pos;
          progress_and_flush(gp, query, query_size, other, len, dots_base + scan_pos, dots_total, 0,
                             f);
        }
        return true;
      },
      f);
  f.scan_pos = len;
  progress_and_flush(gp, query, query_size, other, len, dots_base + len, dots_total, 1, f);
}

// The query chunks of a batch at the flush points of its scan: the dots,
// then chain assembly of the finished tuple lists (with final_flag, of all
// lists), on the worker with each chunk's state swapped in. Only the chunks
// that have tuple lists have assembly to do; the dots of the others are
// drawn when they have text to write or at the end of the scan (the dots
// due at a position depend on nothing else). Processor time is read only
// around assembly that has work, not for every pair of chunks.
//
// A chunk has only a few lists to assemble at a flush point, so the first
// gaps of the lists of consecutive chunks are scored together before their
// flushes (ScoreFirstGaps), a few hundred at a time: the band sweeps then
// run with their lanes full. The scores are the same, and each chunk's
// flush does what it would do alone.
class BatchFlushPoints {
 public:
  // `base`: the lowest query pointer of the batch's chunks.
  BatchFlushPoints(feature& worker, const std::uint8_t* base)
      : worker_(worker), base_(base), windows_(kGroupChunks) {}

  void at(const Parameters& gp, int scan_pos, int chunk, const std::uint8_t* other, int len,
          double dots_position, double dots_total, int final_flag,
          std::vector<const ScanTarget*>& newly_active) {
    for (const ScanTarget* t : newly_active) active_.push_back(t);
    newly_active.clear();
    if (active_.empty()) return;
    worker_.account(worker_.time_chain);
    std::size_t kept = 0;
    for (std::size_t first = 0; first < active_.size();) {
      // The group: chunks from `first` on, until their first gaps fill the lanes.
      std::size_t end = first;
      int gaps = 0;
      while (end < active_.size() && end - first < kGroupChunks && gaps < kGroupGaps) {
        const ScanTarget* t = active_[end];
        feature& m = *t->f;
        m.scan_pos = scan_pos;
        m.chunk = chunk;
        PrintDots(dots_position, dots_total, m);
        FirstGapWindow& w = windows_[end - first];
        w.fill_for_flush(gp, t->query, other, m, final_flag != 0);
        gaps += w.gaps();
        ++end;
      }
      group_.clear();
      for (std::size_t i = 0; i < end - first; ++i) group_.push_back(&windows_[i]);
      ScoreFirstGaps(gp, group_, base_, other, worker_.buffer01);
      for (std::size_t i = first; i < end; ++i) {
        const ScanTarget* t = active_[i];
        feature& m = *t->f;
        pending_.set_chunk(&m);
        on_worker(m, worker_, [&] {
          FlushTupleLists(gp, t->query, t->query_size, other, len, final_flag, worker_,
                          &windows_[i - first], &pending_);
        });
        if (m.tl_first != m.tl_last) active_[kept++] = t;
      }
      first = end;
    }
    // The chains of all the chunks that wait for exact sides, side by side.
    pending_.settle(gp, worker_, [&](feature* owner, const std::function<void()>& work) {
      on_worker(*owner, worker_, work);
    });
    active_.resize(kept);
    worker_.account(worker_.time_align);
  }

 private:
  // Chunks and first gaps scored together at most: a few sweeps of eight lanes.
  static constexpr std::size_t kGroupChunks = 64;
  static constexpr int kGroupGaps = 256;

  feature& worker_;
  const std::uint8_t* base_;
  std::vector<const ScanTarget*> active_;
  std::vector<FirstGapWindow> windows_;
  std::vector<FirstGapWindow*> group_;
  PendingAcceptances pending_;
};

// One chunk of the other sequence for the chunks of a batch.
void scan_batch_chunk(const Parameters& gp, HitDetector<ScanMode::kAssemble>& det,
                      const QueryIndex& qi, const std::vector<ScanTarget>& targets,
                      BatchFlushPoints& flush, int chunk, const std::uint8_t* other, int len,
                      const int* cached_keys, double dots_base, double dots_total,
                      feature& worker) {
  det.set_other(other, len, qi.longest_query);
  scan_positions(
      gp, det, qi, other, len, 0,
      [&](int scan_pos) {
        if ((scan_pos & kFlushPeriodMask) == 0) {
          flush.at(gp, scan_pos, chunk, other, len, dots_base + scan_pos, dots_total, 0,
                   det.newly_active());
        }
        return true;
      },
      worker, targets, cached_keys);
  flush.at(gp, len, chunk, other, len, dots_base + len, dots_total, 1, det.newly_active());
}

// The chunk split into ranges on the threads when it is long enough, else
// (or when the split scan gives way) serially.
template <ScanMode kMode>
void scan_chunk_on_threads(const Parameters& gp, const std::vector<int>& delta_shift,
                           HitDetector<kMode>& det, const ScanThreads* threads,
                           const QueryIndex& qi, const std::uint8_t* query, int query_size,
                           const std::uint8_t* other, int len, double dots_base, double dots_total,
                           feature& f) {
  if (threads != nullptr && split_ranges(gp, *threads, len) > 1) {
    if (split_scan_chunk(gp, delta_shift, qi, query, query_size, other, len, dots_base, dots_total,
                         det, *threads, f)) {
      return;
    }
    det.reset_all();
  }
  scan_chunk(gp, det, qi, query, query_size, other, len, dots_base, dots_total, f);
}

}  // namespace

QueryIndex index_query_chunk(const Parameters& gp, const std::uint8_t* query, int query_size,
                             int diag_offset, feature& f, const ScanThreads* threads) {
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  f.diag_offset = diag_offset;
  f.last_clock = thread_cpu_clock();
  QueryIndex qi;
  const int nb = gp.gp_nb_seeds;
  qi.shapes.reserve(static_cast<std::size_t>(nb));
  for (int k = 0; k < nb; ++k) qi.shapes.emplace_back(gp.gp_motif[k]);
  qi.index.resize(static_cast<std::size_t>(nb));
  std::vector<int> removed(static_cast<std::size_t>(nb), 0);
  // With threads, the strand's threads build each pattern's index together;
  // their processor time counts as the strand's indexing.
  const int workers = threads == nullptr ? 1 : static_cast<int>(threads->helpers.size()) + 1;
  if (workers < 2) {
    const QueryPiece piece{query, query_size};
    for (int k = 0; k < nb; ++k) {
      const std::size_t pk = static_cast<std::size_t>(k);
      CreateKeyList(gp, std::span<const QueryPiece>(&piece, 1), k, qi.index[pk],
                    std::span<int>(&removed[pk], 1));
    }
  } else {
    std::vector<std::clock_t> helper_time(static_cast<std::size_t>(workers), 0);
    CreateKeyListsOnThreads(
        gp, query, query_size, workers,
        [&](int n, const std::function<void(int)>& body,
            const std::function<void(int)>& not_started) {
          threads->run_together(
              n,
              [&](int i) {
                const std::clock_t start = thread_cpu_clock();
                body(i);
                if (i != 0) helper_time[static_cast<std::size_t>(i)] = thread_cpu_clock() - start;
              },
              not_started);
        },
        qi.index, removed);
    for (const std::clock_t t : helper_time) f.time_preproc += t;
  }
  for (const int r : removed) f.nb_keys_removed += r;
  return qi;
}

QueryIndex index_query_chunks(const Parameters& gp, std::span<feature* const> members,
                              feature& worker) {
  std::vector<QueryPiece> pieces;
  QueryIndex qi;
  for (feature* m : members) {
    m->tl_first = m->tl_last = CreateTupleList(worker.store);
    pieces.push_back({m->query, m->query_size});
    qi.longest_query = std::max(qi.longest_query, m->diag_offset);
  }
  worker.last_clock = thread_cpu_clock();
  const std::size_t nb = static_cast<std::size_t>(gp.gp_nb_seeds);
  qi.shapes.reserve(nb);
  qi.index.resize(nb);
  std::vector<int> removed(members.size(), 0);
  for (std::size_t k = 0; k < nb; ++k) {
    qi.shapes.emplace_back(gp.gp_motif[k]);
    CreateKeyList(gp, pieces, static_cast<int>(k), qi.index[k], removed);
  }
  for (std::size_t i = 0; i < members.size(); ++i) members[i]->nb_keys_removed += removed[i];
  return qi;
}

void AssembleBatch(const Parameters& gp, const std::vector<int>& delta_shift,
                   std::span<feature* const> members, const SequenceData& other, feature& worker,
                   const WindowKeyCache* keys) {
  for (feature* m : members) m->diag_offset = m->query_size;
  const QueryIndex qi = index_query_chunks(gp, members, worker);
  std::vector<ScanTarget> targets;
  for (feature* m : members) {
    targets.push_back({m, &worker.store, m->query, m->query_size, m->diag_offset, 0});
  }
  HitDetector<ScanMode::kAssemble> det(gp, delta_shift,
                                       LayOutTargets(gp.gp_rho, gp.gp_delta, targets), *members[0]);
  worker.account(worker.time_preproc);
  const std::uint8_t* base = targets[0].query;
  for (const ScanTarget& t : targets) base = std::min(base, t.query);
  BatchFlushPoints flush(worker, base);
  const double total = other.size;
  for (int c = 0; c < other.nbchunks; ++c) {
    const std::size_t ci = static_cast<std::size_t>(c);
    det.reset_used();
    const int start = other.chunkstart[ci];
    scan_batch_chunk(gp, det, qi, targets, flush, c, other.data.data() + start, other.chunksize[ci],
                     keys != nullptr ? keys->chunk(c) : nullptr, start, total, worker);
  }
  for (feature* m : members) {
    PrintDots(total, total, *m);  // those that had nothing to flush at the end
    m->chunk = other.nbchunks;
  }
  worker.account(worker.time_chain);
}

struct SubjectChunkScanner::Detector : HitDetector<ScanMode::kAssemble> {
  using HitDetector::HitDetector;
};

SubjectChunkScanner::SubjectChunkScanner(const Parameters& gp, const std::vector<int>& delta_shift,
                                         const QueryIndex& qi, const std::uint8_t* query,
                                         int query_size, feature& f)
    : delta_shift_(delta_shift),
      qi_(qi),
      query_(query),
      query_size_(query_size),
      f_(f),
      det_(std::make_unique<Detector>(gp, delta_shift, query_size, f)) {}

SubjectChunkScanner::~SubjectChunkScanner() = default;

void SubjectChunkScanner::scan(const Parameters& gp, const SequenceData& other, int c,
                               const ScanThreads* threads) {
  const std::size_t ci = static_cast<std::size_t>(c);
  f_.chunk = c;
  det_->reset_used();
  const int start = other.chunkstart[ci];
  scan_chunk_on_threads(gp, delta_shift_, *det_, threads, qi_, query_, query_size_,
                        other.data.data() + start, other.chunksize[ci], start, other.size, f_);
}

std::vector<int> initialise_deltashift(const Parameters& gp) {
  const int n = gp.gp_delta >= 0 ? 2 * gp.gp_delta + 1 : 0;
  std::vector<int> shift = allocate_or_fail("gv_delta_shift", "\"initialise_deltashift\"()", [&] {
    return std::vector<int>(static_cast<std::size_t>(n));
  });
  for (int i = 0; i < n; ++i) {
    const int s = i % 2 == 0 ? 1 : -1;
    shift[static_cast<std::size_t>(i)] = ((i + 1) * s) / 2;
  }
  return shift;
}

int Assemble(const Parameters& gp, const std::vector<int>& delta_shift, const std::uint8_t* query,
             int query_size, const SequenceData& other, feature& f, const ScanThreads* threads) {
  const QueryIndex qi = index_query_chunk(gp, query, query_size, query_size, f, threads);
  SubjectChunkScanner scanner(gp, delta_shift, qi, query, query_size, f);
  f.account(f.time_preproc);
  for (int c = 0; c < other.nbchunks; ++c) scanner.scan(gp, other, c, threads);
  f.chunk = other.nbchunks;
  return 0;
}

int AssembleReverse(const Parameters& gp, const std::vector<int>& delta_shift,
                    const std::uint8_t* query_rev, const std::uint8_t* forward, int size,
                    feature& f, const ScanThreads* threads) {
  const QueryIndex qi = index_query_chunk(gp, query_rev, size, size, f, threads);
  HitDetector<ScanMode::kReverse> det(gp, delta_shift, size, f);
  f.account(f.time_preproc);
  scan_chunk_on_threads(gp, delta_shift, det, threads, qi, query_rev, size, forward, size, 0, size,
                        f);
  return 0;
}

int AssembleSelf(const Parameters& gp, const std::vector<int>& delta_shift,
                 const std::uint8_t* chunk, int size, feature& f, const ScanThreads* threads) {
  const QueryIndex qi = index_query_chunk(gp, chunk, size, 0, f, threads);
  HitDetector<ScanMode::kSelf> det(gp, delta_shift, size, f);
  f.account(f.time_preproc);
  scan_chunk_on_threads(gp, delta_shift, det, threads, qi, chunk, size, chunk, size, 0, size, f);
  return 0;
}

}  // namespace zelk
