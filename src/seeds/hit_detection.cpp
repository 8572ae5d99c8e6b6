// The three scanners. Each indexes the query chunk with every pattern, then
// moves a window start over the other sequence one position at a time; at
// every position and for every pattern the window's key gives the query
// positions of the same key, and every pair is a seed hit for HitDetector.
// Every 16384 positions and after each scanned chunk, the dots are drawn and
// the finished tuple lists go to chain assembly. Processor time is split into
// indexing (time_preproc), hit detection (time_chain) and chain assembly
// (time_align).
#include "seeds/hit_detection.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>

#include "core/fatal.hpp"
#include "seeds/chain_assembly.hpp"
#include "seeds/hit_processing.hpp"
#include "seeds/seed_index.hpp"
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

// Scans one chunk `other` of length len. The dots position is dots_base plus
// the scan position, out of dots_total.
//
// The hits of position p are processed in order (patterns in order, query
// positions increasing), but the memory they need is fetched ahead, since
// nearly every lookup misses the caches: the keys of position p + kAheadKey
// are computed and their `first` entries prefetched, the ranges of position
// p + kAheadRange are read and their `listcompress` entries prefetched, and
// a cursor running kHitsAhead hits ahead of the hit being processed
// prefetches the ring lines of the hits to come (HitPrefetcher). The ahead
// distance is counted in hits, not positions: the number of hits per
// position grows with the query length (about 60 for 8 Mb against 8 Mb), and
// a distance in positions would prefetch too late for small queries and too
// much at once for large ones. These stages only read the index, which does
// not change during the scan.
constexpr int kRing = 32;  // positions in flight, a power of two
constexpr int kAheadKey = 24;
constexpr int kAheadRange = 12;
constexpr int kHitsAhead = 32;

// The prefetch cursor: position, pattern and index into listcompress of the
// next hit whose ring lines are to be fetched. It visits the hits in the
// order of the scan loop, with the same stop rule of the reverse and self
// scans, up to the last position whose range is known.
template <ScanMode kMode>
class HitPrefetcher {
 public:
  HitPrefetcher(const HitDetector<kMode>& det, const QueryIndex& qi, const std::vector<int>& spans,
                const std::vector<int>& range_begin, const std::vector<int>& range_end, int len,
                int tandem)
      : det_(det),
        qi_(qi),
        spans_(spans),
        begin_(range_begin),
        end_(range_end),
        nb_(spans.size()),
        len_(len),
        tandem_(tandem),
        k_(nb_ - 1) {}

  // Fetches hits until kHitsAhead hits lie between the hit about to be
  // processed (the `processed`-th of the chunk) and the cursor, or the
  // cursor reaches position `horizon`.
  void run(long processed, int horizon) {
    while (fetched_ < processed + kHitsAhead) {
      if (i_ >= n_) {
        if (!next_range(horizon)) return;
        continue;
      }
      const int R = lc_[i_];
      if (kMode != ScanMode::kAssemble && R >= r_stop_) {
        i_ = n_;
        continue;
      }
      det_.prefetch_hit(off_, R);
      ++i_;
      ++fetched_;
    }
  }

 private:
  // Moves to the next range of hits, pattern by pattern and position by
  // position, without passing `horizon`. False when it would.
  bool next_range(int horizon) {
    if (++k_ >= nb_) {
      k_ = 0;
      if (p_ + 1 > horizon) {
        k_ = nb_ - 1;  // stays at the end of position p_
        return false;
      }
      ++p_;
    }
    const std::size_t e = static_cast<std::size_t>(p_ & (kRing - 1)) * nb_ + k_;
    i_ = begin_[e];
    n_ = end_[e];
    lc_ = qi_.index[k_].listcompress.data();
    off_ = p_ + spans_[k_];
    r_stop_ = kMode == ScanMode::kReverse ? len_ - off_
              : kMode == ScanMode::kSelf  ? off_ - tandem_
                                          : INT_MAX;
    return true;
  }

  const HitDetector<kMode>& det_;
  const QueryIndex& qi_;
  const std::vector<int>& spans_;
  const std::vector<int>& begin_;
  const std::vector<int>& end_;
  std::size_t nb_;
  int len_;
  int tandem_;
  int p_ = -1;     // position of the cursor
  std::size_t k_;  // its pattern
  int i_ = 0;
  int n_ = 0;
  const int* lc_ = nullptr;
  int off_ = 0;
  int r_stop_ = 0;
  long fetched_ = 0;  // hits prefetched so far in the chunk
};

