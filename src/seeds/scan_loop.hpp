// The scan loop shared by the serial scan of a chunk and by the ranges of a
// split scan (seeds/split_scan.hpp): the window start moves over the other
// chunk one position at a time; at every position and for every pattern the
// window's key gives the query positions of the same key, and every pair is
// a seed hit for the HitDetector.
//
// The hits of position p are processed in order (patterns in order, query
// positions increasing), but the index entries they need are fetched ahead,
// since nearly every lookup misses the caches: the keys of position p +
// kAheadKey are computed (or read, when the keys of the scanned chunk are
// held) and their `first` entries prefetched, the ranges of
// position p + kAheadRange are read and their `listcompress` entries
// prefetched. These stages only read the index, which does not change
// during the scan. The ring lines of the hits are not prefetched: the
// filter's blocks and the table's sets stay in L2, and a cursor that
// prefetched them some hits ahead made the hit detection of the bacterial
// pair and of a batch of 800 genes 1.3-1.4 times slower once it ran (its
// instructions cost more than the misses it hid; GCC had been removing it
// whole, as a loop with no effect but prefetches).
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

inline constexpr int kRing = 32;  // positions in flight, a power of two
inline constexpr int kAheadKey = 24;
inline constexpr int kAheadRange = 12;

// What the scan reads of one pattern, as plain pointers: the loops run over
// these every position.
struct PatternScan {
  const SeedShape* shape;
  const int* first;
  const int* listcompress;
  const std::uint16_t* owner;  // null for a single chunk
  int span;
};

// The range of hits of a pattern at a position: listcompress[begin, end).
struct HitRange {
  int begin = 0;
  int end = 0;
};

// Where the scan gets the keys of its windows: a WindowReader that moves
// with the scan, or the keys of the whole chunk computed before
// (seeds/window_key_cache.hpp), the same keys either way. move_to(t) is
// called for t = from, from + 1, ... in turn, before the keys of window t.
class ReaderKeys {
 public:
  ReaderKeys(const Parameters& gp, const std::uint8_t* other, int len, int from)
      : reader_(other, len, gp.code_masked, from), from_(from) {}
  void move_to(int t) {
    if (t > from_) reader_.advance();
  }
  int key(const PatternScan& pat, int, std::size_t) const {
    return reader_.key_in_sequence(*pat.shape);
  }

 private:
  WindowReader reader_;
  int from_;
};

class CachedKeys {
 public:
  CachedKeys(const int* keys, std::size_t nb) : keys_(keys), nb_(nb) {}
  void move_to(int) {}
  int key(const PatternScan&, int t, std::size_t k) const {
    return keys_[static_cast<std::size_t>(t) * nb_ + k];
  }

 private:
  const int* keys_;
  std::size_t nb_;
};

template <ScanMode kMode, class Keys, class After>
void scan_positions_with(const Parameters& gp, HitDetector<kMode>& det, const QueryIndex& qi,
                         Keys& window_keys, int len, int from, After& after, feature& f,
                         std::span<const ScanTarget> targets);

// Scans the positions of `other` (length len) from `from` on: the hits of
// each position go to det (and are counted in f.nb_single_hit), then
// after(scan_pos) runs; the scan ends after the position for which it returns
// false, or after the last position. det.set_chunk must have been called.
// With `targets` (the query chunks of a batch, det.set_other called), each
// hit goes to the chunk it falls in and is counted in that chunk's feature
// (for a batch of several chunks, when the scan ends). With `cached_keys`
// (compute_window_keys of `other`, one int per pattern and position), the
// keys are read from there.
template <ScanMode kMode, class After>
void scan_positions(const Parameters& gp, HitDetector<kMode>& det, const QueryIndex& qi,
                    const std::uint8_t* other, int len, int from, After&& after, feature& f,
                    std::span<const ScanTarget> targets = {}, const int* cached_keys = nullptr) {
  if (from >= len) return;
  if (cached_keys != nullptr) {
    CachedKeys keys(cached_keys, qi.shapes.size());
    scan_positions_with(gp, det, qi, keys, len, from, after, f, targets);
  } else {
    ReaderKeys keys(gp, other, len, from);
    scan_positions_with(gp, det, qi, keys, len, from, after, f, targets);
  }
}

