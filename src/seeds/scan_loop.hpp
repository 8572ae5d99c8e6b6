// The scan loop shared by the serial scan of a chunk and by the ranges of a
// split scan (seeds/split_scan.hpp): the window start moves over the other
// chunk one position at a time; at every position and for every pattern the
// window's key gives the query positions of the same key, and every pair is
// a seed hit for the HitDetector.
//
// The hits of position p are processed in order (patterns in order, query
// positions increasing), but the index entries they need are fetched ahead,
// since nearly every lookup misses the caches. The positions go in blocks of
// kBlock, in three stages: while the hits of block i are processed, the
// ranges of block i + 1 have been read (and their `listcompress` entries
// prefetched), and the keys of block i + 2 taken (computed, or read when the
// keys of the scanned chunk are held) and their `first` entries prefetched.
// A stage runs over a whole block pattern by pattern, so that its loop holds
// one pattern's pointers and tests no stage condition. These stages only
// read the index, which does not change during the scan. The ring lines of
// the hits are not prefetched: the filter's blocks and the table's sets stay
// in L2, and a cursor that prefetched them some hits ahead made the hit
// detection of the bacterial pair and of a batch of 800 genes 1.3-1.4 times
// slower once it ran (its instructions cost more than the misses it hid; GCC
// had been removing it whole, as a loop with no effect but prefetches).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <type_traits>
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

inline constexpr int kBlock = 8;  // positions a stage takes at once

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
// (seeds/window_key_cache.hpp), the same keys either way. fill(a, count)
// gives the keys of windows a .. a + count - 1, each window's patterns in
// order; it is called for consecutive stretches from `from` on, and what it
// gives stays valid until the call after next.
class ReaderKeys {
 public:
  ReaderKeys(const Parameters& gp, const std::uint8_t* other, int len, int from,
             std::span<const PatternScan> patterns)
      : reader_(other, len, gp.code_masked, from),
        from_(from),
        patterns_(patterns),
        buf_(2 * kBlock * patterns.size()) {}
  const int* fill(int a, int count) {
    int* const out = buf_.data() + (half_ ^= 1) * kBlock * patterns_.size();
    int* o = out;
    for (int t = a; t < a + count; ++t) {
      if (t > from_) reader_.advance();
      for (const PatternScan& pat : patterns_) *o++ = reader_.key_in_sequence(*pat.shape);
    }
    return out;
  }

 private:
  WindowReader reader_;
  int from_;
  std::span<const PatternScan> patterns_;
  std::vector<int> buf_;  // two stretches of keys
  std::size_t half_ = 0;
};

class CachedKeys {
 public:
  CachedKeys(const int* keys, std::size_t nb) : keys_(keys), nb_(nb) {}
  const int* fill(int a, int) const { return keys_ + static_cast<std::size_t>(a) * nb_; }

 private:
  const int* keys_;
  std::size_t nb_;
};

template <ScanMode kMode, std::size_t kNb, bool kBatch, class Keys, class After>
void scan_positions_with(const Parameters& gp, HitDetector<kMode>& det,
                         std::span<const PatternScan> patterns, Keys& window_keys, int len,
                         int from, After& after, feature& f, std::span<const ScanTarget> targets);

// The scan with kNb patterns known when compiled (the default two), else
// any number (kNb = 0); kBatch for the hits of a batch (an index with the
// chunk of each position: Assemble only).
template <ScanMode kMode, class Keys, class After>
void scan_positions_any(const Parameters& gp, HitDetector<kMode>& det,
                        std::span<const PatternScan> patterns, Keys& window_keys, int len,
                        int from, After& after, feature& f, std::span<const ScanTarget> targets) {
  auto with = [&](auto nb, auto batch) {
    scan_positions_with<kMode, decltype(nb)::value, decltype(batch)::value>(
        gp, det, patterns, window_keys, len, from, after, f, targets);
  };
  using Two = std::integral_constant<std::size_t, 2>;
  using Any = std::integral_constant<std::size_t, 0>;
  if (kMode == ScanMode::kAssemble && patterns[0].owner != nullptr) {
    if (patterns.size() == 2) {
      with(Two{}, std::true_type{});
    } else {
      with(Any{}, std::true_type{});
    }
  } else if (patterns.size() == 2) {
    with(Two{}, std::false_type{});
  } else {
    with(Any{}, std::false_type{});
  }
}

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
  const std::size_t nb = qi.shapes.size();
  std::vector<PatternScan> patterns(nb);
  for (std::size_t k = 0; k < nb; ++k) {
    const SeedIndex& index = qi.index[k];
    patterns[k] = {&qi.shapes[k], index.first.data(), index.listcompress.data(),
                   index.owner.empty() ? nullptr : index.owner.data(), qi.shapes[k].span()};
  }
  if (cached_keys != nullptr) {
    CachedKeys keys(cached_keys, nb);
    scan_positions_any(gp, det, patterns, keys, len, from, after, f, targets);
  } else {
    ReaderKeys keys(gp, other, len, from, patterns);
    scan_positions_any(gp, det, patterns, keys, len, from, after, f, targets);
  }
}

