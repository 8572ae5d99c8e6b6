// What becomes of one seed hit: the per-diagonal rings, the window test over
// neighbouring diagonals, joining the hit to a tuple of a chain, lone hits
// and the single-hit extension (-c 1). The three scanners share this code and
// differ only in the clamping of neighbour diagonals and in the guard before
// the single-hit extension, hence the mode parameter.
//
// Positions: a hit (off, R) has its window ending at off on the current other
// chunk and at R on the query chunk. Its diagonal is d = diag_offset + off - R.
// The rings have diag_mask + 1 slots and are indexed by d AND diag_mask:
//   pos[slot]: end on the other chunk of the last hit recorded there, -1 none;
//   ptr[slot]: the last tuple on that diagonal, null after a lone hit.
// Both live in one 32-bit word per slot:
//   bits 0-30: pos + 1 (0: none),  bit 31: ptr[slot] holds a tuple,
// so that a lone hit, by far the most common case, reads and writes one
// word (its pos and the null state of its ptr). The pointers themselves are
// only touched where a tuple is stored or followed, and ptr[slot] is never
// read while the bit is clear. The Ring stores them (seeds/diagonal_rings.hpp:
// CachedRing keeps the live slots in a small table, PlainRing is the plain
// reference); a word that has died may read as empty.
// In front of the window test stands a coarse filter: per block of ring
// slots, the largest end + 1 stored in it since the last reset. A hit whose
// neighbour slots lie in blocks whose largest end fails the loosest window
// bound is lone without reading the rings; nearly every hit is.
// Invariant kept here: when ptr[slot] is not null, its tuple ends at
// pos[slot]. A list that chain assembly has taken away ended more than
// gp_hit_window letters back, so its slots can no longer pass the window
// test and their pointers are never followed again.
//
// Several query chunks of a batch share the rings: each is a ScanTarget
// whose diagonals are moved by its ring offset, as if the chunks stood one
// after another in one long query with rho + delta + 1 letters between them
// (LayOutTargets). A chunk examines only its own valid diagonals, and at any
// scan position these lie apart from every other chunk's; a slot that an
// earlier chunk of the layout wrote long ago and that has come into this
// chunk's range holds a hit more than rho letters away on that long query,
// so it never passes the window test. Each chunk thus sees exactly what it
// would see in rings of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/fatal.hpp"
#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/tuple.hpp"
#include "seeds/diagonal_rings.hpp"

namespace zelk {

enum class ScanMode { kAssemble, kReverse, kSelf };

// The smallest 2^j - 1 strictly above rho + delta + query_size + 16388.
inline std::int64_t compute_diag_mask(int rho, int delta, int query_size) {
  const std::int64_t need = std::int64_t{rho} + delta + query_size + 16388;
  std::int64_t mask = 0;
  while (mask <= need) mask = mask * 2 + 1;
  return mask;
}

inline constexpr int kDiagUsedSize = 65535;

// One query chunk of the rings: where its hits go and how its diagonals are
// placed in the rings.
struct ScanTarget {
  feature* f = nullptr;         // tuple lists, counters and threshold of the chunk
  TupleStore* store = nullptr;  // where its tuples come from
  const std::uint8_t* query = nullptr;
  int query_size = 0;
  int diag_offset = 0;            // f->diag_offset
  std::uint32_t ring_offset = 0;  // added to the chunk's diagonals in the rings
};

// Places the targets one after another (ring offsets) and returns the
// length the rings must cover: the chunks' lengths plus rho + delta + 1
// between two chunks. One target gets offset 0 and its own length.
inline std::int64_t LayOutTargets(int rho, int delta, std::vector<ScanTarget>& targets) {
  const std::int64_t gap = std::int64_t{rho} + std::max(delta, 0) + 1;
  std::int64_t length = 0;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    length += targets[i].query_size + (i > 0 ? gap : 0);
  }
  // The last chunk ends the layout: diagonal d of the chunk that starts at v
  // is the long query's diagonal d + length - v - query_size.
  std::int64_t start = 0;
  for (ScanTarget& t : targets) {
    t.ring_offset = static_cast<std::uint32_t>(length - start - t.query_size);
    start += t.query_size + gap;
  }
  return length;
}

