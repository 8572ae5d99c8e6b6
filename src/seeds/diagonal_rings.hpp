// The per-diagonal rings of hit detection (seeds/hit_processing.hpp), as two
// interchangeable stores of the same contents.
//
// A ring slot holds one 32-bit word: bits 0-30 the end + 1 of the last hit
// recorded on its diagonal (0: none), bit 31 whether a tuple ends there, and
// beside it the tuple's pointer, read only while the bit is set.
//
// A slot whose end lies before the scan position minus rho is dead: every
// later test that reads it (the window test and the neighbour pre-test, the
// recency test of the single-hit extension, the split scan's digest) needs
// an end at or after that bound, so a dead word fails it as an empty slot
// does. The scan position only grows between two resets. That is what lets
// the cached store keep just the live slots near the processor.
//
// * PlainRing: one word and one pointer per slot, 2^(log2 query + 1..2)
//   slots. Every hit reads and writes a random line of it, which misses the
//   caches once the ring is larger than L2. Kept as the tested reference.
// * CachedRing: the same contents in a small table of `cache_slots`
//   entries in sets of two, the set chosen by slot mod (cache_slots / 2),
//   each entry with its slot as tag; a set's tags and words share 16 bytes.
//   Only a few thousand slots are alive at
//   any time (a few hits per scanned position times about rho positions), so
//   nearly all of them stay in the table, which fits in L2. When a set takes
//   a new slot, the entry whose word ends first leaves it, and is kept aside
//   (SpilledSlots, a small hash by slot) only when it may still be read:
//   while it is alive, or while an earlier slot of the same set went aside
//   alive (its copy there might be stale otherwise). Per set, `spill` is the
//   largest end put aside from it (+ 1): while that end is dead, every slot of the
//   set kept aside is dead too, and a tag miss reads as empty without a
//   look-up. Live evictions are rare (under 1 % of the hits on the related
//   random pairs with the default table) and die within rho positions, so
//   the hash holds a few hundred slots, and no table grows with the query.
//   Contents: a tag hit gives exactly the plain ring's word; a miss gives
//   the word kept aside, which is the plain ring's, or a dead word (or none)
//   where the plain ring holds a dead one. The table's size changes no
//   result.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/tuple.hpp"

namespace zelk {

inline constexpr std::uint32_t kRingTupleBit = 0x80000000u;
inline constexpr std::uint32_t kRingPosBits = 0x7fffffffu;

namespace ring_detail {

// The slots put aside by CachedRing: open addressing by slot with linear
// probing, at most half full. Slots whose word has died are dropped when the
// table would grow, and a dead word reads as an absent one.
class SpilledSlots {
 public:
  struct Entry {
    std::uint32_t slot;
    std::uint32_t word;
    tuple* ptr;  // while the word's tuple bit is set
  };
  static constexpr std::uint32_t kNone = 0xffffffffu;  // above every slot

  SpilledSlots() { rebuild(kMinCapacity, INT_MIN); }

  const Entry* find(std::uint32_t s) const {
    const Entry& e = entries_[probe(s)];
    return e.slot == s ? &e : nullptr;
  }
  // Sets slot s. Words ending before dead_below are dead.
  void put(std::uint32_t s, std::uint32_t word, tuple* ptr, int dead_below) {
    std::uint32_t i = probe(s);
    if (entries_[i].slot != s) {
      if (end(word) < dead_below) return;  // as good as absent
      if (2 * (count_ + 1) > entries_.size()) {
        // Drop the dead; grow if more than a quarter is still alive.
        std::size_t alive = 0;
        for (const Entry& e : entries_) alive += e.slot != kNone && end(e.word) >= dead_below;
        rebuild(4 * (alive + 1) > entries_.size() ? 2 * entries_.size() : entries_.size(),
                dead_below);
        i = probe(s);
      }
      ++count_;
    }
    entries_[i] = {s, word, ptr};
  }
  bool empty() const { return count_ == 0; }
  void clear() {
    if (count_ > 0) rebuild(kMinCapacity, INT_MAX);
  }

 private:
  static constexpr std::size_t kMinCapacity = 256;

