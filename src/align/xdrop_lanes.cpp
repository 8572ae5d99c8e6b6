// The score between two tuples for many gaps at once: independent gaps
// swept in step, one per lane of an AVX2 or AVX-512 vector, chosen at run
// time. A band of 15-27 diagonals is too narrow to vectorise along one gap
// (see bench/README.md), but across gaps every cell has its own lane and G's
// carried term is a plain per-lane maximum.
//
// Each lane computes the cells that the one-gap sweep of xdrop.cpp computes,
// from the same terms in the same integers, and minus infinity in every
// other cell of the common band. The one-gap sweep reads no cell outside
// the live range of its step except the dead and pad cells, which are minus
// infinity in both forms, so every lane ends with the one-gap result.
// Rows hold a diagonal's lanes side by side: row[d * lanes + lane].
//
// Cells are 32-bit (eight lanes a vector, sixteen in AVX-512) for any scores,
// or 16-bit (sixteen lanes, thirty-two in AVX-512) where every live value of
// a gap's sweep provably fits (narrow_cells_fit). The AVX2 operations and
// the 16-bit AVX2 cells are in avx2_cells.hpp.

// GCC 12 warns inside its own AVX-512 headers (their undefined vectors,
// inlined here); the warnings are about the headers, wherever they come in.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "align/avx2_cells.hpp"
#include "align/substitution_matrix.hpp"
#include "align/xdrop.hpp"
#include "align/xdrop_band.hpp"
#include "core/nucleotide_code.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_XDROP_LANES 1
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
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
// A diagonal of a row, or a ring position, is one vector of cells whatever
// their width: 32 bytes in AVX2, 64 in AVX-512.
constexpr int kVectorInts = 16;
// Ints of workspace: four rows of the widest band, the two letter rings, and
// room to align the start to the widest vector.
constexpr std::size_t kLaneWork =
    (4 * (2 * kMaxLaneBand + 3) + 2 * kLaneRing) * kVectorInts + kVectorInts;

#define ZELK_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

using avx2_cells::Avx2Vectors;
using avx2_cells::ld;
using avx2_cells::NarrowCells;
using avx2_cells::st;

// 32-bit cells, eight lanes a vector, for any scores. Minus infinity is
// kMinusInfinity; sums below it stay far below every live value.
struct WideCells : Avx2Vectors {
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
  // The scores M[idx] of the whole matrix.
  ZELK_AVX2 static V gather(const int* M, V idx) { return _mm256_i32gather_epi32(M, idx, 4); }
};