template <ScanMode kMode, class Ring = CachedRing>
class HitDetector {
 public:
  // Allocates the rings for chunks laid out over `ring_letters` (a single
  // chunk: its length) and, for Assemble, the list of the diagonals used in
  // the current chunk of the other sequence. `f` is the chunk of the hits
  // given without a target (a single chunk, whose diag_offset must be set
  // already). `cache_slots`: the size of CachedRing's table (0: its default;
  // the tests make it small), which changes no result. `recent_filter`:
  // false leaves the window test without its coarse filter (the tests'
  // reference), which changes no result either.
  HitDetector(const Parameters& gp, const std::vector<int>& delta_shift, std::int64_t ring_letters,
              feature& f, std::size_t cache_slots = 0, bool recent_filter = true)
      : shift_(delta_shift.data()),
        nb_shifts_(static_cast<int>(delta_shift.size())),
        rho_(gp.gp_rho),
        span_min_(gp.gp_seeds_span_min),
        hit_criterion_(gp.gp_hitcriterion),
        xdrop_(gp.gp_xdrop),
        matrix_(&gp.gp_substitution_matrix) {
    single_.f = &f;
    single_.store = &f.store;
    single_.query_size = static_cast<int>(std::min<std::int64_t>(ring_letters, INT32_MAX));
    single_.diag_offset = f.diag_offset;
    for (int v : delta_shift) max_shift_ = std::max(max_shift_, v < 0 ? -v : v);
    // The neighbour pre-test covers the diagonals d - max_shift_ .. d +
    // max_shift_ at once; it stands for the window test only when these are
    // exactly the shifts examined (as initialise_deltashift makes them).
    std::vector<int> sorted(delta_shift);
    std::sort(sorted.begin(), sorted.end());
    block_test_ = !sorted.empty();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      block_test_ = block_test_ && sorted[i] == static_cast<int>(i) - max_shift_;
    }
    // Lanes in groups of eight (the AVX2 form), as bits of one word.
    block_lanes_ = (2 * max_shift_ + 1 + 7) / 8 * 8;
    block_test_ = block_test_ && block_lanes_ <= 32;
    for (int k = 0; k < block_lanes_; ++k) {
      const int shift = k - max_shift_;
      const bool real = shift <= max_shift_;
      // A padding lane rises by 1, so that its threshold (see any_neighbour)
      // is at least 0 before the padding bits make it the largest int.
      lane_rise_.push_back(real ? std::max(shift, 0) : 1);
      lane_valid_.push_back(real ? -1 : 0);
      lane_pad_.push_back(real ? 0 : static_cast<int>(kPosBits));
    }
    // Batches stay far below 2^31 letters (driver/batch_plan.hpp).
    const std::int64_t mask = compute_diag_mask(
        gp.gp_rho, gp.gp_delta,
        static_cast<int>(std::min<std::int64_t>(ring_letters, INT32_MAX / 2)));
    mask_ = static_cast<std::uint32_t>(mask);
    const std::size_t slots = static_cast<std::size_t>(mask) + 1;
    // The pre-test reads block_lanes_ slots from its first one, without wrapping.
    block_test_ = block_test_ && slots >= static_cast<std::size_t>(block_lanes_);
    block_last_start_ = static_cast<std::uint32_t>(slots - static_cast<std::size_t>(block_lanes_));
    // Blocks of at least 2 max_shift_ + 1 slots, so that the slots d -
    // max_shift_ .. d + max_shift_ lie in the blocks of the two ends (with
    // the ring's wrap too), and at most the whole ring.
    block_shift_ = kMinBlockShift;
    while ((std::int64_t{1} << block_shift_) < 2 * std::int64_t{max_shift_} + 1) ++block_shift_;
    while ((std::size_t{1} << block_shift_) > slots) --block_shift_;
    allocate_or_fail("last_tuple_pos_with_diag", "errmessage()", [&] {
      ring_.allocate(slots, cache_slots);  // every slot empty
      // Without the filter, one block whose bound nothing passes.
      if (recent_filter) {
        recent_.assign(slots >> block_shift_, 0u);
      } else {
        recent_.assign(1, kPosBits);
        block_shift_ = 31;
      }
      return 0;
    });
    recent_filter_ = recent_filter;
    avx2_ = avx2_available();
    // Sixteen lanes a step: only for a multiple of 16 lanes (delta 4 to 7).
    avx512_ = block_lanes_ % 16 == 0 && avx512_available();
    // The lone path of Runs: its hits store off + 1, above the filter's
    // bound max(off - rho, 0); -c 1 may extend a lone hit instead.
    lone_runs_ = hit_criterion_ != 1 && rho_ >= 0;
    if (kMode == ScanMode::kAssemble) {
      allocate_or_fail("last_chunk_diag_used", "\"Assemble\"()", [&] {
        used_.assign(kDiagUsedSize, 0);
        return 0;
      });
    }
  }

  // The other chunk being scanned (read by the single-hit extension only).
  // Diagonals run up to diag_offset + other_size (+ delta while neighbours
  // are examined) and must stay ints: longer pairs of chunks are refused.
  // `longest_query` is the largest diag_offset of the targets.
  void set_other(const std::uint8_t* other, int other_size, int longest_query) {
    // (Ends up to other_size are stored as end + 1 in 31 bits, which the
    // same bound keeps.)
    if (std::int64_t{longest_query} + other_size + max_shift_ > INT32_MAX ||
        other_size >= INT32_MAX) {
      fatal_error(
          "* Error : the query chunk and a chunk of the second sequence are too long to be "
          "compared together (their lengths add up to more than 2147483647)\n");
    }
    other_ = other;
    other_size_ = other_size;
  }
  // The same for the single chunk, with its letters.
  void set_chunk(const std::uint8_t* query, const std::uint8_t* other, int other_size) {
    single_.query = query;
    set_other(other, other_size, single_.diag_offset);
  }
  void set_scan_pos(int scan_pos) {
    scan_pos_ = scan_pos;
    // No later test passes on an end before scan_pos - rho (see lone(): the
    // recency test is the loosest).
    ring_.set_dead_below(scan_pos - rho_);
  }

  // One seed hit of a pattern of span `span` on target t. Returns nothing:
  // the effects are the rings, the target's tuple lists and its counters
  // (except nb_single_hit, which the scan loop counts).
  [[gnu::always_inline]] void hit(const ScanTarget& t, int off, int R, int span) {
    const int d = t.diag_offset + off - R;
    if (unclamped(t, d, off)) {
      // A neighbour passes only with an end + 1 above max(off - rho, 0).
      const std::uint32_t newest =
          std::max(recent_[slot(d - max_shift_, t.ring_offset) >> block_shift_],
                   recent_[slot(d + max_shift_, t.ring_offset) >> block_shift_]);
      if (static_cast<int>(newest) <= std::max(off - rho_, 0)) {
        lone(t, d, off, R);
        return;
      }
    }
    near_recent(t, d, off, R, span);
  }
  // A hit of the single chunk.
  void hit(int off, int R, int span) { hit(single_, off, R, span); }

  class Runs;
  // The hits lc[b, n) of one pattern of span `span` at the current scan
  // position on target t, their windows ending at off, up to the first
  // R >= r_stop (Assemble has none). Returns how many there were. The same
  // as hit() for each in turn.
  int hits(const ScanTarget& t, const int* lc, int b, int n, int off, int span, int r_stop) {
    return Runs(*this).hits(t, lc, b, n, off, span, r_stop);
  }
  // The same for the hits of a batch: lc[i] falls in targets[owner[i]] and
  // is counted in counts[owner[i]].
  void batch_hits(std::span<const ScanTarget> targets, const int* lc, const std::uint16_t* owner,
                  int b, int n, int off, int span, int r_stop, int* counts) {
    Runs(*this, targets).batch_hits(lc, owner, b, n, off, span, r_stop, counts);
  }

  // hits() and batch_hits() for a whole scan, with what their lone path
  // reads held in locals of the scan loop: the stores through the rings and
  // the filter cannot change them, so they are not read again at every hit
  // or run. Every other hit goes to near_recent, which reads the detector's
  // fields. Made after the detector's resets, before the scan's first
  // position, with the targets of batch_hits; its set_scan_pos stands for
  // the detector's.
  class Runs {
   public:
    explicit Runs(HitDetector& det, std::span<const ScanTarget> targets = {})
        : det_(det),
          targets_(targets.data()),
          writer_(det.ring_),
          recent_(det.recent_.data()),
          used_(det.used_.data()),
          mask_(det.mask_),
          block_shift_(det.block_shift_),
          max_shift_(det.max_shift_),
          rho_(det.rho_),
          scan_pos_(det.scan_pos_) {
      for (const ScanTarget& t : targets) {
        places_.push_back({static_cast<std::uint32_t>(t.diag_offset) + t.ring_offset,
                           det.unclamped_r_hi(t, 0)});
      }
    }

    void set_scan_pos(int scan_pos) {
      det_.set_scan_pos(scan_pos);
      writer_.set_dead_below(scan_pos - rho_);
      scan_pos_ = scan_pos;
    }

    [[gnu::always_inline]] int hits(const ScanTarget& t, const int* lc, int b, int n, int off,
                                    int span, int r_stop) {
      int i = b;
      if (!det_.lone_runs_) {
        for (; i < n && (kMode == ScanMode::kAssemble || lc[i] < r_stop); ++i) {
          det_.hit(t, off, lc[i], span);
        }
        return i - b;
      }
      const Lone lone = lone_at(off);
      int nb_used = det_.nb_used_;
      const std::uint32_t base = static_cast<std::uint32_t>(t.diag_offset + off) + t.ring_offset;
      // R in [r_lo, r_hi] as one unsigned compare; none when r_hi < r_lo.
      const int r_lo = off - scan_pos_ + max_shift_;
      const int r_hi = det_.unclamped_r_hi(t, off);
      const std::uint32_t width = r_hi >= r_lo ? static_cast<std::uint32_t>(r_hi - r_lo) : 0u;
      const std::uint32_t r_first = static_cast<std::uint32_t>(r_hi >= r_lo ? r_lo : INT_MAX);
      for (; i < n; ++i) {
        const int R = lc[i];
        if (kMode != ScanMode::kAssemble && R >= r_stop) break;
        if (!stored_lone(base - static_cast<std::uint32_t>(R),
                         static_cast<std::uint32_t>(R) - r_first <= width, lone, nb_used)) {
          near(t, off, R, span, nb_used);
        }
      }
      det_.nb_used_ = nb_used;
      return i - b;
    }

    // The hits of a batch: lc[i] falls in the target owner[i].
    [[gnu::always_inline]] void batch_hits(const int* lc, const std::uint16_t* owner, int b,
                                           int n, int off, int span, int r_stop, int* counts) {
      if (!det_.lone_runs_) {
        for (int i = b; i < n && (kMode == ScanMode::kAssemble || lc[i] < r_stop); ++i) {
          det_.hit(targets_[owner[i]], off, lc[i], span);
          ++counts[owner[i]];
        }
        return;
      }
      const Lone lone = lone_at(off);
      int nb_used = det_.nb_used_;
      const int r_lo = off - scan_pos_ + max_shift_;
      const int r_add = kMode == ScanMode::kSelf ? off : 0;  // see unclamped_r_hi
      for (int i = b; i < n; ++i) {
        const int R = lc[i];
        if (kMode != ScanMode::kAssemble && R >= r_stop) break;
        const int c = owner[i];
        const Place& p = places_[static_cast<std::size_t>(c)];
        ++counts[c];
        const std::uint32_t dr = p.base + static_cast<std::uint32_t>(off - R);
        if (!stored_lone(dr, R >= r_lo && R <= p.r_hi + r_add, lone, nb_used)) {
          near(targets_[c], off, R, span, nb_used);
        }
      }
      det_.nb_used_ = nb_used;
    }

   private:
    // What a lone hit of a window ending at off compares and stores.
    struct Lone {
      std::uint32_t bound;  // max(off - rho, 0): a neighbour passes only above it
      std::uint32_t word;   // off + 1
    };
    Lone lone_at(int off) const {
      return {static_cast<std::uint32_t>(std::max(off - rho_, 0)),
              static_cast<std::uint32_t>(off) + 1u};
    }

    // A hit on ring diagonal dr (its diagonal plus the ring offset): stores
    // it and returns true when it is lone by the filter (nb_used stands for
    // the detector's), else returns false for near().
    [[gnu::always_inline]] bool stored_lone(std::uint32_t dr, bool unclamped, Lone lone,
                                            int& nb_used) {
      if (!unclamped) return false;
      const std::uint32_t ms = static_cast<std::uint32_t>(max_shift_);
      const std::uint32_t a = recent_[((dr - ms) & mask_) >> block_shift_];
      const std::uint32_t c = recent_[((dr + ms) & mask_) >> block_shift_];
      if (std::max(a, c) > lone.bound) return false;
      // Lone. Its slot's block is one of the two read, so its largest end + 1
      // is at most lone.bound, below lone.word: that becomes it.
      const std::uint32_t sd = dr & mask_;
      recent_[sd >> block_shift_] = lone.word;
      writer_.store(sd, lone.word, nullptr);
      if (kMode == ScanMode::kAssemble && nb_used < kDiagUsedSize) used_[nb_used++] = sd;
      return true;
    }
    // The hit R of target t that the filter let through, as hit() would
    // process it.
    void near(const ScanTarget& t, int off, int R, int span, int& nb_used) {
      det_.nb_used_ = nb_used;
      det_.near_recent(t, t.diag_offset + off - R, off, R, span);
      nb_used = det_.nb_used_;
    }

    // Per target of a batch, what its hits read: diag_offset + ring_offset,
    // and unclamped_r_hi at off = 0.
    struct Place {
      std::uint32_t base;
      int r_hi;
    };

    HitDetector& det_;
    const ScanTarget* targets_;
    std::vector<Place> places_;
    typename Ring::Writer writer_;
    std::uint32_t* recent_;
    std::uint32_t* used_;
    std::uint32_t mask_;
    int block_shift_;
    int max_shift_;
    int rho_;
    int scan_pos_;
  };

  const ScanTarget& single() const { return single_; }

  // Whether the processor runs the AVX2 form of the neighbour pre-test,
  // which the detector then uses; the tests choose each form in turn.
  static bool avx2_available() { return processor_forms().avx2; }
  void use_avx2(bool on) {
    avx2_ = on && avx2_available();
    avx512_ = false;
  }
  // The same for the AVX-512 form (sixteen lanes a step), which the
  // detector prefers where the processor runs it and the lanes come in
  // sixteens; otherwise the AVX2 form stands in. Valgrind hides AVX-512.
  static bool avx512_available() { return processor_forms().avx512; }
  void use_avx512(bool on) {
    avx2_ = avx2_available();
    avx512_ = on && block_lanes_ % 16 == 0 && avx512_available();
  }
  // Whether neighbour_lanes runs its AVX-512 form.
  bool uses_avx512() const { return avx512_; }

  // The targets that got their first tuple list since the caller last
  // emptied this list (a target's lists are empty again once chain assembly
  // has taken them all).
  std::vector<const ScanTarget*>& newly_active() { return newly_active_; }

  // Forgets every diagonal: the rings as new.
  void reset_all() {
    ring_.reset_all();
    if (recent_filter_) std::fill(recent_.begin(), recent_.end(), 0u);
    nb_used_ = 0;
  }

  // Assemble, before the next chunk: forget every diagonal of the last one.
  void reset_used() {
    if (nb_used_ >= kDiagUsedSize) {
      reset_all();
    } else {
      ring_.reset_slots(used_.data(), nb_used_);
      if (recent_filter_) {
        for (int i = 0; i < nb_used_; ++i) {
          recent_[used_[static_cast<std::size_t>(i)] >> block_shift_] = 0;
        }
      }
    }
    nb_used_ = 0;
  }

  std::uint32_t diag_mask() const { return mask_; }
  // The slots of diagonal d of the single chunk.
  int pos_at(int d) const { return pos_of(slot(d, 0)); }
  tuple* ptr_at(int d) const { return tuple_at(slot(d, 0)); }
  int nb_used() const { return nb_used_; }
  const Ring& ring() const { return ring_; }

 private:
  // The forms of the pre-test that the processor runs, asked once.
  struct ProcessorForms {
    bool avx2 = false;
    bool avx512 = false;
  };
  static const ProcessorForms& processor_forms() {
    static const ProcessorForms forms = [] {
      ProcessorForms p;
#if defined(__SSE2__)
      p.avx2 = __builtin_cpu_supports("avx2");
      p.avx512 = __builtin_cpu_supports("avx512f");
#endif
      return p;
    }();
    return forms;
  }

  // Unsigned sums wrap modulo 2^32, a multiple of the ring size.
  std::uint32_t slot(int d, std::uint32_t ring) const {
    return (static_cast<std::uint32_t>(d) + ring) & mask_;
  }

  // Whether the neighbours d - max_shift_ .. d + max_shift_ need no
  // clamping: then, when none of their slots can pass, the hit is lone,
  // whatever the order of the examination.
  bool unclamped(const ScanTarget& t, int d, int off) const {
    const int lower = kMode == ScanMode::kSelf ? 0 : off;
    const int upper = t.diag_offset + scan_pos_;  // diag_offset is 0 for self
    return d - max_shift_ >= lower && d + max_shift_ <= upper;
  }
  // The same as bounds on R, with d = diag_offset + off - R: the upper
  // bound d + max_shift_ <= upper is R >= off - scan_pos_ + max_shift_, the
  // lower one is R <= unclamped_r_hi.
  int unclamped_r_hi(const ScanTarget& t, int off) const {
    return (kMode == ScanMode::kSelf ? t.diag_offset + off : t.diag_offset) - max_shift_;
  }

  // The hits that the filter lets through (a few per cent): the pre-test,
  // then the window test in order. Out of line, so that the filter's path
  // keeps its values in registers.
  [[gnu::noinline]] void near_recent(const ScanTarget& t, int d, int off, int R, int span) {
    const std::uint32_t ring = t.ring_offset;
    const int lower = kMode == ScanMode::kSelf ? 0 : off;
    const int upper = t.diag_offset + scan_pos_;
    const int q_limit = off - d - rho_;  // earliest query end of a neighbour, minus diag_offset
    const int o_limit = off - rho_;      // earliest other end of a neighbour
    if (unclamped(t, d, off)) {
      const std::uint32_t s0 = slot(d - max_shift_, ring);
      if (block_test_ && s0 <= block_last_start_ && ring_.block_readable(s0, block_lanes_)) {
        const std::uint32_t lanes = neighbour_lanes(s0, o_limit);
        if (lanes == 0) {
          lone(t, d, off, R);
          return;
        }
        if (o_limit >= 0) {
          // Each lane's answer is exact but for the words put aside: only
          // the lanes that may pass are read, in the order of the shifts.
          std::uint32_t left = lanes;
          for (int i = 0; left != 0 && i < nb_shifts_; ++i) {
            const int lane = shift_[i] + max_shift_;
            if ((left >> lane & 1u) == 0) continue;
            left &= ~(1u << lane);
            const int g = d + shift_[i];
            const int z = pos_of(slot(g, ring));
            if (z >= 0 && z >= o_limit && z - g >= q_limit) {
              join(t, g, z, d, off, span);
              return;
            }
          }
          lone(t, d, off, R);
          return;
        }
      }
    }
    int g = d;
    int z = pos_of(slot(d, ring));
    bool found = z >= 0 && z >= o_limit && z - g >= q_limit;
    for (int i = 1; !found && i < nb_shifts_; ++i) {
      g = d + shift_[i];
      if (g > upper) g = upper;
      if (g < lower) g = lower;
      z = pos_of(slot(g, ring));
      found = z >= 0 && z >= o_limit && z - g >= q_limit;
    }
    if (found) {
      join(t, g, z, d, off, span);
    } else {
      lone(t, d, off, R);
    }
  }

  // Bit k set where slot s0 + k (k < 2 max_shift_ + 1) may pass the window
  // test as the neighbour at shift k - max_shift_: with g - d = shift, the
  // test z >= 0, z >= off - rho and z - g >= off - d - rho is
  // z >= max(0, o_limit + max(shift, 0)), that is, with v = z + 1 the
  // stored value, v > max(0, o_limit + max(shift, 0)). A lane may be set
  // where its slot does not pass (a set of CachedRing that put a word
  // aside), never the reverse; before o_limit reaches 0, only the whole
  // answer holds (no bit set: no slot passes).
  std::uint32_t neighbour_lanes(std::uint32_t s0, int o_limit) const {
#if defined(__SSE2__)
    if (avx512_) return neighbour_lanes_avx512(s0, o_limit);
    if (avx2_) return neighbour_lanes_avx2(s0, o_limit);
    // Per lane the threshold max(o_limit, -1) + max(shift, 0): the exact
    // one once o_limit >= 0, lower before (an empty slot passes then); the
    // padding lanes' is the largest int, which nothing passes.
    const __m128i below = _mm_set1_epi32(std::max(o_limit, -1));
    std::uint32_t lanes = 0;
    for (int k = 0; k < block_lanes_; k += 4) {
      const __m128i rise = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lane_rise_[k]));
      const __m128i pad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lane_pad_[k]));
      const __m128i thr = _mm_or_si128(_mm_add_epi32(below, rise), pad);
      const __m128 pass = _mm_castsi128_ps(ring_.passes4(s0, k, thr));
      lanes |= static_cast<std::uint32_t>(_mm_movemask_ps(pass)) << k;
    }
    return lanes;