  static int end(std::uint32_t word) { return static_cast<int>(word & 0x7fffffffu) - 1; }
  std::uint32_t home(std::uint32_t s) const { return (s * 2654435761u) >> shift_; }
  // The entry of slot s, or the empty one where it would go.
  std::uint32_t probe(std::uint32_t s) const {
    std::uint32_t i = home(s);
    while (entries_[i].slot != s && entries_[i].slot != kNone) i = (i + 1) & mask_;
    return i;
  }

  // A table of `capacity` entries (a power of two) with the words of the
  // current one that end at or after dead_below.
  void rebuild(std::size_t capacity, int dead_below) {
    std::vector<Entry> old(capacity, Entry{kNone, 0, nullptr});
    old.swap(entries_);
    mask_ = static_cast<std::uint32_t>(capacity - 1);
    shift_ = 32;
    for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
    count_ = 0;
    for (const Entry& e : old) {
      if (e.slot == kNone || end(e.word) < dead_below) continue;
      entries_[probe(e.slot)] = e;
      ++count_;
    }
  }

  std::vector<Entry> entries_;
  std::uint32_t mask_ = 0;
  int shift_ = 32;
  std::size_t count_ = 0;
};

}  // namespace ring_detail

class PlainRing {
 public:
  void allocate(std::size_t slots, std::size_t /*cache_slots*/) {
    word_.assign(slots, 0u);
    ptr_.assign(slots, nullptr);
  }
  void set_dead_below(int /*z*/) {}

  std::uint32_t word(std::uint32_t s) const { return word_[s]; }
  tuple* ptr(std::uint32_t s) const { return ptr_[s]; }

  // The stores of a run of hits, with the ring's fields in the writer (held
  // in registers by the caller: stores through the words cannot change them).
  // Its dead bound is set with the ring's.
  class Writer {
   public:
    explicit Writer(PlainRing& r) : word_(r.word_.data()), ptr_(r.ptr_.data()) {}
    void set_dead_below(int /*z*/) {}
    // t only with the tuple bit of w.
    void store(std::uint32_t s, std::uint32_t w, tuple* t) const {
      if (t != nullptr) ptr_[s] = t;
      word_[s] = w;
    }

   private:
    std::uint32_t* word_;
    tuple** ptr_;
  };
  void store(std::uint32_t s, std::uint32_t w, tuple* t) { Writer(*this).store(s, w, t); }

  // Whether the block pre-test may read lanes slots from s0 (s0 + lanes <=
  // slots is checked by the caller).
  bool block_readable(std::uint32_t /*s0*/, int /*lanes*/) const { return true; }
#if defined(__SSE2__)
  // Per slot s0 + k .. s0 + k + 3: all ones where its word may pass the
  // window test of threshold thr (the word's end + 1 above thr), zero where
  // it cannot.
  __m128i passes4(std::uint32_t s0, int k, __m128i thr) const {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(word_.data() + s0 + k));
    return _mm_cmpgt_epi32(_mm_and_si128(w, _mm_set1_epi32(static_cast<int>(kRingPosBits))), thr);
  }
  // The same for slots s0 + k .. s0 + k + 7.
  [[gnu::target("avx2")]] __m256i passes8(std::uint32_t s0, int k, __m256i thr) const {
    const __m256i w =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(word_.data() + s0 + k));
    const __m256i v = _mm256_and_si256(w, _mm256_set1_epi32(static_cast<int>(kRingPosBits)));
    return _mm256_cmpgt_epi32(v, thr);
  }
  // The same for slots s0 + k .. s0 + k + 15, as a mask.
  [[gnu::target("avx512f")]] __mmask16 passes16(std::uint32_t s0, int k, __m512i thr) const {
    const __m512i w = _mm512_loadu_si512(word_.data() + s0 + k);
    const __m512i v = _mm512_and_si512(w, _mm512_set1_epi32(static_cast<int>(kRingPosBits)));
    return _mm512_cmpgt_epi32_mask(v, thr);
  }
#endif

  void reset_slots(const std::uint32_t* used, int n) {
    for (int i = 0; i < n; ++i) word_[used[i]] = 0;
  }
  void reset_all() { std::fill(word_.begin(), word_.end(), 0u); }

 private:
  std::vector<std::uint32_t> word_;
  std::vector<tuple*> ptr_;
};

