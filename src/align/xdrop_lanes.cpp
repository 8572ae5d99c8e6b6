// The score between two tuples for many gaps at once: independent gaps
// swept in step, one per lane of an AVX2 vector, chosen at run time. A band
// of 15-27 diagonals is too narrow to vectorise along one gap (see
// bench/README.md), but across gaps every cell has its own lane and G's
// carried term is a plain per-lane maximum.
//
// Each lane computes the cells that the one-gap sweep of xdrop.cpp computes,
// from the same terms in the same integers, and minus infinity in every
// other cell of the common band. The one-gap sweep reads no cell outside
// the live range of its step except the dead and pad cells, which are minus
// infinity in both forms, so every lane ends with the one-gap result.
// Rows hold a diagonal's lanes side by side: row[d * lanes + lane].
//
// Cells are 32-bit (eight lanes a vector) for any scores, or 16-bit (sixteen
// lanes) where every live value of a gap's sweep provably fits; see
// NarrowCells.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "align/xdrop.hpp"
#include "align/substitution_matrix.hpp"
#include "align/xdrop_band.hpp"
#include "core/nucleotide_code.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_XDROP_LANES 1
#endif

namespace zelk {
namespace {

// 32-bit ints a vector (the wide lanes and the one-gap vector sweep).
constexpr int kLanes = 8;
// Longer gaps, and groups whose common band would be wider, are swept alone.
constexpr int kMaxLaneLength = 384;
constexpr int kMaxLaneBand = 64;
// Gaps sorted and grouped at a time.
constexpr int kGroupWindow = 256;

// How a gap is swept: 16-bit cells and the byte table, 32-bit cells and the
// byte table, or 32-bit cells and scores gathered from the whole matrix.
enum class LaneKind : std::uint8_t { kNarrow, kByte, kGather };

struct Lane {
  int k;  // index of the gap
  int l1;
  int l2;
  int dlo;
  int dhi;
  LaneKind kind;
};

#ifdef ZELK_XDROP_LANES

// Ring positions of the lanes' letters: more than a gap and a band read.
constexpr int kLaneRing = 512;
static_assert(kLaneRing > kMaxLaneLength + kMaxLaneBand + 1);
// Ints of workspace: four rows of the widest band, the two letter rings, and
// room to align the start to 32 bytes. A diagonal of a row, or a ring
// position, is one vector of cells whatever their width.
constexpr std::size_t kLaneWork =
    4 * (2 * kMaxLaneBand + 3) * kLanes + 2 * kLaneRing * kLanes + kLanes;

#define ZELK_AVX2 __attribute__((target("avx2")))

ZELK_AVX2 inline __m256i ld(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}
ZELK_AVX2 inline void st(void* p, __m256i v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }

// 32-bit cells, eight lanes a vector, for any scores. Minus infinity is
// kMinusInfinity; sums below it stay far below every live value.
struct WideCells {
  using Cell = int;
  static constexpr int kLanes = 8;
  static constexpr int kLaneShift = 3;
  static constexpr Cell kDead = kMinusInfinity;
  static constexpr Cell kSign = std::numeric_limits<Cell>::min();
  // Bounds of an empty live range, beyond every diagonal of a band.
  static constexpr Cell kEmptyLo = std::numeric_limits<Cell>::max() / 2;
  static constexpr Cell kEmptyHi = std::numeric_limits<Cell>::min() / 2;
  // A byte-table letter pair: 4 a + b in the top byte, lower bytes that the
  // shuffle turns into zeros.
  static constexpr int kCodeShift = 24;
  static constexpr int kCodeLow = 0x808080;
  ZELK_AVX2 static __m256i set1(int v) { return _mm256_set1_epi32(v); }
  ZELK_AVX2 static __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  ZELK_AVX2 static __m256i wrap_add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  ZELK_AVX2 static __m256i wrap_sub(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
  ZELK_AVX2 static __m256i count_down(__m256i a) { return _mm256_sub_epi32(a, set1(1)); }
  ZELK_AVX2 static __m256i max(__m256i a, __m256i b) { return _mm256_max_epi32(a, b); }
  ZELK_AVX2 static __m256i min(__m256i a, __m256i b) { return _mm256_min_epi32(a, b); }
  ZELK_AVX2 static __m256i gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
  ZELK_AVX2 static __m256i eq(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
  ZELK_AVX2 static __m256i top_byte(__m256i v) { return _mm256_srai_epi32(v, 24); }
  // The lanes of a comparison's mask as bits, and back.
  ZELK_AVX2 static unsigned lane_bits(__m256i mask) {
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
  }
  ZELK_AVX2 static __m256i lane_mask(unsigned bits) {
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_cmpeq_epi32(_mm256_and_si256(set1(static_cast<int>(bits)), bit), bit);
  }
  // The least and the greatest cell.
  ZELK_AVX2 static int least(__m256i v) {
    __m128i m = _mm_min_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_min_epi32(m, _mm_shuffle_epi32(m, 0x4e));
    return _mm_cvtsi128_si32(_mm_min_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
  }
  ZELK_AVX2 static int greatest(__m256i v) {
    __m128i m = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = _mm_max_epi32(m, _mm_shuffle_epi32(m, 0x4e));
    return _mm_cvtsi128_si32(_mm_max_epi32(m, _mm_shuffle_epi32(m, 0xb1)));
  }
  // Letters c[0, 8) zero-extended, one a cell.
  ZELK_AVX2 static __m256i widen(const std::uint8_t* c) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
  }
  template <int kShift>
  ZELK_AVX2 static __m256i shl(__m256i v) {
    return _mm256_slli_epi32(v, kShift);
  }
  // The cells of v at p[0], p[kLanes], p[2 kLanes], ...: a column of a ring.
  ZELK_AVX2 static void store_column(Cell* p, __m256i v) {
    store_ints(p, _mm256_castsi256_si128(v), std::make_integer_sequence<int, 4>());
    store_ints(p + 4 * kLanes, _mm256_extracti128_si256(v, 1), std::make_integer_sequence<int, 4>());
  }
  template <int... I>
  ZELK_AVX2 static void store_ints(Cell* p, __m128i v, std::integer_sequence<int, I...>) {
    ((p[I * kLanes] = _mm_extract_epi32(v, I)), ...);
  }
  // row[edge[l] * kLanes + l] for every lane l.
  ZELK_AVX2 static __m256i edge_cells(const Cell* row, __m256i edge) {
    const __m256i k = _mm256_add_epi32(_mm256_slli_epi32(edge, kLaneShift),
                                       _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_i32gather_epi32(row, k, 4);
  }
};

// 16-bit cells, sixteen lanes a vector, for the gaps whose sweeps keep every
// live value inside (-32768, 32767): a live cell's value is the score of a
// path of at most l1 + l2 letters, each worth at most the largest base score
// or gap cost in size (narrow_cells_fit). Minus infinity is -32768 and sums
// saturate: with costs that are not positive, minus infinity plus a cost
// stays minus infinity, below every live value and below -X (|X| < 32768), so
// every comparison and every live value is the one of the 32-bit cells.
struct NarrowCells {
  using Cell = std::int16_t;
  static constexpr int kLanes = 16;
  static constexpr int kLaneShift = 4;
  static constexpr Cell kDead = std::numeric_limits<Cell>::min();
  static constexpr Cell kSign = std::numeric_limits<Cell>::min();
  static constexpr Cell kEmptyLo = std::numeric_limits<Cell>::max() / 2;
  static constexpr Cell kEmptyHi = std::numeric_limits<Cell>::min() / 2;
  static constexpr int kCodeShift = 8;
  static constexpr int kCodeLow = 0x80;
  ZELK_AVX2 static __m256i set1(int v) { return _mm256_set1_epi16(static_cast<Cell>(v)); }
  ZELK_AVX2 static __m256i add(__m256i a, __m256i b) { return _mm256_adds_epi16(a, b); }
  ZELK_AVX2 static __m256i wrap_add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
  ZELK_AVX2 static __m256i wrap_sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
  // Saturating: an idle lane's counts stop at the least cell.
  ZELK_AVX2 static __m256i count_down(__m256i a) { return _mm256_subs_epi16(a, set1(1)); }
  ZELK_AVX2 static __m256i max(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
  ZELK_AVX2 static __m256i min(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
  ZELK_AVX2 static __m256i gt(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
  ZELK_AVX2 static __m256i eq(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
  ZELK_AVX2 static __m256i top_byte(__m256i v) { return _mm256_srai_epi16(v, 8); }
  ZELK_AVX2 static unsigned lane_bits(__m256i mask) {
    // Lanes 0-7 in bytes 0-7, lanes 8-15 in bytes 16-23.
    const auto m = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_packs_epi16(mask, _mm256_setzero_si256())));
    return (m & 0xffu) | ((m >> 8) & 0xff00u);
  }
  ZELK_AVX2 static __m256i lane_mask(unsigned bits) {
    const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096,
                                          8192, 16384, std::numeric_limits<Cell>::min());
    return _mm256_cmpeq_epi16(_mm256_and_si256(set1(static_cast<int>(bits)), bit), bit);
  }
  // minpos finds the least unsigned word: signed order is the unsigned
  // order of x ^ 0x8000, and reversed, of x ^ 0x7fff.
  ZELK_AVX2 static int least(__m256i v) {
    const __m128i m = _mm_min_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const int u = _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(m, _mm_set1_epi16(kSign))), 0);
    return static_cast<Cell>(u ^ 0x8000);
  }
  ZELK_AVX2 static int greatest(__m256i v) {
    const __m128i m = _mm_max_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    const int u = _mm_extract_epi16(_mm_minpos_epu16(_mm_xor_si128(m, _mm_set1_epi16(0x7fff))), 0);
    return static_cast<Cell>(u ^ 0x7fff);
  }
  ZELK_AVX2 static __m256i widen(const std::uint8_t* c) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
  }
  template <int kShift>
  ZELK_AVX2 static __m256i shl(__m256i v) {
    return _mm256_slli_epi16(v, kShift);
  }
  ZELK_AVX2 static void store_column(Cell* p, __m256i v) {
    store_words(p, _mm256_castsi256_si128(v), std::make_integer_sequence<int, 8>());
    store_words(p + 8 * kLanes, _mm256_extracti128_si256(v, 1), std::make_integer_sequence<int, 8>());
  }
  template <int... I>
  ZELK_AVX2 static void store_words(Cell* p, __m128i v, std::integer_sequence<int, I...>) {
    ((p[I * kLanes] = static_cast<Cell>(_mm_extract_epi16(v, I))), ...);
  }
  // The even lanes' edges are the low halves of edge's ints, the odd lanes'
  // the high halves; the int gathered at a cell holds the cell in its low
  // half, which the odd lanes move up.
  ZELK_AVX2 static __m256i edge_cells(const Cell* row, __m256i edge) {
    const int* const base = reinterpret_cast<const int*>(row);
    const __m256i even = _mm256_srai_epi32(_mm256_slli_epi32(edge, 16), 16);
    const __m256i odd = _mm256_srai_epi32(edge, 16);
    const __m256i k_even = _mm256_add_epi32(_mm256_slli_epi32(even, kLaneShift),
                                            _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14));
    const __m256i k_odd = _mm256_add_epi32(_mm256_slli_epi32(odd, kLaneShift),
                                           _mm256_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15));
    return _mm256_blend_epi16(_mm256_i32gather_epi32(base, k_even, 2),
                              _mm256_slli_epi32(_mm256_i32gather_epi32(base, k_odd, 2), 16), 0xaa);
  }
};

template <class L>
constexpr typename L::Cell to_cell(int v) {
  return v == kMinusInfinity ? L::kDead : static_cast<typename L::Cell>(v);
}
template <class L>
constexpr int from_cell(typename L::Cell v) {
  return v == L::kDead ? kMinusInfinity : v;
}

// v, with minus infinity in the lanes where diagonal d lies outside the live
// range [lo, lo + w]: u = d - lo and span = w, both shifted by the cells'
// sign bit, so that one signed comparison tests 0 <= d - lo <= w.
template <class L>
ZELK_AVX2 inline __m256i keep_live(__m256i v, __m256i u, __m256i span, __m256i minf) {
  return _mm256_blendv_epi8(v, minf, L::gt(u, span));
}

// The lanes' live ranges [lo, hi] at a step (lo > hi where empty), from
// their bands and the letters left on each side, the union of the ranges
// that are not empty, and the lanes whose range is. base, span: the ranges
// as keep_live tests them (u = d - base); an empty range has a base beyond
// every diagonal of a band.
struct LiveRanges {
  __m256i lo, hi;
  __m256i base, span;
  int ulo, uhi;
  unsigned empty;
};
template <class L>
ZELK_AVX2 inline LiveRanges lane_live_ranges(const typename L::Cell* bottom,
                                             const typename L::Cell* top,
                                             const typename L::Cell* left1,
                                             const typename L::Cell* left2) {
  // Beyond the end of s1 from diagonal left1 + 1 up, of s2 from -left2 - 1 down.
  LiveRanges r;
  r.lo = L::max(ld(bottom), L::wrap_sub(_mm256_setzero_si256(), ld(left2)));
  r.hi = L::min(ld(top), ld(left1));
  const __m256i empty = L::gt(r.lo, r.hi);
  const __m256i sign = L::set1(L::kSign);
  const __m256i lo = _mm256_blendv_epi8(r.lo, L::set1(L::kEmptyLo), empty);
  r.base = _mm256_xor_si256(lo, sign);
  r.span = _mm256_xor_si256(_mm256_andnot_si256(empty, L::wrap_sub(r.hi, r.lo)), sign);
  r.ulo = L::least(lo);
  r.uhi = L::greatest(_mm256_blendv_epi8(r.hi, L::set1(L::kEmptyHi), empty));
  r.empty = L::lane_bits(empty);
  return r;
}

// The lanes of `wide` whose edge diagonal, unless beyond an end, has H below
// -X (vx) at this step (hc) and the last (hp).
template <class L>
ZELK_AVX2 inline __m256i edge_dies(__m256i edge, __m256i beyond, __m256i wide, __m256i vx,
                                   const typename L::Cell* hc, const typename L::Cell* hp) {
  const __m256i below = _mm256_and_si256(L::gt(vx, L::edge_cells(hc, edge)),
                                         L::gt(vx, L::edge_cells(hp, edge)));
  return _mm256_andnot_si256(beyond, _mm256_and_si256(wide, below));
}

// The matrix scores of a vector of letter pairs, A[] + B[]. kNibble: every
// letter is a base, in either case where the matrix scores both cases alike,
// and the 4 x 4 scores fit a byte: A[] holds 4 a in its top byte and 0x80 in
// the others, B[] holds b in its top byte (a and b the base codes 0-3), and
// one shuffle puts the score in the top byte and zeros below. Otherwise
// (32-bit cells only) A[] holds 32 a and B[] b, and the score is gathered
// from the whole matrix.
template <class L, bool kNibble>
constexpr typename L::Cell ring_letter(bool first, std::uint8_t c) {
  if constexpr (kNibble) {
    return static_cast<typename L::Cell>(first ? ((c & 3) << (L::kCodeShift + 2)) | L::kCodeLow
                                               : (c & 3) << L::kCodeShift);
  } else {
    return static_cast<typename L::Cell>(first ? 32 * (c & 31) : c & 31);
  }
}
// Lane l's letters c[1, n], coded as ring_letter codes them, at ring
// positions T + 1 .. T + n: a vector of letters at a time, converted at once
// and stored one by one (a lane's letters are a column of the ring).
template <class L, bool kNibble, bool kFirst>
ZELK_AVX2 void put_letters(typename L::Cell* ring, int l, int T, const std::uint8_t* c, int n) {
  using Cell = typename L::Cell;
  constexpr int kN = L::kLanes;
  constexpr int kShift = kNibble ? (kFirst ? L::kCodeShift + 2 : L::kCodeShift) : (kFirst ? 5 : 0);
  const __m256i mask = L::set1(kNibble ? 3 : 31);
  const __m256i low = L::set1(kNibble && kFirst ? L::kCodeLow : 0);
  int r = (T + 1) & (kLaneRing - 1);
  for (int j = 1; j <= n; r = 0) {
    const int end = j + std::min(n - j + 1, kLaneRing - r);  // the run up to the ring's end
    Cell* p = ring + r * kN + l;
    for (; j + kN <= end; j += kN, p += kN * kN) {
      L::store_column(
          p, _mm256_or_si256(L::template shl<kShift>(_mm256_and_si256(L::widen(c + j), mask)), low));
    }
    for (; j < end; ++j, p += kN) *p = ring_letter<L, kNibble>(kFirst, c[j]);
  }
}

// The byte table of the 4 x 4 base scores, M[a][b] at 4 a + b, in both halves.
ZELK_AVX2 inline __m256i byte_table(const int* M) {
  alignas(32) std::array<std::int8_t, 32> t{};
  for (int k = 0; k < 16; ++k) {
    t[k] = t[k + 16] = static_cast<std::int8_t>(M[(k >> 2) * 32 + (k & 3)]);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.data()));
}

