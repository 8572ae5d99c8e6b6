// The scan loop shared by the serial scan of a chunk and by the ranges of a
// split scan (seeds/split_scan.hpp): the window start moves over the other
// chunk one position at a time; at every position and for every pattern the
// window's key gives the query positions of the same key, and every pair is
// a seed hit for the HitDetector.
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
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/hit_processing.hpp"
#include "seeds/window_keys.hpp"

namespace zelk {

// The query positions R of the hits of a pattern at a window ending at off
// that the scanner of kMode processes stop at the first R >= r_stop: the
// mirror images (reverse) and the tandem zone (self) of pairs that are seen
// the other way.
template <ScanMode kMode>
inline int hit_r_stop(int len, int off, int tandem) {
  return kMode == ScanMode::kReverse ? len - off
         : kMode == ScanMode::kSelf  ? off - tandem
                                     : INT_MAX;
}

// The target of hit i of `index`: with no targets, the detector's single
// chunk; in a batch, the chunk that owns the position.
template <ScanMode kMode>
inline const ScanTarget& target_of(const HitDetector<kMode>& det,
                                   std::span<const ScanTarget> targets, const SeedIndex& index,
                                   int i) {
  if (targets.empty()) return det.single();
  if (index.owner.empty()) return targets[0];
  return targets[static_cast<std::size_t>(index.owner[static_cast<std::size_t>(i)])];
}

inline constexpr int kRing = 32;  // positions in flight, a power of two
inline constexpr int kAheadKey = 24;
inline constexpr int kAheadRange = 12;
inline constexpr int kHitsAhead = 32;

// The prefetch cursor: position, pattern and index into listcompress of the
// next hit whose ring lines are to be fetched. It visits the hits in the
// order of the scan loop, with the same stop rule of the reverse and self
// scans, up to the last position whose range is known.
template <ScanMode kMode>
class HitPrefetcher {
 public:
  HitPrefetcher(const HitDetector<kMode>& det, const QueryIndex& qi,
                std::span<const ScanTarget> targets, const std::vector<int>& spans,
                const std::vector<int>& range_begin, const std::vector<int>& range_end, int len,
                int tandem, int from)
      : det_(det),
        qi_(qi),
        targets_(targets),
        spans_(spans),
        begin_(range_begin),
        end_(range_end),
        nb_(spans.size()),
        len_(len),
        tandem_(tandem),
        p_(from - 1),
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
      det_.prefetch_hit(target_of(det_, targets_, qi_.index[k_], i_), off_, R);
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
    r_stop_ = hit_r_stop<kMode>(len_, off_, tandem_);
    return true;
  }

  const HitDetector<kMode>& det_;
  const QueryIndex& qi_;
  std::span<const ScanTarget> targets_;
  const std::vector<int>& spans_;
  const std::vector<int>& begin_;
  const std::vector<int>& end_;
  std::size_t nb_;
  int len_;
  int tandem_;
  int p_;          // position of the cursor
  std::size_t k_;  // its pattern
  int i_ = 0;
  int n_ = 0;
  const int* lc_ = nullptr;
  int off_ = 0;
  int r_stop_ = 0;
  long fetched_ = 0;  // hits prefetched so far in the scan
};