class CachedRing {
 public:
  // The table's default size: a 64th of the slots, 2^13 to 2^17 entries (18
  // bytes each, in sets of two). The live slots grow with the hits per
  // scanned position, which grow with the query length as the ring does; a
  // 4 Mb query (2^22 slots) has about 4 500 of them. Measured on related
  // random pairs: 2^16 entries best at 4 Mb, 2^17 at 8 Mb, where a table
  // twice as large or small costs 20-40 % more time.
  static std::size_t default_cache_slots(std::size_t slots) {
    return std::clamp<std::size_t>(slots / 64, std::size_t{1} << 13, std::size_t{1} << 17);
  }

  // cache_slots: a power of two, 0 for the default (the slots at most).
  void allocate(std::size_t slots, std::size_t cache_slots) {
    if (cache_slots == 0) cache_slots = default_cache_slots(slots);
    const std::size_t sets = std::max<std::size_t>(1, std::min(cache_slots, slots) / 2);
    smask_ = static_cast<std::uint32_t>(sets - 1);
    sets_.assign(sets, Set{});
    cptr_.assign(sets, {nullptr, nullptr});
    spill_.assign(sets, kNever);
  }
  // Words ending before z are dead from now until the next reset.
  void set_dead_below(int z) { dead_below_ = z; }

  std::uint32_t word(std::uint32_t s) const {
    const std::uint32_t e = s & smask_;
    const Set& x = sets_[e];
    if (x.tag[0] == s) return x.word[0];
    if (x.tag[1] == s) return x.word[1];
    if (spill_[e] <= dead_below_) return 0u;
    const ring_detail::SpilledSlots::Entry* kept = spilled_.find(s);
    return kept != nullptr ? kept->word : 0u;
  }
  tuple* ptr(std::uint32_t s) const {
    const std::uint32_t e = s & smask_;
    const Set& x = sets_[e];
    if (x.tag[0] == s) return cptr_[e][0];
    if (x.tag[1] == s) return cptr_[e][1];
    return spilled_.find(s)->ptr;  // the word read had the tuple bit
  }
  class Writer;
  void store(std::uint32_t s, std::uint32_t w, tuple* t);