template <class L, bool kNibble>
ZELK_AVX2 inline __m256i pair_scores(const int* M, __m256i table, __m256i idx) {
  if constexpr (kNibble) {
    return L::top_byte(_mm256_shuffle_epi8(table, idx));
  } else {
    (void)table;
    return _mm256_i32gather_epi32(M, idx, 4);
  }
}

// H over diagonals [from, to] of one step: the matrix score of each lane's
// letters plus max(H, G) of its step t - 1, minus infinity outside the live
// ranges. fixed: the letters common to the run; the others are in ring row
// `row` at diagonal `from` and kDir rows further at each next diagonal (the
// run does not wrap around the ring).
template <class L, bool kNibble, int kDir>
ZELK_AVX2 inline void h_run(const int* M, __m256i table, __m256i fixed,
                            const typename L::Cell* ring, int row, int from, int to,
                            const LiveRanges& live, const typename L::Cell* hp,
                            const typename L::Cell* gq, typename L::Cell* hc, __m256i minf) {
  if (from > to) return;
  constexpr int kN = L::kLanes;
  const typename L::Cell* letters = ring + row * kN;  // at diagonal from
  const __m256i one = L::set1(1);
  __m256i u = L::wrap_sub(L::set1(from), live.base);
#pragma GCC unroll 2
  for (int d = from; d <= to; ++d, u = L::wrap_add(u, one)) {
    const int k = d * kN;
    const __m256i idx = L::wrap_add(ld(letters + kDir * (d - from) * kN), fixed);
    const __m256i h = L::add(pair_scores<L, kNibble>(M, table, idx), L::max(ld(hp + k), ld(gq + k)));
    st(hc + k, keep_live<L>(h, u, live.span, minf));
  }
}