// The operations of the AVX-512 cells that do not depend on the cells'
// width. A comparison gives a mask register, one bit a lane, which replaces
// the blends.
template <class MaskBits>
struct Avx512Vectors {
  using V = __m512i;
  using Mask = MaskBits;
  static constexpr bool kMaskRegisters = true;
  static constexpr bool kEdgesFromRows = true;
  ZELK_AVX512 static V load(const void* p) { return _mm512_load_si512(p); }
  ZELK_AVX512 static void store(void* p, V v) { _mm512_store_si512(p, v); }
  ZELK_AVX512 static V zero() { return _mm512_setzero_si512(); }
  ZELK_AVX512 static V and_(V a, V b) { return _mm512_and_si512(a, b); }
  ZELK_AVX512 static V or_(V a, V b) { return _mm512_or_si512(a, b); }
  ZELK_AVX512 static V xor_(V a, V b) { return _mm512_xor_si512(a, b); }
  ZELK_AVX512 static Mask mask_and(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  ZELK_AVX512 static Mask mask_or(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  ZELK_AVX512 static Mask mask_andnot(Mask a, Mask b) { return static_cast<Mask>(~a & b); }
  ZELK_AVX512 static unsigned lane_bits(Mask m) { return m; }
  ZELK_AVX512 static Mask lane_mask(unsigned bits) { return static_cast<Mask>(bits); }
  ZELK_AVX512 static V shuffle(V table, V idx) { return _mm512_shuffle_epi8(table, idx); }
  // The byte table of the 4 x 4 base scores in each of the four 128-bit lanes.
  ZELK_AVX512 static V byte_table(const int* M) {
    return _mm512_broadcast_i32x4(_mm256_castsi256_si128(NarrowCells::byte_table(M)));
  }
};

// NarrowCells in 512-bit vectors (AVX-512BW), thirty-two lanes a vector.
struct Narrow512Cells : Avx512Vectors<__mmask32> {
  using Cell = std::int16_t;
  static constexpr int kLanes = 32;
  static constexpr int kLaneShift = 5;
  static constexpr Cell kDead = NarrowCells::kDead;
  static constexpr Cell kSign = NarrowCells::kSign;
  static constexpr Cell kEmptyLo = NarrowCells::kEmptyLo;
  static constexpr Cell kEmptyHi = NarrowCells::kEmptyHi;
  static constexpr int kCodeShift = NarrowCells::kCodeShift;
  static constexpr int kCodeLow = NarrowCells::kCodeLow;
  ZELK_AVX512 static V set1(int v) { return _mm512_set1_epi16(static_cast<Cell>(v)); }
  ZELK_AVX512 static V add(V a, V b) { return _mm512_adds_epi16(a, b); }
  ZELK_AVX512 static V wrap_add(V a, V b) { return _mm512_add_epi16(a, b); }
  ZELK_AVX512 static V wrap_sub(V a, V b) { return _mm512_sub_epi16(a, b); }
  ZELK_AVX512 static V count_down(V a) { return _mm512_subs_epi16(a, set1(1)); }
  ZELK_AVX512 static V max(V a, V b) { return _mm512_max_epi16(a, b); }
  ZELK_AVX512 static V min(V a, V b) { return _mm512_min_epi16(a, b); }
  ZELK_AVX512 static Mask gt(V a, V b) { return _mm512_cmpgt_epi16_mask(a, b); }
  ZELK_AVX512 static Mask eq(V a, V b) { return _mm512_cmpeq_epi16_mask(a, b); }
  ZELK_AVX512 static Mask not_gt(V a, V b) { return _mm512_cmple_epi16_mask(a, b); }
  // max(a, b) in the lanes of m, src in the others.
  ZELK_AVX512 static V max_where(Mask m, V src, V a, V b) {
    return _mm512_mask_max_epi16(src, m, a, b);
  }
  ZELK_AVX512 static V blend(Mask m, V a, V b) { return _mm512_mask_blend_epi16(m, a, b); }
  ZELK_AVX512 static V zero_where(Mask m, V v) {
    return _mm512_maskz_mov_epi16(static_cast<Mask>(~m), v);
  }
  ZELK_AVX512 static V top_byte(V v) { return _mm512_srai_epi16(v, 8); }
  // The halves' least or greatest, then NarrowCells' minpos.
  ZELK_AVX512 static int least(V v) {
    return NarrowCells::least(
        _mm256_min_epi16(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1)));
  }
  ZELK_AVX512 static int greatest(V v) {
    return NarrowCells::greatest(
        _mm256_max_epi16(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1)));
  }
  ZELK_AVX512 static V widen(const std::uint8_t* c) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)));
  }
  template <int kShift>
  ZELK_AVX512 static V shl(V v) {
    return _mm512_slli_epi16(v, kShift);
  }
  ZELK_AVX512 static void store_column(Cell* p, V v) {
    store_words(p, _mm512_castsi512_si128(v), std::make_integer_sequence<int, 8>());
    store_words(p + 8 * kLanes, _mm512_extracti32x4_epi32(v, 1), std::make_integer_sequence<int, 8>());
    store_words(p + 16 * kLanes, _mm512_extracti32x4_epi32(v, 2),
                std::make_integer_sequence<int, 8>());
    store_words(p + 24 * kLanes, _mm512_extracti32x4_epi32(v, 3),
                std::make_integer_sequence<int, 8>());
  }
  template <int... I>
  ZELK_AVX512 static void store_words(Cell* p, __m128i v, std::integer_sequence<int, I...>) {
    ((p[I * kLanes] = static_cast<Cell>(_mm_extract_epi16(v, I))), ...);
  }
};