template <ScanMode kMode, class Keys, class After>
void scan_positions_with(const Parameters& gp, HitDetector<kMode>& det, const QueryIndex& qi,
                         Keys& window_keys, int len, int from, After& after, feature& f,
                         std::span<const ScanTarget> targets) {
  const int tandem = gp.gp_tandem;
  const std::size_t nb = qi.shapes.size();
  std::vector<PatternScan> patterns(nb);
  for (std::size_t k = 0; k < nb; ++k) {
    const SeedIndex& index = qi.index[k];
    patterns[k] = {&qi.shapes[k], index.first.data(), index.listcompress.data(),
                   index.owner.empty() ? nullptr : index.owner.data(), qi.shapes[k].span()};
  }
  // Per ring entry and pattern: the key, then its range in listcompress.
  std::vector<int> keys(kRing * nb, kNoKey);
  std::vector<HitRange> ranges(kRing * nb);
  // The hits of a batch per chunk, added to the chunks' features when the
  // scan ends: a few KB that stay in L1, where the features of the hundreds
  // of chunks of a batch would take a line each.
  std::vector<int> batch_hits(targets.size() > 1 ? targets.size() : 0, 0);
  typename HitDetector<kMode>::Runs runs(det, targets);

  for (int t = from; t < len + kAheadKey; ++t) {
    // The keys of position t and the ranges of position p_range, pattern by
    // pattern in one loop.
    const bool key_stage = t < len;
    if (key_stage) window_keys.move_to(t);
    const int p_range = t - (kAheadKey - kAheadRange);
    const bool range_stage = p_range >= from && p_range < len;
    if (key_stage || range_stage) {
      int* const key = &keys[static_cast<std::size_t>(t & (kRing - 1)) * nb];
      const std::size_t e = static_cast<std::size_t>(p_range & (kRing - 1)) * nb;
      for (std::size_t k = 0; k < nb; ++k) {
        const PatternScan& pat = patterns[k];
        if (key_stage) {
          key[k] = window_keys.key(pat, t, k);
          if (key[k] >= 0) __builtin_prefetch(&pat.first[key[k]]);
        }
        if (range_stage) {
          const int kr = keys[e + k];
          HitRange r;
          if (kr >= 0) {
            r = {pat.first[kr], pat.first[kr + 1]};
            if (r.begin < r.end) {
              __builtin_prefetch(&pat.listcompress[r.begin]);
              // In a batch the hit's chunk is read beside its position.
              if (pat.owner != nullptr) __builtin_prefetch(&pat.owner[r.begin]);
            }
          }
          ranges[e + k] = r;
        }
      }
    }
    const int scan_pos = t - kAheadKey;
    if (scan_pos < from) continue;

    runs.set_scan_pos(scan_pos);
    const HitRange* const at = &ranges[static_cast<std::size_t>(scan_pos & (kRing - 1)) * nb];
    for (std::size_t k = 0; k < nb; ++k) {
      const int b = at[k].begin;
      const int n = at[k].end;
      if (b == n) continue;
      const PatternScan& pat = patterns[k];
      const int span = pat.span;
      const int off = scan_pos + span;
      const int r_stop = hit_r_stop<kMode>(len, off, tandem);
      const int* const lc = pat.listcompress;
      if (pat.owner == nullptr) {
        // One chunk: its hits are counted once per range.
        const ScanTarget& target = targets.empty() ? det.single() : targets[0];
        (targets.empty() ? f : *target.f).nb_single_hit +=
            runs.hits(target, lc, b, n, off, span, r_stop);
      } else {
        // A batch: each hit goes to the chunk that owns its position.
        runs.batch_hits(lc, pat.owner, b, n, off, span, r_stop, batch_hits.data());
      }
    }
    if (!after(scan_pos)) break;
  }
  for (std::size_t c = 0; c < batch_hits.size(); ++c) targets[c].f->nb_single_hit += batch_hits[c];
}

}  // namespace zelk