#else
    std::uint32_t lanes = 0;
    for (int k = 0; k < block_lanes_; ++k) {
      const int v = static_cast<int>(ring_.word(s0 + static_cast<std::uint32_t>(k)) & kPosBits);
      const bool pass = lane_valid_[k] != 0 && v > 0 && v > o_limit + lane_rise_[k];
      lanes |= static_cast<std::uint32_t>(pass) << k;
    }
    return lanes;
#endif
  }
#if defined(__SSE2__)
  // The same, eight lanes at a time.
  [[gnu::target("avx2")]] std::uint32_t neighbour_lanes_avx2(std::uint32_t s0,
                                                              int o_limit) const {
    const __m256i below = _mm256_set1_epi32(std::max(o_limit, -1));
    std::uint32_t lanes = 0;
    for (int k = 0; k < block_lanes_; k += 8) {
      const __m256i rise = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&lane_rise_[k]));
      const __m256i pad = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&lane_pad_[k]));
      const __m256i thr = _mm256_or_si256(_mm256_add_epi32(below, rise), pad);
      const __m256 pass = _mm256_castsi256_ps(ring_.passes8(s0, k, thr));
      lanes |= static_cast<std::uint32_t>(_mm256_movemask_ps(pass)) << k;
    }
    return lanes;
  }
  // The same, sixteen lanes at a time (block_lanes_ a multiple of 16).
  [[gnu::target("avx512f")]] std::uint32_t neighbour_lanes_avx512(std::uint32_t s0,
                                                                  int o_limit) const {
    const __m512i below = _mm512_set1_epi32(std::max(o_limit, -1));
    std::uint32_t lanes = 0;
    for (int k = 0; k < block_lanes_; k += 16) {
      const __m512i rise = _mm512_loadu_si512(&lane_rise_[static_cast<std::size_t>(k)]);
      const __m512i pad = _mm512_loadu_si512(&lane_pad_[static_cast<std::size_t>(k)]);
      const __m512i thr = _mm512_or_si512(_mm512_add_epi32(below, rise), pad);
      lanes |= static_cast<std::uint32_t>(ring_.passes16(s0, k, thr)) << k;
    }
    return lanes;
  }