// Sweeps the gaps of queue[0, n) in the lanes: a lane that ends takes the
// next gap of the queue at the next step, so that the lanes stay busy
// whatever the lengths. Lane l's gap, started after global step T0, is at its
// own step t = T - T0 at global step T; its letters sit in ring positions
// T0 + 1 on, so that position T + d holds its letter t + d for every lane at
// once. Ring positions past a gap's end hold earlier letters or whatever the
// workspace held, read only for dead cells. ulo, uhi: the union of the
// queue's bands.
template <class L, bool kNibble>
ZELK_AVX2 void sweep_stream(const Parameters& gp, const std::uint8_t* s1, const std::uint8_t* s2,
                            std::span<const TupleGap> gaps, const Lane* queue, int n,
                            std::span<int> scores, int ulo, int uhi, int* work) {
  using Cell = typename L::Cell;
  constexpr int kN = L::kLanes;
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const int* const M = &gp.gp_substitution_matrix[0][0];
  constexpr Cell kDead = L::kDead;
  constexpr int kRing = kLaneRing;
  constexpr int kMask = kRing - 1;

  const int width = uhi - ulo + 3;  // diagonals with the two pads
  const int row = width * kN;
  Cell* const cells = reinterpret_cast<Cell*>(work);
  Cell* hp = cells + 0 * row + (1 - ulo) * kN;
  Cell* gq = cells + 1 * row + (1 - ulo) * kN;
  Cell* hc = cells + 2 * row + (1 - ulo) * kN;
  Cell* gc = cells + 3 * row + (1 - ulo) * kN;
  Cell* const A = cells + 4 * row;  // A[(position & kMask) * kN + lane]
  Cell* const B = A + kRing * kN;
  // Ring rows that no lane of this call has written are read only for dead
  // cells, whose scores are masked. The byte shuffle takes any value, so the
  // nibble rings need no clearing (a call of a few gaps would otherwise clear
  // 32 KB for a few hundred cells); the gather reads the matrix at the value,
  // which must stay a letter code.
  if constexpr (!kNibble) std::fill(A, B + kRing * kN, Cell{0});

  // Per lane, in vectors' order: its band [bottom, top] (narrowed by the
  // X-drop), and the letters left1, left2 of each side after this step, so
  // that its live range is [max(bottom, -left2), min(top, left1)]. An idle
  // lane has an empty band, inside the rows (its edges are read with the
  // others' and then ignored), whose live range stays empty at every step.
  const Cell idle_top = static_cast<Cell>(ulo - 1), idle_bottom = static_cast<Cell>(uhi + 1);
  alignas(32) std::array<Cell, kN> top, bottom, left1{}, left2{}, neg_x{};
  std::array<int, kN> gap{}, diagonal{}, end{};
  top.fill(idle_top);
  bottom.fill(idle_bottom);
  unsigned active = 0;
  unsigned ended = 0;  // lanes that ended during the step, to take a new gap after it
  int next = 0;        // next gap of the queue
  int next_end = std::numeric_limits<int>::max();

  // Diagonal d of lane l is minus infinity in the four rows.
  auto kill = [&](int d, int l) {
    const int k = d * kN + l;
    hc[k] = gc[k] = hp[k] = gq[k] = kDead;
  };
  // The rows before the first step on the queue's bands, which every lane
  // that starts copies into its column: start_h[d], start_g[d].
  alignas(32) std::array<Cell, 2 * kMaxLaneBand + 3> start_rows_h, start_rows_g;
  Cell* const start_h = start_rows_h.data() + 1 - ulo;
  Cell* const start_g = start_rows_g.data() + 1 - ulo;
  for (int d = ulo; d <= uhi; ++d) {
    start_h[d] = to_cell<L>(xdrop_band::start_h(d));
    start_g[d] = to_cell<L>(xdrop_band::start_g(d, open, ext));
  }

  // Lane l takes queue[next] after global step T.
  auto start = [&](int l, int T) {
    const Lane& ln = queue[next++];
    const TupleGap& g = gaps[ln.k];
    const std::uint8_t* a = s1 + g.p1 - 1;
    const std::uint8_t* b = s2 + g.p2 - 1;
    put_letters<L, kNibble, true>(A, l, T, a, ln.l1);
    put_letters<L, kNibble, false>(B, l, T, b, ln.l2);
    // The lane's live cells read its band and the two pads around it only.
    for (int d = ln.dlo; d <= ln.dhi; ++d) {
      const int k = d * kN + l;
      hc[k] = gc[k] = kDead;
      hp[k] = start_h[d];
      gq[k] = start_g[d];
    }
    kill(ln.dlo - 1, l);
    kill(ln.dhi + 1, l);
    gap[l] = ln.k;
    left1[l] = static_cast<Cell>(ln.l1);
    left2[l] = static_cast<Cell>(ln.l2);
    diagonal[l] = ln.l1 - ln.l2;
    top[l] = static_cast<Cell>(ln.dhi);
    bottom[l] = static_cast<Cell>(ln.dlo);
    neg_x[l] = static_cast<Cell>(-g.X);
    end[l] = T + std::min(ln.l1, ln.l2);
    next_end = std::min(next_end, end[l]);
    active |= 1u << l;
  };
  auto finish = [&](int l, int score) {
    scores[gap[l]] = score;
    active &= ~(1u << l);
    ended |= 1u << l;
    top[l] = idle_top;
    bottom[l] = idle_bottom;
  };
  const __m256i table = kNibble ? byte_table(M) : _mm256_setzero_si256();
  const __m256i minf = L::set1(kDead);
  const __m256i vext = L::set1(ext);
  const __m256i vopen = L::set1(open);
  const __m256i one = L::set1(1);

  for (int l = 0; l < kN && next < n; ++l) start(l, 0);
  for (int T = 1; active != 0; ++T) {
    // A lane whose live diagonals all lie beyond an end has ended.
    st(left1.data(), L::count_down(ld(left1.data())));
    st(left2.data(), L::count_down(ld(left2.data())));
    LiveRanges live = lane_live_ranges<L>(bottom.data(), top.data(), left1.data(), left2.data());
    for (unsigned m = live.empty & active; m != 0; m &= m - 1) {
      finish(__builtin_ctz(m), kMinusInfinity);
    }

    if (active != 0) {
      // H, in runs that do not wrap around the rings. Position T is ring row
      // r; A's position T + d (d >= 0) is row r + d and B's position T - d
      // (d < 0) row r - d, less kRing where that passes the ring's end.
      const int r = T & kMask;
      if (live.uhi >= 0) {
        const __m256i b_T = ld(B + r * kN);
        const int from = std::max(live.ulo, 0), split = kRing - r, wrapped = std::max(from, split);
        h_run<L, kNibble, 1>(M, table, b_T, A, r + from, from, std::min(live.uhi, split - 1), live,
                             hp, gq, hc, minf);
        h_run<L, kNibble, 1>(M, table, b_T, A, r + wrapped - kRing, wrapped, live.uhi, live, hp,
                             gq, hc, minf);
      }
      if (live.ulo < 0) {
        const __m256i a_T = ld(A + r * kN);
        const int to = std::min(live.uhi, -1), split = r - kRing,
                  unwrapped = std::max(live.ulo, split + 1);
        h_run<L, kNibble, -1>(M, table, a_T, B, r - live.ulo - kRing, live.ulo,
                              std::min(to, split), live, hp, gq, hc, minf);
        h_run<L, kNibble, -1>(M, table, a_T, B, r - unwrapped, unwrapped, to, live, hp, gq, hc,
                              minf);
      }

      // The X-drop edge test, as in the one-gap sweep: the edge diagonals of
      // a lane die while both their H of this step and of the last one are
      // below -X. The lanes' edge cells are tested at once; the few lanes
      // whose top or bottom dies shrink their band one by one. An edge in
      // the live range is never beyond an end (top > hi or bottom < lo is).
      const __m256i vtop = ld(top.data());
      const __m256i vbot = ld(bottom.data());
      const __m256i vx = ld(neg_x.data());
      const __m256i act = L::lane_mask(active);
      const __m256i wide = _mm256_and_si256(act, L::gt(vtop, vbot));
      const unsigned killed = L::lane_bits(
          _mm256_or_si256(edge_dies<L>(vtop, L::gt(vtop, live.hi), wide, vx, hc, hp),
                          edge_dies<L>(vbot, L::gt(live.lo, vbot), wide, vx, hc, hp)));
      for (unsigned m = killed; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        Cell& tp = top[l];
        Cell& bt = bottom[l];
        const int x = neg_x[l];
        auto dies = [&](int d) {
          const bool beyond = d >= 0 ? d > left1[l] : -d > left2[l];
          return !beyond && hc[d * kN + l] < x && hp[d * kN + l] < x;
        };
        while (tp > bt && dies(tp)) kill(tp--, l);
        while (bt < tp && dies(bt)) kill(bt++, l);
      }
      // A lane down to one diagonal ends with -X.
      const unsigned narrow =
          L::lane_bits(_mm256_and_si256(act, L::eq(ld(top.data()), ld(bottom.data()))));
      for (unsigned m = narrow; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        finish(l, neg_x[l]);
      }
      if ((killed | narrow) != 0) {
        live = lane_live_ranges<L>(bottom.data(), top.data(), left1.data(), left2.data());
      }

      // G: diagonal 0, then upwards and downwards with the carried term.
      const __m256i g0 = keep_live<L>(
          L::max(L::add(L::max(ld(gq + kN), ld(gq - kN)), vext),
                 L::add(L::max(ld(hp - kN), ld(hp + kN)), vopen)),
          L::wrap_sub(_mm256_setzero_si256(), live.base), live.span, minf);
      st(gc, g0);
      __m256i g = g0;
      __m256i u = L::wrap_sub(one, live.base);
#pragma GCC unroll 2
      for (int d = 1; d <= live.uhi; ++d, u = L::wrap_add(u, one)) {
        const int k = d * kN;
        g = L::max(L::add(L::max(ld(gq + k + kN), g), vext),
                   L::add(L::max(ld(hc + k - kN), ld(hp + k + kN)), vopen));
        g = keep_live<L>(g, u, live.span, minf);
        st(gc + k, g);
      }
      g = g0;
      const __m256i minus_one = L::set1(-1);
      u = L::wrap_sub(minus_one, live.base);
#pragma GCC unroll 2
      for (int d = -1; d >= live.ulo; --d, u = L::wrap_add(u, minus_one)) {
        const int k = d * kN;
        g = L::max(L::add(L::max(ld(gq + k - kN), g), vext),
                   L::add(L::max(ld(hp + k - kN), ld(hc + k + kN)), vopen));
        g = keep_live<L>(g, u, live.span, minf);
        st(gc + k, g);
      }
    }
    std::swap(hp, hc);
    std::swap(gq, gc);

    // Lanes at their last step: max(H, G) of the end diagonal.
    if (T == next_end) {
      next_end = std::numeric_limits<int>::max();
      for (unsigned m = active; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        if (end[l] != T) {
          next_end = std::min(next_end, end[l]);
          continue;
        }
        const int D = diagonal[l];
        finish(l, D >= bottom[l] && D <= top[l]
                      ? from_cell<L>(std::max(hp[D * kN + l], gq[D * kN + l]))
                      : kMinusInfinity);
      }
    }
    // Lanes that ended take the next gaps.
    for (; ended != 0 && next < n; ended &= ended - 1) start(__builtin_ctz(ended), T);
    ended = 0;
  }
}