// WideCells in 512-bit vectors (AVX-512F), sixteen lanes a vector.
struct Wide512Cells : Avx512Vectors<__mmask16> {
  using Cell = int;
  static constexpr int kLanes = 16;
  static constexpr int kLaneShift = 4;
  static constexpr Cell kDead = WideCells::kDead;
  static constexpr Cell kSign = WideCells::kSign;
  static constexpr Cell kEmptyLo = WideCells::kEmptyLo;
  static constexpr Cell kEmptyHi = WideCells::kEmptyHi;
  static constexpr int kCodeShift = WideCells::kCodeShift;
  static constexpr int kCodeLow = WideCells::kCodeLow;
  ZELK_AVX512 static V set1(int v) { return _mm512_set1_epi32(v); }
  ZELK_AVX512 static V add(V a, V b) { return _mm512_add_epi32(a, b); }
  ZELK_AVX512 static V wrap_add(V a, V b) { return _mm512_add_epi32(a, b); }
  ZELK_AVX512 static V wrap_sub(V a, V b) { return _mm512_sub_epi32(a, b); }
  ZELK_AVX512 static V count_down(V a) { return _mm512_sub_epi32(a, set1(1)); }
  ZELK_AVX512 static V max(V a, V b) { return _mm512_max_epi32(a, b); }
  ZELK_AVX512 static V min(V a, V b) { return _mm512_min_epi32(a, b); }
  ZELK_AVX512 static Mask gt(V a, V b) { return _mm512_cmpgt_epi32_mask(a, b); }
  ZELK_AVX512 static Mask eq(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
  ZELK_AVX512 static Mask not_gt(V a, V b) { return _mm512_cmple_epi32_mask(a, b); }
  ZELK_AVX512 static V max_where(Mask m, V src, V a, V b) {
    return _mm512_mask_max_epi32(src, m, a, b);
  }
  ZELK_AVX512 static V blend(Mask m, V a, V b) { return _mm512_mask_blend_epi32(m, a, b); }
  ZELK_AVX512 static V zero_where(Mask m, V v) {
    return _mm512_maskz_mov_epi32(static_cast<Mask>(~m), v);
  }
  ZELK_AVX512 static V top_byte(V v) { return _mm512_srai_epi32(v, 24); }
  ZELK_AVX512 static int least(V v) { return _mm512_reduce_min_epi32(v); }
  ZELK_AVX512 static int greatest(V v) { return _mm512_reduce_max_epi32(v); }
  ZELK_AVX512 static V widen(const std::uint8_t* c) {
    return _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
  }
  template <int kShift>
  ZELK_AVX512 static V shl(V v) {
    return _mm512_slli_epi32(v, kShift);
  }
  ZELK_AVX512 static void store_column(Cell* p, V v) {
    store_ints(p, _mm512_castsi512_si128(v), std::make_integer_sequence<int, 4>());
    store_ints(p + 4 * kLanes, _mm512_extracti32x4_epi32(v, 1), std::make_integer_sequence<int, 4>());
    store_ints(p + 8 * kLanes, _mm512_extracti32x4_epi32(v, 2), std::make_integer_sequence<int, 4>());
    store_ints(p + 12 * kLanes, _mm512_extracti32x4_epi32(v, 3),
               std::make_integer_sequence<int, 4>());
  }
  template <int... I>
  ZELK_AVX512 static void store_ints(Cell* p, __m128i v, std::integer_sequence<int, I...>) {
    ((p[I * kLanes] = _mm_extract_epi32(v, I)), ...);
  }
  // The scores M[idx] of the whole matrix.
  ZELK_AVX512 static V gather(const int* M, V idx) { return _mm512_i32gather_epi32(idx, M, 4); }
};

template <class L>
constexpr typename L::Cell to_cell(int v) {
  return v == kMinusInfinity ? L::kDead : static_cast<typename L::Cell>(v);
}
template <class L>
constexpr int from_cell(typename L::Cell v) {
  return v == L::kDead ? kMinusInfinity : v;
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

namespace avx2 {
#define ZELK_LANES_TARGET ZELK_AVX2
#include "align/xdrop_lanes_kernel.hpp"
#undef ZELK_LANES_TARGET
}  // namespace avx2

namespace avx512 {
#define ZELK_LANES_TARGET ZELK_AVX512
#include "align/xdrop_lanes_kernel.hpp"
#undef ZELK_LANES_TARGET
}  // namespace avx512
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
// with these scores: a live cell's value is the score of a path of at most
// l1 + l2 letters, each worth at most the largest base score or gap cost in
// size; so costs that are not positive, and paths of the longest gaps (plus
// a band of start cells) inside 16 bits.
bool narrow_cells_fit(const Parameters& gp) {
  const long long largest = xdrop_band::largest_step_cost(gp);
  return largest >= 0 &&
         (2LL * kMaxLaneLength + 2 * kMaxLaneBand) * largest < std::numeric_limits<std::int16_t>::max();
}

// Sorts the lanes by kind, then end diagonal, so that the lanes in step
// share most of their band, and sweeps each kind as one stream.
void sweep_window(const Parameters& gp, const std::uint8_t* s1, const std::uint8_t* s2,
                  std::span<const TupleGap> gaps, Lane* lanes, int n, std::span<int> scores,
                  std::span<int> band, GapLaneCells cells) {
  const ByteScoredLetters byte_scored(gp.gp_substitution_matrix);
  const bool narrow =
      (cells == GapLaneCells::kNarrow || cells == GapLaneCells::kNarrow512) && narrow_cells_fit(gp);
  const bool wide_vectors =
      (cells == GapLaneCells::kNarrow512 || cells == GapLaneCells::kWide512) &&
      xdrop_avx512_available();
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
  work += (kVectorInts - (reinterpret_cast<std::uintptr_t>(work) / sizeof(int)) % kVectorInts) %
          kVectorInts;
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
        if (wide_vectors) {
          avx512::sweep_stream<Narrow512Cells, true>(gp, s1, s2, gaps, queue, count, scores, ulo,
                                                     uhi, work);
        } else {
          avx2::sweep_stream<NarrowCells, true>(gp, s1, s2, gaps, queue, count, scores, ulo, uhi,
                                                work);
        }
        break;
      case LaneKind::kByte:
        if (wide_vectors) {
          avx512::sweep_stream<Wide512Cells, true>(gp, s1, s2, gaps, queue, count, scores, ulo,
                                                   uhi, work);
        } else {
          avx2::sweep_stream<WideCells, true>(gp, s1, s2, gaps, queue, count, scores, ulo, uhi,
                                              work);
        }
        break;
      case LaneKind::kGather:
        if (wide_vectors) {
          avx512::sweep_stream<Wide512Cells, false>(gp, s1, s2, gaps, queue, count, scores, ulo,
                                                    uhi, work);
        } else {
          avx2::sweep_stream<WideCells, false>(gp, s1, s2, gaps, queue, count, scores, ulo, uhi,
                                               work);
        }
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
  const __m256i table = L::byte_table(M);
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
  const long long largest = xdrop_band::largest_step_cost(gp);
  if (largest < 0 || std::llabs(static_cast<long long>(X)) >= 32768) return false;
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

bool xdrop_avx512_available() {
#ifdef ZELK_XDROP_LANES
  static const bool available = xdrop_lanes_available() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vl");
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
  alignment_SG_score_Border_batch(
      gp, s1, s2, gaps, scores, band,
      xdrop_avx512_available() ? GapLaneCells::kNarrow512 : GapLaneCells::kNarrow);
}

}  // namespace zelk