  bool block_readable(std::uint32_t s0, int lanes) const {
    return (s0 & smask_) + static_cast<std::uint32_t>(lanes) <= smask_ + 1u;
  }
#if defined(__SSE2__)
  // As PlainRing::passes4, though a lane may pass where the plain ring's
  // would not: a tag hit tests the word; a set that put aside a word ending
  // above the threshold passes whatever its tags hold (the slot may be
  // among those put aside), so that the ordered test reads it. Every word
  // put aside from a set ends at or before its mark, so a set whose mark
  // fails holds no word aside that passes.
  __m128i passes4(std::uint32_t s0, int k, __m128i thr) const {
    const std::uint32_t e = (s0 & smask_) + static_cast<std::uint32_t>(k);
    // Four sets, each (tag 0, tag 1, word 0, word 1), turned into lanes.
    const __m128i* x = reinterpret_cast<const __m128i*>(sets_.data() + e);
    const __m128i a = _mm_load_si128(x);
    const __m128i b = _mm_load_si128(x + 1);
    const __m128i c = _mm_load_si128(x + 2);
    const __m128i d = _mm_load_si128(x + 3);
    const __m128i ab_lo = _mm_unpacklo_epi32(a, b);  // tags of a and b
    const __m128i cd_lo = _mm_unpacklo_epi32(c, d);
    const __m128i ab_hi = _mm_unpackhi_epi32(a, b);  // words of a and b
    const __m128i cd_hi = _mm_unpackhi_epi32(c, d);
    const __m128i want = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(s0) + k),
                                       _mm_set_epi32(3, 2, 1, 0));
    const __m128i hit0 = _mm_cmpeq_epi32(_mm_unpacklo_epi64(ab_lo, cd_lo), want);
    const __m128i hit1 = _mm_cmpeq_epi32(_mm_unpackhi_epi64(ab_lo, cd_lo), want);
    const __m128i found = _mm_or_si128(_mm_and_si128(hit0, _mm_unpacklo_epi64(ab_hi, cd_hi)),
                                       _mm_and_si128(hit1, _mm_unpackhi_epi64(ab_hi, cd_hi)));
    const __m128i v = _mm_and_si128(found, _mm_set1_epi32(static_cast<int>(kRingPosBits)));
    const __m128i mark = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spill_.data() + e));
    return _mm_or_si128(_mm_cmpgt_epi32(v, thr), _mm_cmpgt_epi32(mark, thr));
  }
  // The same for slots s0 + k .. s0 + k + 7: each 32 bytes hold two sets,
  // the unpacks work within halves, so the lanes come out as the sets
  // 0 2 4 6 1 3 5 7 and are put back in order before the compare.
  [[gnu::target("avx2")]] __m256i passes8(std::uint32_t s0, int k, __m256i thr) const {
    const std::uint32_t e = (s0 & smask_) + static_cast<std::uint32_t>(k);
    const __m256i* x = reinterpret_cast<const __m256i*>(sets_.data() + e);
    const __m256i a = _mm256_loadu_si256(x);
    const __m256i b = _mm256_loadu_si256(x + 1);
    const __m256i c = _mm256_loadu_si256(x + 2);
    const __m256i d = _mm256_loadu_si256(x + 3);
    const __m256i ab_lo = _mm256_unpacklo_epi32(a, b);
    const __m256i cd_lo = _mm256_unpacklo_epi32(c, d);
    const __m256i ab_hi = _mm256_unpackhi_epi32(a, b);
    const __m256i cd_hi = _mm256_unpackhi_epi32(c, d);
    const __m256i want = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s0) + k),
                                          _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m256i hit0 = _mm256_cmpeq_epi32(_mm256_unpacklo_epi64(ab_lo, cd_lo), want);
    const __m256i hit1 = _mm256_cmpeq_epi32(_mm256_unpackhi_epi64(ab_lo, cd_lo), want);
    const __m256i found =
        _mm256_or_si256(_mm256_and_si256(hit0, _mm256_unpacklo_epi64(ab_hi, cd_hi)),
                        _mm256_and_si256(hit1, _mm256_unpackhi_epi64(ab_hi, cd_hi)));
    const __m256i v = _mm256_permutevar8x32_epi32(
        _mm256_and_si256(found, _mm256_set1_epi32(static_cast<int>(kRingPosBits))),
        _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i mark =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(spill_.data() + e));
    return _mm256_or_si256(_mm256_cmpgt_epi32(v, thr), _mm256_cmpgt_epi32(mark, thr));
  }
  // The same for slots s0 + k .. s0 + k + 15, as a mask: the four 64-byte
  // loads of sixteen sets are transposed by two rounds of two-source
  // permutes into each way's tags and words in slot order.
  [[gnu::target("avx512f")]] __mmask16 passes16(std::uint32_t s0, int k, __m512i thr) const {
    const std::uint32_t e = (s0 & smask_) + static_cast<std::uint32_t>(k);
    const Set* x = sets_.data() + e;
    const __m512i a = _mm512_loadu_si512(x);
    const __m512i b = _mm512_loadu_si512(x + 4);
    const __m512i c = _mm512_loadu_si512(x + 8);
    const __m512i d = _mm512_loadu_si512(x + 12);
    // Of four sets a, b: lanes 0-7 way 0 of the eight sets, 8-15 way 1.
    const __m512i tags = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i words =
        _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512i tab = _mm512_permutex2var_epi32(a, tags, b);
    const __m512i tcd = _mm512_permutex2var_epi32(c, tags, d);
    const __m512i wab = _mm512_permutex2var_epi32(a, words, b);
    const __m512i wcd = _mm512_permutex2var_epi32(c, words, d);
    const __m512i way0 = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    const __m512i way1 =
        _mm512_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m512i want = _mm512_add_epi32(
        _mm512_set1_epi32(static_cast<int>(s0) + k),
        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    const __mmask16 hit0 =
        _mm512_cmpeq_epi32_mask(_mm512_permutex2var_epi32(tab, way0, tcd), want);
    const __mmask16 hit1 =
        _mm512_cmpeq_epi32_mask(_mm512_permutex2var_epi32(tab, way1, tcd), want);
    const __m512i found =
        _mm512_or_si512(_mm512_maskz_mov_epi32(hit0, _mm512_permutex2var_epi32(wab, way0, wcd)),
                        _mm512_maskz_mov_epi32(hit1, _mm512_permutex2var_epi32(wab, way1, wcd)));
    const __m512i v = _mm512_and_si512(found, _mm512_set1_epi32(static_cast<int>(kRingPosBits)));
    const __m512i mark = _mm512_loadu_si512(spill_.data() + e);
    return static_cast<__mmask16>(_mm512_cmpgt_epi32_mask(v, thr) |
                                  _mm512_cmpgt_epi32_mask(mark, thr));
  }
#endif

  // Empties the slots in `used` (every slot written since the last reset).
  void reset_slots(const std::uint32_t* used, int n) {
    spilled_.clear();
    for (int i = 0; i < n; ++i) {
      const std::uint32_t e = used[i] & smask_;
      sets_[e] = Set{};
      spill_[e] = kNever;
    }
    dead_below_ = INT_MIN;
  }
  void reset_all() {
    std::fill(sets_.begin(), sets_.end(), Set{});
    std::fill(spill_.begin(), spill_.end(), kNever);
    spilled_.clear();
    dead_below_ = INT_MIN;
  }

  // Slots put aside so far (the tests count them).
  long write_backs() const { return write_backs_; }

 private:
  static constexpr std::uint32_t kNoTag = 0xffffffffu;  // above every slot
  static constexpr int kNever = 0;  // no end put aside

  // Per way: the slot held (kNoTag: none) and its word, both ways in 16
  // bytes, so that a store reads one line.
  struct alignas(16) Set {
    std::uint32_t tag[2] = {kNoTag, kNoTag};
    std::uint32_t word[2] = {0u, 0u};
  };

  [[gnu::noinline]] void put_aside(int way, std::uint32_t e, int z) {
    const Set& x = sets_[e];
    spilled_.put(x.tag[way], x.word[way], cptr_[e][static_cast<std::size_t>(way)], dead_below_);
    spill_[e] = std::max(spill_[e], z + 1);
    ++write_backs_;
  }

  std::uint32_t smask_ = 0;  // sets - 1
  int dead_below_ = INT_MIN;
  std::vector<Set> sets_;
  // Per set and way: the tuple while the word's bit is set.
  std::vector<std::array<tuple*, 2>> cptr_;
  std::vector<int> spill_;  // per set: the largest end + 1 put aside from it (0: none)
  ring_detail::SpilledSlots spilled_;
  long write_backs_ = 0;
};