// The bits set in any of the n letters at p, eight letters a word.
unsigned letter_bits(const std::uint8_t* p, int n) {
  std::uint64_t bits = 0;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + j, sizeof w);
    bits |= w;
  }
  for (; j < n; ++j) bits |= p[j];
  bits |= bits >> 32;
  bits |= bits >> 16;
  bits |= bits >> 8;
  return static_cast<unsigned>(bits & 0xff);
}

// The test of whether a gap's letters can be scored with the byte table:
// the 4 x 4 base scores fit a byte, and every letter is a base, lowercase
// too where the matrix scores both cases alike.
class ByteScoredLetters {
 public:
  explicit ByteScoredLetters(const SubstitutionMatrix& M)
      : case_bit_(bases_scored_alike_in_both_cases(M) ? kLowercaseBit : 0) {
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) fits_ = fits_ && M[a][b] >= -128 && M[a][b] <= 127;
    }
  }
  bool operator()(const std::uint8_t* s1, int p1, int l1, const std::uint8_t* s2, int p2,
                  int l2) const {
    return fits_ && ((letter_bits(s1 + p1, l1) | letter_bits(s2 + p2, l2)) & ~case_bit_) < 4;
  }

 private:
  unsigned case_bit_;
  bool fits_ = true;
};

// Whether 16-bit cells hold every value of the lanes' byte-table sweeps
// with these scores (see NarrowCells): costs that are not positive, and
// paths of the longest gaps (plus a band of start cells) inside 16 bits.
bool narrow_cells_fit(const Parameters& gp) {
  const int open = gp.gp_gap_open, ext = gp.gp_gap_extend;
  if (open > 0 || ext > 0) return false;
  long long largest = std::max(std::llabs(open), std::llabs(ext));
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      largest = std::max(largest, std::llabs(gp.gp_substitution_matrix[a][b]));
    }
  }
  return (2LL * kMaxLaneLength + 2 * kMaxLaneBand) * largest < std::numeric_limits<std::int16_t>::max();
}