// Scans the positions of `other` (length len) from `from` on: the hits of
// each position go to det (and are counted in f.nb_single_hit), then
// after(scan_pos) runs; the scan ends after the position for which it returns
// false, or after the last position. det.set_chunk must have been called.
// With `targets` (the query chunks of a batch, det.set_other called), each
// hit goes to the chunk it falls in and is counted in that chunk's feature
// (for a batch of several chunks, when the scan ends).
template <ScanMode kMode, class After>
void scan_positions(const Parameters& gp, HitDetector<kMode>& det, const QueryIndex& qi,
                    const std::uint8_t* other, int len, int from, After&& after, feature& f,
                    std::span<const ScanTarget> targets = {}) {
  if (from >= len) return;
  const int tandem = gp.gp_tandem;
  const std::size_t nb = qi.shapes.size();
  // Per ring entry and pattern: the key, then its range in listcompress.
  std::vector<int> keys(kRing * nb, kNoKey);
  std::vector<int> range_begin(kRing * nb, 0);
  std::vector<int> range_end(kRing * nb, 0);
  std::vector<int> spans(nb);
  for (std::size_t k = 0; k < nb; ++k) spans[k] = qi.shapes[k].span();
  WindowReader reader(other, len, gp.code_masked, from);
  HitPrefetcher<kMode> prefetcher(det, qi, targets, spans, range_begin, range_end, len, tandem,
                                  from);
  long processed = 0;  // hits processed in the scan
  // The hits of a batch per chunk, added to the chunks' features when the
  // scan ends: a few KB that stay in L1, where the features of the hundreds
  // of chunks of a batch would take a line each.
  std::vector<int> batch_hits(targets.size() > 1 ? targets.size() : 0, 0);

  for (int t = from; t < len + kAheadKey; ++t) {
    if (t < len) {
      if (t > from) reader.advance();
      int* const key = &keys[static_cast<std::size_t>(t & (kRing - 1)) * nb];
      for (std::size_t k = 0; k < nb; ++k) {
        key[k] = t > len - spans[k] ? kNoKey : reader.key(qi.shapes[k]);
        if (key[k] >= 0) __builtin_prefetch(&qi.index[k].first[static_cast<std::size_t>(key[k])]);
      }
    }
    const int p_range = t - (kAheadKey - kAheadRange);
    if (p_range >= from && p_range < len) {
      const std::size_t e = static_cast<std::size_t>(p_range & (kRing - 1)) * nb;
      for (std::size_t k = 0; k < nb; ++k) {
        const int key = keys[e + k];
        int b = 0;
        int n = 0;
        if (key >= 0) {
          const SeedIndex& index = qi.index[k];
          b = index.first[static_cast<std::size_t>(key)];
          n = index.first[static_cast<std::size_t>(key) + 1];
          if (b < n) {
            __builtin_prefetch(&index.listcompress[static_cast<std::size_t>(b)]);
            // In a batch the hit's chunk is read beside its position.
            if (!index.owner.empty()) __builtin_prefetch(&index.owner[static_cast<std::size_t>(b)]);
          }
        }
        range_begin[e + k] = b;
        range_end[e + k] = n;
      }
    }
    const int scan_pos = t - kAheadKey;
    if (scan_pos < from) continue;
    const int horizon = std::min(p_range, len - 1);

    det.set_scan_pos(scan_pos);
    const std::size_t e = static_cast<std::size_t>(scan_pos & (kRing - 1)) * nb;
    for (std::size_t k = 0; k < nb; ++k) {
      const int b = range_begin[e + k];
      const int n = range_end[e + k];
      if (b == n) continue;
      const int span = spans[k];
      const int off = scan_pos + span;
      const int r_stop = hit_r_stop<kMode>(len, off, tandem);
      const SeedIndex& index = qi.index[k];
      const int* const lc = index.listcompress.data();
      if (index.owner.empty()) {
        // One chunk: its hits are counted once per range.
        const ScanTarget& target = targets.empty() ? det.single() : targets[0];
        int i = b;
        for (; i < n; ++i) {
          const int R = lc[i];
          if (kMode != ScanMode::kAssemble && R >= r_stop) break;
          prefetcher.run(processed, horizon);
          det.hit(target, off, R, span);
          ++processed;
        }
        (targets.empty() ? f : *target.f).nb_single_hit += i - b;
      } else {
        // A batch: each hit goes to the chunk that owns its position.
        const int* const owner = index.owner.data();
        for (int i = b; i < n; ++i) {
          const int R = lc[i];
          if (kMode != ScanMode::kAssemble && R >= r_stop) break;
          prefetcher.run(processed, horizon);
          const int c = owner[i];
          det.hit(targets[static_cast<std::size_t>(c)], off, R, span);
          ++processed;
          ++batch_hits[static_cast<std::size_t>(c)];
        }
      }
    }
    if (!after(scan_pos)) break;
  }
  for (std::size_t c = 0; c < batch_hits.size(); ++c) targets[c].f->nb_single_hit += batch_hits[c];
}

}  // namespace zelk