template <ScanMode kMode, std::size_t kNb, bool kBatch, class Keys, class After>
void scan_positions_with(const Parameters& gp, HitDetector<kMode>& det,
                         std::span<const PatternScan> patterns, Keys& window_keys, int len,
                         int from, After& after, feature& f, std::span<const ScanTarget> targets) {
  const int tandem = gp.gp_tandem;
  const std::size_t nb = kNb != 0 ? kNb : patterns.size();
  const bool batch = kMode == ScanMode::kAssemble && kBatch;
  // The keys of the blocks in flight (kept by window_keys), and the ranges
  // in listcompress of two blocks, each position's patterns in order.
  const int nb_blocks = (len - from + kBlock - 1) / kBlock;
  const int* block_keys[2] = {nullptr, nullptr};
  std::vector<HitRange> ranges(2 * kBlock * nb);
  auto block_size = [&](int i) { return std::min(kBlock, len - from - i * kBlock); };
  // Stage 1: the keys of block i, their `first` entries prefetched.
  auto take_keys = [&](int i) {
    if (i >= nb_blocks) return;
    const int count = block_size(i);
    const int* const kb = window_keys.fill(from + i * kBlock, count);
    block_keys[i & 1] = kb;
    for (std::size_t k = 0; k < nb; ++k) {
      const int* const first = patterns[k].first;
      for (int j = 0; j < count; ++j) {
        const int key = kb[static_cast<std::size_t>(j) * nb + k];
        if (key >= 0) __builtin_prefetch(&first[key]);
      }
    }
  };
  // Stage 2: the ranges of block i, their entries prefetched (in a batch
  // the hit's chunk is read beside its position).
  auto take_ranges = [&](int i) {
    if (i >= nb_blocks) return;
    const int count = block_size(i);
    const int* const kb = block_keys[i & 1];
    HitRange* const out = &ranges[static_cast<std::size_t>(i & 1) * kBlock * nb];
    for (std::size_t k = 0; k < nb; ++k) {
      const PatternScan& pat = patterns[k];
      const int* const first = pat.first;
      for (int j = 0; j < count; ++j) {
        const std::size_t e = static_cast<std::size_t>(j) * nb + k;
        const int key = kb[e];
        HitRange r;
        if (key >= 0) {
          r = {first[key], first[key + 1]};
          if (r.begin < r.end) {
            __builtin_prefetch(&pat.listcompress[r.begin]);
            if (batch) __builtin_prefetch(&pat.owner[r.begin]);
          }
        }
        out[e] = r;
      }
    }
  };
  // The hits of a batch per chunk, added to the chunks' features when the
  // scan ends: a few KB that stay in L1, where the features of the hundreds
  // of chunks of a batch would take a line each.
  std::vector<int> batch_hits(targets.size() > 1 ? targets.size() : 0, 0);
  typename HitDetector<kMode>::Runs runs(det, targets);
  const ScanTarget& single = targets.empty() ? det.single() : targets[0];
  feature& single_f = targets.empty() ? f : *single.f;
  // Stage 3: the hits of block i, position by position; false once after()
  // has ended the scan.
  auto take_hits = [&](int i) {
    const int count = block_size(i);
    const HitRange* at = &ranges[static_cast<std::size_t>(i & 1) * kBlock * nb];
    for (int j = 0; j < count; ++j, at += nb) {
      const int scan_pos = from + i * kBlock + j;
      runs.set_scan_pos(scan_pos);
      for (std::size_t k = 0; k < nb; ++k) {
        const int b = at[k].begin;
        const int n = at[k].end;
        if (b == n) continue;
        const PatternScan& pat = patterns[k];
        const int span = pat.span;
        const int off = scan_pos + span;
        const int r_stop = hit_r_stop<kMode>(len, off, tandem);
        if (!batch) {
          // One chunk: its hits are counted once per range.
          single_f.nb_single_hit += runs.hits(single, pat.listcompress, b, n, off, span, r_stop);
        } else {
          // A batch: each hit goes to the chunk that owns its position.
          runs.batch_hits(pat.listcompress, pat.owner, b, n, off, span, r_stop,
                          batch_hits.data());
        }
      }
      if (!after(scan_pos)) return false;
    }
    return true;
  };

  take_keys(0);
  take_keys(1);
  take_ranges(0);
  for (int i = 0; i < nb_blocks; ++i) {
    take_keys(i + 2);
    take_ranges(i + 1);
    if (!take_hits(i)) break;
  }
  for (std::size_t c = 0; c < batch_hits.size(); ++c) targets[c].f->nb_single_hit += batch_hits[c];
}

}  // namespace zelk