// Sorts the lanes by kind, then end diagonal, so that the lanes in step
// share most of their band, and sweeps each kind as one stream.
void sweep_window(const Parameters& gp, const std::uint8_t* s1, const std::uint8_t* s2,
                  std::span<const TupleGap> gaps, Lane* lanes, int n, std::span<int> scores,
                  std::span<int> band, GapLaneCells cells) {
  const ByteScoredLetters byte_scored(gp.gp_substitution_matrix);
  const bool narrow = cells == GapLaneCells::kNarrow && narrow_cells_fit(gp);
  for (int k = 0; k < n; ++k) {
    const TupleGap& g = gaps[lanes[k].k];
    lanes[k].kind = !byte_scored(s1, g.p1, g.l1, s2, g.p2, g.l2) ? LaneKind::kGather
                    : narrow && std::abs(static_cast<long long>(g.X)) < 32768
                        ? LaneKind::kNarrow
                        : LaneKind::kByte;
  }
  std::sort(lanes, lanes + n, [](const Lane& a, const Lane& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    const int da = a.l1 - a.l2, db = b.l1 - b.l2;
    return da != db ? da < db : a.k < b.k;
  });
  int* work = band.data();
  work += (kLanes - (reinterpret_cast<std::uintptr_t>(work) / sizeof(int)) % kLanes) % kLanes;
  for (int first = 0; first < n;) {
    int last = first;
    int ulo = lanes[first].dlo, uhi = lanes[first].dhi;
    while (last + 1 < n && lanes[last + 1].kind == lanes[first].kind) {
      ++last;
      ulo = std::min(ulo, lanes[last].dlo);
      uhi = std::max(uhi, lanes[last].dhi);
    }
    const Lane* queue = lanes + first;
    const int count = last + 1 - first;
    switch (lanes[first].kind) {
      case LaneKind::kNarrow:
        sweep_stream<NarrowCells, true>(gp, s1, s2, gaps, queue, count, scores, ulo, uhi, work);
        break;
      case LaneKind::kByte:
        sweep_stream<WideCells, true>(gp, s1, s2, gaps, queue, count, scores, ulo, uhi, work);
        break;
      case LaneKind::kGather:
        sweep_stream<WideCells, false>(gp, s1, s2, gaps, queue, count, scores, ulo, uhi, work);
        break;
    }
    first = last + 1;
  }
}