// The stores of a run of hits, with the table's fields in the writer (held
// in registers by the caller: stores through the sets cannot change them).
class CachedRing::Writer {
 public:
  explicit Writer(CachedRing& r)
      : ring_(&r),
        sets_(r.sets_.data()),
        cptr_(r.cptr_.data()),
        spill_(r.spill_.data()),
        smask_(r.smask_),
        dead_below_(r.dead_below_) {}
  // As the ring's, set with it.
  void set_dead_below(int z) { dead_below_ = z; }

  // t only with the tuple bit of w.
  [[gnu::always_inline]] void store(std::uint32_t s, std::uint32_t w, tuple* t) const {
    const std::uint32_t e = s & smask_;
    Set& x = sets_[e];
    int way = 0;
    if (x.tag[0] == s) {
      x.word[0] = w;
    } else if (x.tag[1] == s) {
      way = 1;
      x.word[1] = w;
    } else {
      // The way whose word ends first (an empty one ends at -1) leaves.
      way = (x.word[0] & kRingPosBits) <= (x.word[1] & kRingPosBits) ? 0 : 1;
      evict(x, way, e);
      x.tag[way] = s;
      x.word[way] = w;
    }
    if (t != nullptr) cptr_[e][static_cast<std::size_t>(way)] = t;
  }

 private:
  // Nearly every word that leaves has died.
  [[gnu::always_inline]] void evict(const Set& x, int way, std::uint32_t e) const {
    const std::uint32_t old = x.word[way];
    if (old == 0) return;
    const int z = static_cast<int>(old & kRingPosBits) - 1;
    if (z < dead_below_ && spill_[e] <= dead_below_) return;
    ring_->put_aside(way, e, z);
  }

  CachedRing* ring_;
  Set* sets_;
  std::array<tuple*, 2>* cptr_;
  const int* spill_;
  std::uint32_t smask_;
  int dead_below_;
};

[[gnu::always_inline]] inline void CachedRing::store(std::uint32_t s, std::uint32_t w, tuple* t) {
  Writer(*this).store(s, w, t);
}

}  // namespace zelk