#endif

  static constexpr std::uint32_t kTupleBit = kRingTupleBit;
  static constexpr std::uint32_t kPosBits = kRingPosBits;

  int pos_of(std::uint32_t s) const { return static_cast<int>(ring_.word(s) & kPosBits) - 1; }
  // ptr[s], null while the slot's bit is clear.
  tuple* tuple_at(std::uint32_t s) const {
    return (ring_.word(s) & kTupleBit) != 0 ? ring_.ptr(s) : nullptr;
  }
  // The slot's last hit ends at z; t (null: none) is the last tuple there.
  [[gnu::always_inline]] void store(std::uint32_t s, int z, tuple* t) {
    std::uint32_t v = static_cast<std::uint32_t>(z) + 1u;
    std::uint32_t& newest = recent_[s >> block_shift_];
    newest = std::max(newest, v);
    if (t != nullptr) v |= kTupleBit;
    ring_.store(s, v, t);
  }

  void note_list(const ScanTarget& t) {
    if (t.f->tl_last == t.f->tl_first) newly_active_.push_back(&t);
  }

  // Notes that slot s was written in the current other chunk.
  void record(std::uint32_t s) {
    if (kMode == ScanMode::kAssemble && nb_used_ < kDiagUsedSize) {
      used_[static_cast<std::size_t>(nb_used_++)] = s;
    }
  }

  // The window test found diagonal g, whose last hit ended at z.
  void join(const ScanTarget& target, int g, int z, int d, int off, int span) {
    feature& f = *target.f;
    const std::uint32_t sg = slot(g, target.ring_offset);
    tuple* t = tuple_at(sg);
    if (t == nullptr) {
      // The earlier hit was alone; the smallest span stands for its pattern.
      ++f.nb_chains_built;
      note_list(target);
      t = AppendTupleList(*target.store, &f.tl_last, z, g, span_min_)->tuples;
      store(sg, z, t);
    }
    tuple* last = t;
    for (; t != nullptr; t = t->next) {
      last = t;
      if (t->diag == d && off - t->end <= span + 1) break;
    }
    const std::uint32_t sd = slot(d, target.ring_offset);
    if (t != nullptr) {
      if (off < t->end) return;  // already covered by t
      t->size += off - t->end;
      t->end = off;
      // Keeps the invariant when t is not the tuple the ring holds for d
      // (possible only when gp_rho is about as small as the spans).
      store(sd, off, t);
    } else {
      tuple* n = target.store->new_tuple(off, d, span);
      last->next = n;
      store(sd, off, n);
    }
    record(sd);
  }

  // Inlined in hit(): nearly every hit ends here.
  [[gnu::always_inline]] void lone(const ScanTarget& t, int d, int off, int R) {
    const std::uint32_t sd = slot(d, t.ring_offset);
    if (hit_criterion_ == 1) {
      const int z = pos_of(sd);
      // Assemble compares with the window's end, which the window test has
      // already excluded; the two others with its start.
      const int recent = kMode == ScanMode::kAssemble ? off - rho_ : scan_pos_ - rho_;
      if (!(z >= 0 && z >= recent) && extend(t, sd, d, off, R)) return;
    }
    store(sd, off, nullptr);
    record(sd);
  }

  // Ungapped X-drop extension of a lone hit, to the right from the window's
  // end and to the left from its last letter. The sums may fall to
  // -(xdrop + best) before the extension stops.
  bool extend(const ScanTarget& t, std::uint32_t sd, int d, int off, int R) {
    feature& f = *t.f;
    const std::uint8_t* const query = t.query;
    const auto& m = *matrix_;
    const std::int64_t x = xdrop_;
    std::int64_t sum = 0;
    std::int64_t best_right = 0;
    int k_end = off;
    const int n_right = std::min(other_size_ - off, t.query_size - R);
    for (int i = 0; i < n_right; ++i) {
      sum += m[query[R + i]][other_[off + i]];
      if (sum > best_right) {
        best_right = sum;
        k_end = off + i + 1;
      } else if (sum < -(x + best_right)) {
        break;
      }
    }
    sum = 0;
    std::int64_t best_left = 0;
    int v = off;
    const int n_left = std::min(R, off);
    for (int i = 1; i <= n_left; ++i) {
      sum += m[query[R - i]][other_[off - i]];
      if (sum > best_left) {
        best_left = sum;
        v = off - i;
      } else if (sum < -(x + best_left)) {
        break;
      }
    }
    ++f.nb_single_hit_tests;
    if (best_right + best_left <= f.min_score) return false;
    ++f.nb_single_hit_exts;
    ++f.nb_chains_built;
    note_list(t);
    store(sd, k_end, AppendTupleList(*t.store, &f.tl_last, k_end, d, k_end - v)->tuples);
    record(sd);
    return true;
  }

  ScanTarget single_;
  std::vector<const ScanTarget*> newly_active_;
  const int* shift_;
  int nb_shifts_;
  int max_shift_ = 0;        // largest |shift|: the window test reads d +- max_shift_
  bool block_test_ = false;  // any_neighbour may stand for the window test
  int block_lanes_ = 0;      // 2 max_shift_ + 1 rounded up to a multiple of 8
  bool avx2_ = false;        // neighbour_lanes in its AVX2 form
  bool avx512_ = false;      // neighbour_lanes in its AVX-512 form (before AVX2)
  std::uint32_t block_last_start_ = 0;
  // The coarse filter: per block of 2^block_shift_ slots, the largest end +
  // 1 stored there since its last reset, or more (never less).
  static constexpr int kMinBlockShift = 5;
  std::vector<std::uint32_t> recent_;
  int block_shift_ = kMinBlockShift;
  bool recent_filter_ = true;
  bool lone_runs_ = false;  // Runs take their lone path
  std::vector<int> lane_rise_;   // per lane: max(shift, 0)
  std::vector<int> lane_valid_;  // per lane: -1 for a real shift, 0 for padding
  std::vector<int> lane_pad_;    // per lane: 0 for a real shift, kPosBits for padding
  int rho_;
  int span_min_;
  int hit_criterion_;
  int xdrop_;
  const std::array<std::array<int, 32>, 32>* matrix_;
  std::uint32_t mask_ = 0;
  // last_tuple_pos_with_diag and last_tuple_ptr_with_diag
  Ring ring_;
  std::vector<std::uint32_t> used_;  // last_chunk_diag_used, as slots
  int nb_used_ = 0;
  int scan_pos_ = 0;
  const std::uint8_t* other_ = nullptr;
  int other_size_ = 0;
};

}  // namespace zelk