// One gap swept along its band, a vector of diagonals at a time (eight of
// 32-bit cells, or sixteen of 16-bit cells where the gap's values fit): the
// cells, the X-drop edge test and the stop rule of the one-gap sweep of
// xdrop.cpp, for a gap of bases only (the byte table of the lanes) away from
// the self-aligned diagonal. G's carried term, g[d] = max(x[d], g[d - 1] +
// ext), is a running maximum within each vector (a shift per doubling)
// continued from the vector before; the lanes shifted in hold a floor below
// every value of the band, so each G is the same integer as the carried one.
// 32-bit cells: kScanFloor; 16-bit cells: minus infinity, which saturating
// sums keep.
constexpr int kScanFloor = std::numeric_limits<int>::min() / 2;

template <class L>
struct BandRows {
  typename L::Cell* hp;
  typename L::Cell* gq;
  typename L::Cell* hc;
  typename L::Cell* gc;
};

ZELK_AVX2 inline __m256i ldu(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// The shifts of the carried maximum and the stores of a vector of diagonals.
struct WideBand : WideCells {
  // v moved kShift lanes up (lane k takes lane k - kShift) or down, with
  // kScanFloor in the lanes left empty.
  template <bool kUp, int kShift>
  ZELK_AVX2 static __m256i shifted(__m256i v) {
    const __m256i idx = kUp ? _mm256_setr_epi32(0 - kShift, 1 - kShift, 2 - kShift, 3 - kShift,
                                                4 - kShift, 5 - kShift, 6 - kShift, 7 - kShift)
                            : _mm256_setr_epi32(0 + kShift, 1 + kShift, 2 + kShift, 3 + kShift,
                                                4 + kShift, 5 + kShift, 6 + kShift, 7 + kShift);
    const __m256i moved = _mm256_permutevar8x32_epi32(v, idx);
    const __m256i vacated =
        kUp ? _mm256_cmpgt_epi32(_mm256_set1_epi32(kShift),
                                 _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))
            : _mm256_cmpgt_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                 _mm256_set1_epi32(7 - kShift));
    return _mm256_blendv_epi8(moved, _mm256_set1_epi32(kScanFloor), vacated);
  }
  // The highest or the lowest lane in every lane.
  template <bool kHighest>
  ZELK_AVX2 static __m256i spread(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(kHighest ? 7 : 0));
  }
  // p[k] = v[k] for the lanes k with first <= k <= last; the others untouched.
  ZELK_AVX2 static void store_lanes(Cell* p, __m256i v, int first, int last) {
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi32(set1(first), k),
                                           _mm256_cmpgt_epi32(set1(last + 1), k));
    _mm256_maskstore_epi32(p, in, v);
  }
  static Cell clamp(int v) { return v; }
};

struct NarrowBand : NarrowCells {
  // alignr moves words across the two halves with the half below (up) or
  // above (down) from one permute; minus infinity fills the lanes left empty.
  template <bool kUp, int kShift>
  ZELK_AVX2 static __m256i shifted(__m256i v) {
    const __m256i floor = set1(kDead);
    if constexpr (kUp) {
      const __m256i below = _mm256_permute2x128_si256(v, floor, 0x02);  // [floor, v.lo]
      if constexpr (kShift == 8) return below;
      else return _mm256_alignr_epi8(v, below, 16 - 2 * kShift);
    } else {
      const __m256i above = _mm256_permute2x128_si256(v, floor, 0x21);  // [v.hi, floor]
      if constexpr (kShift == 8) return above;
      else return _mm256_alignr_epi8(above, v, 2 * kShift);
    }
  }
  template <bool kHighest>
  ZELK_AVX2 static __m256i spread(__m256i v) {
    return set1(static_cast<Cell>(_mm256_extract_epi16(v, kHighest ? 15 : 0)));
  }
  // p[k] = v[k] for the lanes k with first <= k <= last, minus infinity in
  // the others: the cells outside the live range that a vector reaches are
  // never read as live (see narrow_vector_fits).
  ZELK_AVX2 static void store_lanes(Cell* p, __m256i v, int first, int last) {
    const __m256i k = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi16(set1(first), k),
                                        _mm256_cmpgt_epi16(k, set1(last)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(v, set1(kDead), out));
  }
  static Cell clamp(int v) { return static_cast<Cell>(std::max<int>(v, kDead)); }
};