template <ScanMode kMode>
void scan_chunk(const Parameters& gp, HitDetector<kMode>& det, const QueryIndex& qi,
                const std::uint8_t* query, int query_size, const std::uint8_t* other, int len,
                double dots_base, double dots_total, feature& f) {
  det.set_chunk(query, other, len);
  const int tandem = gp.gp_tandem;
  const std::size_t nb = qi.shapes.size();
  f.scan_pos = 0;
  if (len > 0) {
    // Per ring entry and pattern: the key, then its range in listcompress.
    std::vector<int> keys(kRing * nb, kNoKey);
    std::vector<int> range_begin(kRing * nb, 0);
    std::vector<int> range_end(kRing * nb, 0);
    std::vector<int> spans(nb);
    for (std::size_t k = 0; k < nb; ++k) spans[k] = qi.shapes[k].span();
    WindowReader reader(other, len, gp.code_masked);
    HitPrefetcher<kMode> prefetcher(det, qi, spans, range_begin, range_end, len, tandem);
    long processed = 0;  // hits processed in the chunk

    for (int t = 0; t < len + kAheadKey; ++t) {
      if (t < len) {
        if (t > 0) reader.advance();
        int* const key = &keys[static_cast<std::size_t>(t & (kRing - 1)) * nb];
        for (std::size_t k = 0; k < nb; ++k) {
          key[k] = t > len - spans[k] ? kNoKey : reader.key(qi.shapes[k]);
          if (key[k] >= 0) __builtin_prefetch(&qi.index[k].first[static_cast<std::size_t>(key[k])]);
        }
      }
      const int p_range = t - (kAheadKey - kAheadRange);
      if (p_range >= 0 && p_range < len) {
        const std::size_t e = static_cast<std::size_t>(p_range & (kRing - 1)) * nb;
        for (std::size_t k = 0; k < nb; ++k) {
          const int key = keys[e + k];
          int b = 0;
          int n = 0;
          if (key >= 0) {
            const std::vector<int>& first = qi.index[k].first;
            b = first[static_cast<std::size_t>(key)];
            n = first[static_cast<std::size_t>(key) + 1];
            if (b < n) __builtin_prefetch(&qi.index[k].listcompress[static_cast<std::size_t>(b)]);
          }
          range_begin[e + k] = b;
          range_end[e + k] = n;
        }
      }
      const int scan_pos = t - kAheadKey;
      if (scan_pos < 0) continue;
      const int horizon = std::min(p_range, len - 1);

      det.set_scan_pos(scan_pos);
      const std::size_t e = static_cast<std::size_t>(scan_pos & (kRing - 1)) * nb;
      for (std::size_t k = 0; k < nb; ++k) {
        const int b = range_begin[e + k];
        const int n = range_end[e + k];
        if (b == n) continue;
        const int span = spans[k];
        const int off = scan_pos + span;
        // Query positions at or past r_stop are the mirror images (reverse)
        // or the tandem zone (self) of pairs that are seen the other way.
        const int r_stop = kMode == ScanMode::kReverse ? len - off
                           : kMode == ScanMode::kSelf  ? off - tandem
                                                       : INT_MAX;
        const int* const lc = qi.index[k].listcompress.data();
        for (int i = b; i < n; ++i) {
          const int R = lc[i];
          if (kMode != ScanMode::kAssemble && R >= r_stop) break;
          prefetcher.run(processed, horizon);
          det.hit(off, R, span);
          ++processed;
          ++f.nb_single_hit;
        }
      }
      if ((scan_pos & kFlushPeriodMask) == 0) {
        f.scan_pos = scan_pos;
        progress_and_flush(gp, query, query_size, other, len, dots_base + scan_pos, dots_total, 0,
                           f);
      }
    }
  }
  f.scan_pos = len;
  progress_and_flush(gp, query, query_size, other, len, dots_base + len, dots_total, 1, f);
}

}  // namespace

QueryIndex index_query_chunk(const Parameters& gp, const std::uint8_t* query, int query_size,
                             int diag_offset, feature& f) {
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  f.diag_offset = diag_offset;
  f.last_clock = thread_cpu_clock();
  QueryIndex qi;
  const std::size_t nb = static_cast<std::size_t>(gp.gp_nb_seeds);
  qi.shapes.reserve(nb);
  qi.index.resize(nb);
  for (std::size_t k = 0; k < nb; ++k) {
    qi.shapes.emplace_back(gp.gp_motif[k]);
    CreateKeyList(gp, query, query_size, static_cast<int>(k), qi.index[k], f);
  }
  return qi;
}

struct SubjectChunkScanner::Detector : HitDetector<ScanMode::kAssemble> {
  using HitDetector::HitDetector;
};

SubjectChunkScanner::SubjectChunkScanner(const Parameters& gp, const std::vector<int>& delta_shift,
                                         const QueryIndex& qi, const std::uint8_t* query,
                                         int query_size, feature& f)
    : qi_(qi),
      query_(query),
      query_size_(query_size),
      f_(f),
      det_(std::make_unique<Detector>(gp, delta_shift, query_size, f)) {}

SubjectChunkScanner::~SubjectChunkScanner() = default;

void SubjectChunkScanner::scan(const Parameters& gp, const SequenceData& other, int c) {
  const std::size_t ci = static_cast<std::size_t>(c);
  f_.chunk = c;
  det_->reset_used();
  const int start = other.chunkstart[ci];
  scan_chunk(gp, *det_, qi_, query_, query_size_, other.data.data() + start, other.chunksize[ci],
             start, other.size, f_);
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
             int query_size, const SequenceData& other, feature& f) {
  const QueryIndex qi = index_query_chunk(gp, query, query_size, query_size, f);
  SubjectChunkScanner scanner(gp, delta_shift, qi, query, query_size, f);
  f.account(f.time_preproc);
  for (int c = 0; c < other.nbchunks; ++c) scanner.scan(gp, other, c);
  f.chunk = other.nbchunks;
  return 0;
}

int AssembleReverse(const Parameters& gp, const std::vector<int>& delta_shift,
                    const std::uint8_t* query_rev, const std::uint8_t* forward, int size,
                    feature& f) {
  const QueryIndex qi = index_query_chunk(gp, query_rev, size, size, f);
  HitDetector<ScanMode::kReverse> det(gp, delta_shift, size, f);
  f.account(f.time_preproc);
  scan_chunk(gp, det, qi, query_rev, size, forward, size, 0, size, f);
  return 0;
}

int AssembleSelf(const Parameters& gp, const std::vector<int>& delta_shift,
                 const std::uint8_t* chunk, int size, feature& f) {
  const QueryIndex qi = index_query_chunk(gp, chunk, size, 0, f);
  HitDetector<ScanMode::kSelf> det(gp, delta_shift, size, f);
  f.account(f.time_preproc);
  scan_chunk(gp, det, qi, chunk, size, chunk, size, 0, size, f);
  return 0;
}

}  // namespace zelk