// The running maximum of x with ext per lane, upwards (lane k from lanes
// below it) or downwards, continued from `carry` one lane beyond the vector
// (steps: ext times the lanes' distances from it).
template <class L, bool kUp, int kShift = 1>
ZELK_AVX2 inline __m256i carried_max(__m256i x, __m256i carry, int ext, __m256i steps) {
  if constexpr (kShift < L::kLanes) {
    x = L::max(x, L::add(L::template shifted<kUp, kShift>(x), L::set1(kShift * ext)));
    return carried_max<L, kUp, 2 * kShift>(x, carry, ext, steps);
  } else {
    return L::max(x, L::add(carry, steps));
  }
}

template <class L>
constexpr int vector_row_width(int dlo, int dhi) {
  constexpr int kN = L::kLanes;
  return (kN + dhi - dlo + 3 + kN + kN - 1) / kN * kN;
}

template <class L>
ZELK_AVX2 int vector_sweep(const Parameters& gp, const std::uint8_t* a, const std::uint8_t* b,
                           int l1, int l2, int X, int dlo, int dhi, int* work) {
  using Cell = typename L::Cell;
  constexpr int kN = L::kLanes;
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const int* const M = &gp.gp_substitution_matrix[0][0];
  // A row: a vector's room below the pad of dlo - 1 and above the pad of
  // dhi + 1, for the vectors that reach past the live range.
  const int width = vector_row_width<L>(dlo, dhi);
  const int first = kN + 1 - dlo;  // offset of diagonal 0 in a row
  Cell* const cells = reinterpret_cast<Cell*>(work);
  BandRows<L> r{cells + first, cells + width + first, cells + 2 * width + first,
                cells + 3 * width + first};
  Cell* const codes1 = cells + 4 * width;  // codes1[j], j = 1..l1: letter j of a, then overrun
  Cell* const codes2 = codes1 + l1 + 1 + kN;  // codes2[k] = letter l2 + 1 - k of b
  std::fill(cells, codes2 + l2 + 1 + kN, L::kDead);
  for (int j = 1; j <= l1; ++j) codes1[j] = ring_letter<L, true>(true, a[j]);
  for (int k = 1; k <= l2; ++k) codes2[k] = ring_letter<L, true>(false, b[l2 + 1 - k]);
  for (int d = dlo; d <= dhi; ++d) {
    r.hp[d] = to_cell<L>(xdrop_band::start_h(d));
    r.gq[d] = to_cell<L>(xdrop_band::start_g(d, open, ext));
  }
  const __m256i table = byte_table(M);
  const __m256i vopen = L::set1(open);
  const __m256i vext = L::set1(ext);
  alignas(32) std::array<Cell, kN> up_steps, down_steps;
  for (int k = 0; k < kN; ++k) {
    up_steps[k] = static_cast<Cell>((k + 1) * ext);
    down_steps[k] = static_cast<Cell>((kN - k) * ext);
  }
  const __m256i steps_up = ld(up_steps.data()), steps_down = ld(down_steps.data());
  const int neg_x = -X;

  int top = dhi;
  int bottom = dlo;
  const int steps = std::min(l1, l2);
  for (int step = 1; step <= steps; ++step) {
    int hi = std::min(top, l1 - step);
    int lo = std::max(bottom, step - l2);
    if (lo > hi) return kMinusInfinity;

    // H: diagonal d < 0 pairs letter step of a with letter step - d of b,
    // d >= 0 letter step + d of a with letter step of b (after d < 0, whose
    // last vector may reach past diagonal -1).
    if (lo < 0) {
      const __m256i fixed = L::set1(codes1[step]);
      const int last = std::min(hi, -1);
      for (int d = lo; d <= last; d += kN) {
        const __m256i idx = L::wrap_add(ldu(codes2 + l2 + 1 - step + d), fixed);
        const __m256i h = L::add(L::top_byte(_mm256_shuffle_epi8(table, idx)),
                                 L::max(ldu(r.hp + d), ldu(r.gq + d)));
        L::store_lanes(r.hc + d, h, 0, last - d);
      }
    }
    if (hi >= 0) {
      const __m256i fixed = L::set1(codes2[l2 + 1 - step]);
      for (int d = std::max(lo, 0); d <= hi; d += kN) {
        const __m256i idx = L::wrap_add(ldu(codes1 + step + d), fixed);
        const __m256i h = L::add(L::top_byte(_mm256_shuffle_epi8(table, idx)),
                                 L::max(ldu(r.hp + d), ldu(r.gq + d)));
        L::store_lanes(r.hc + d, h, 0, hi - d);
      }
    }

    xdrop_band::drop_band_edges<Cell>(r.hp, r.gq, r.hc, r.gc, step, l1, l2, neg_x, top, bottom,
                                      L::kDead);
    if (top == bottom) return -X;

    hi = std::min(top, l1 - step);
    lo = std::max(bottom, step - l2);
    if (lo <= 0 && 0 <= hi) {
      r.gc[0] = L::clamp(std::max(std::max(r.gq[1] + ext, r.gq[-1] + ext),
                                  std::max(r.hp[-1] + open, r.hp[1] + open)));
    }
    // G upwards: x[d] = max(gq[d + 1] + ext, max(hc[d - 1], hp[d + 1]) + open).
    if (const int from = std::max(lo, 1); from <= hi) {
      __m256i carry = L::set1(r.gc[from - 1]);
      for (int d = from; d <= hi; d += kN) {
        const __m256i x =
            L::max(L::add(ldu(r.gq + d + 1), vext),
                   L::add(L::max(ldu(r.hc + d - 1), ldu(r.hp + d + 1)), vopen));
        const __m256i g = carried_max<L, true>(x, carry, ext, steps_up);
        L::store_lanes(r.gc + d, g, 0, hi - d);
        carry = L::template spread<true>(g);
      }
    }
    // G downwards: x[d] = max(gq[d - 1] + ext, max(hp[d - 1], hc[d + 1]) + open).
    if (const int from = std::min(hi, -1); from >= lo) {
      __m256i carry = L::set1(r.gc[from + 1]);
      for (int e = from; e >= lo; e -= kN) {
        const int d = e - (kN - 1);  // the vector's lowest diagonal
        const __m256i x =
            L::max(L::add(ldu(r.gq + d - 1), vext),
                   L::add(L::max(ldu(r.hp + d - 1), ldu(r.hc + d + 1)), vopen));
        const __m256i g = carried_max<L, false>(x, carry, ext, steps_down);
        L::store_lanes(r.gc + d, g, lo - d, kN - 1);
        carry = L::template spread<false>(g);
      }
    }
    std::swap(r.hp, r.hc);
    std::swap(r.gq, r.gc);
  }
  const int D = l1 - l2;
  return D >= bottom && D <= top ? from_cell<L>(std::max(r.hp[D], r.gq[D])) : kMinusInfinity;
}

// Whether 16-bit cells hold every value of this gap's vector sweep: as in
// narrow_cells_fit, with the gap's own lengths, its band, and a vector's
// reach past the live range for the carried maximum's sums. The cells a
// vector reaches outside the live range become minus infinity: above the
// range they are beyond an end or above the band's top, below it beyond an
// end or below its bottom, and none is read as a live cell's neighbour at
// a later step.
bool narrow_vector_fits(const Parameters& gp, int l1, int l2, int X, int dlo, int dhi) {
  const int open = gp.gp_gap_open, ext = gp.gp_gap_extend;
  if (open > 0 || ext > 0 || std::llabs(static_cast<long long>(X)) >= 32768) return false;
  long long largest = std::max(std::llabs(open), std::llabs(ext));
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      largest = std::max(largest, std::llabs(gp.gp_substitution_matrix[a][b]));
    }
  }
  const long long letters =
      static_cast<long long>(l1) + l2 + (dhi - dlo) + 2 * NarrowCells::kLanes;
  return letters * largest < std::numeric_limits<std::int16_t>::max();
}
#endif  // ZELK_XDROP_LANES

}  // namespace

namespace xdrop_band {

bool vector_between_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                          const std::uint8_t* s2, int p2, int l2, int X, int dlo, int dhi,
                          std::span<int> band, int* score) {
#ifdef ZELK_XDROP_LANES
  if (!xdrop_lanes_available()) return false;
  const auto& M = gp.gp_substitution_matrix;
  const int open = gp.gp_gap_open, ext = gp.gp_gap_extend;
  // The values of the band stay above kScanFloor by more than the shifted
  // lanes' ext terms: at most (steps + band) times the largest cost below
  // minus infinity.
  const long long cost = 128 + std::llabs(open) + std::llabs(ext);
  const long long reach = std::min(l1, l2) + (dhi - dlo) + 2 * kLanes;
  if (open > 0 || ext > 0 || reach * cost >= (1LL << 23)) return false;
  // Ints of workspace for the 32-bit cells, more than the 16-bit ones take.
  const std::size_t need = 4 * static_cast<std::size_t>(vector_row_width<WideCells>(dlo, dhi)) +
                           static_cast<std::size_t>(l1) + static_cast<std::size_t>(l2) + 4 * kLanes;
  if (band.size() < need || !ByteScoredLetters(M)(s1, p1, l1, s2, p2, l2)) return false;
  const int forbid = self_diagonal(s1, p1 - 1, s2, p2 - 1, 1);
  if (forbid >= dlo && forbid <= dhi) return false;
  *score = narrow_vector_fits(gp, l1, l2, X, dlo, dhi)
               ? vector_sweep<NarrowBand>(gp, s1 + p1 - 1, s2 + p2 - 1, l1, l2, X, dlo, dhi,
                                          band.data())
               : vector_sweep<WideBand>(gp, s1 + p1 - 1, s2 + p2 - 1, l1, l2, X, dlo, dhi,
                                        band.data());
  return true;
#else
  (void)gp, (void)s1, (void)p1, (void)l1, (void)s2, (void)p2, (void)l2, (void)X, (void)dlo,
      (void)dhi, (void)band, (void)score;
  return false;
#endif
}

}  // namespace xdrop_band

bool xdrop_lanes_available() {
#ifdef ZELK_XDROP_LANES
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

void alignment_SG_score_Border_batch(const Parameters& gp, const std::uint8_t* s1,
                                     const std::uint8_t* s2, std::span<const TupleGap> gaps,
                                     std::span<int> scores, std::span<int> band,
                                     GapLaneCells cells) {
  const bool lanes_ok = xdrop_lanes_available();
#ifdef ZELK_XDROP_LANES
  std::array<Lane, kGroupWindow> window;
  int n = 0;
#endif
  for (std::size_t k = 0; k < gaps.size(); ++k) {
    const TupleGap& g = gaps[k];
#ifdef ZELK_XDROP_LANES
    int dlo = 0, dhi = 0;
    // Lanes take the gaps that the one-gap form would sweep with its ordinary kernel.
    if (lanes_ok && band.size() >= kLaneWork && g.l1 > 0 && g.l2 > 0 && g.l1 <= kMaxLaneLength &&
        g.l2 <= kMaxLaneLength && xdrop_band::between_band(gp, g.l1, g.l2, band, &dlo, &dhi) &&
        dhi - dlo < kMaxLaneBand) {
      const int forbid = xdrop_band::self_diagonal(s1, g.p1 - 1, s2, g.p2 - 1, 1);
      if (forbid < dlo || forbid > dhi) {
        window[n++] = Lane{static_cast<int>(k), g.l1, g.l2, dlo, dhi, LaneKind::kByte};
        if (n == kGroupWindow) {
          sweep_window(gp, s1, s2, gaps, window.data(), n, scores, band, cells);
          n = 0;
        }
        continue;
      }
    }
#endif
    scores[k] = alignment_SG_score_Border(gp, s1, g.p1, g.l1, s2, g.p2, g.l2, g.X, band);
  }
#ifdef ZELK_XDROP_LANES
  if (n > 0) sweep_window(gp, s1, s2, gaps, window.data(), n, scores, band, cells);
#endif
  (void)lanes_ok;
  (void)cells;
}

void alignment_SG_score_Border_batch(const Parameters& gp, const std::uint8_t* s1,
                                     const std::uint8_t* s2, std::span<const TupleGap> gaps,
                                     std::span<int> scores, std::span<int> band) {
  alignment_SG_score_Border_batch(gp, s1, s2, gaps, scores, band, GapLaneCells::kNarrow);
}

}  // namespace zelk
