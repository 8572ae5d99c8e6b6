// The AVX2 operations on a vector of lane cells, and the 16-bit cells
// (sixteen lanes a vector), shared by the gap lanes (xdrop_lanes.cpp) and
// the exact side extensions in lanes (extension_lanes.cpp). Callers choose
// them at run time (__builtin_cpu_supports("avx2")).
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#define ZELK_AVX2 __attribute__((target("avx2")))

namespace zelk::avx2_cells {

ZELK_AVX2 inline __m256i ld(const void* p) {
  return _mm256_load_si256(static_cast<const __m256i*>(p));
}
ZELK_AVX2 inline void st(void* p, __m256i v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }

// The operations of the AVX2 cells that do not depend on the cells' width.
// A comparison's mask is a vector of all-ones or zero cells.
struct Avx2Vectors {
  using V = __m256i;
  using Mask = __m256i;
  static constexpr bool kMaskRegisters = false;
  static constexpr bool kEdgesFromRows = false;
  ZELK_AVX2 static V load(const void* p) { return ld(p); }
  ZELK_AVX2 static void store(void* p, V v) { st(p, v); }
  ZELK_AVX2 static V zero() { return _mm256_setzero_si256(); }
  ZELK_AVX2 static V and_(V a, V b) { return _mm256_and_si256(a, b); }
  ZELK_AVX2 static V or_(V a, V b) { return _mm256_or_si256(a, b); }
  ZELK_AVX2 static V xor_(V a, V b) { return _mm256_xor_si256(a, b); }
  ZELK_AVX2 static Mask mask_and(Mask a, Mask b) { return _mm256_and_si256(a, b); }
  ZELK_AVX2 static Mask mask_or(Mask a, Mask b) { return _mm256_or_si256(a, b); }
  // Not a, and b.
  ZELK_AVX2 static Mask mask_andnot(Mask a, Mask b) { return _mm256_andnot_si256(a, b); }
  // b in the lanes of m, a in the others.
  ZELK_AVX2 static V blend(Mask m, V a, V b) { return _mm256_blendv_epi8(a, b, m); }
  // Zero in the lanes of m, v in the others.
  ZELK_AVX2 static V zero_where(Mask m, V v) { return _mm256_andnot_si256(m, v); }
  ZELK_AVX2 static V shuffle(V table, V idx) { return _mm256_shuffle_epi8(table, idx); }
  // The byte table of the 4 x 4 base scores, M[a][b] at 4 a + b, in both
  // halves (M: the rows of a 32 x 32 matrix).
  ZELK_AVX2 static V byte_table(const int* M) {
    alignas(32) std::array<std::int8_t, 32> t{};
    for (int k = 0; k < 16; ++k) {
      t[k] = t[k + 16] = static_cast<std::int8_t>(M[(k >> 2) * 32 + (k & 3)]);
    }
    return ld(t.data());
  }
};

// 16-bit cells, sixteen lanes a vector, for sweeps whose every live value
// provably fits inside (-32768, 32767) (each kernel proves it for its own
// tasks). Minus infinity is -32768 and sums saturate: with costs that are
// not positive, minus infinity plus a cost stays minus infinity, below every
// live value and below -X (|X| < 32768), so every comparison and every live
// value is the one of 32-bit cells.
struct NarrowCells : Avx2Vectors {
  using Cell = std::int16_t;
  static constexpr int kLanes = 16;
  static constexpr int kLaneShift = 4;
  static constexpr Cell kDead = std::numeric_limits<Cell>::min();
  static constexpr Cell kSign = std::numeric_limits<Cell>::min();
  // Bounds of an empty live range, beyond every diagonal of a band.
  static constexpr Cell kEmptyLo = std::numeric_limits<Cell>::max() / 2;
  static constexpr Cell kEmptyHi = std::numeric_limits<Cell>::min() / 2;
  // A byte-table letter pair: 4 a + b in the top byte, a low byte that the
  // shuffle turns into zero.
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
  // The lanes of a comparison's mask as bits, and back.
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
  // The least and the greatest cell. minpos finds the least unsigned word:
  // signed order is the unsigned order of x ^ 0x8000, and reversed, of
  // x ^ 0x7fff.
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
  // Letters c[0, 16) zero-extended, one a cell.
  ZELK_AVX2 static __m256i widen(const std::uint8_t* c) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
  }
  template <int kShift>
  ZELK_AVX2 static __m256i shl(__m256i v) {
    return _mm256_slli_epi16(v, kShift);
  }
  // The cells of v at p[0], p[kLanes], p[2 kLanes], ...: a column of a ring.
  ZELK_AVX2 static void store_column(Cell* p, __m256i v) {
    store_words(p, _mm256_castsi256_si128(v), std::make_integer_sequence<int, 8>());
    store_words(p + 8 * kLanes, _mm256_extracti128_si256(v, 1), std::make_integer_sequence<int, 8>());
  }
  template <int... I>
  ZELK_AVX2 static void store_words(Cell* p, __m128i v, std::integer_sequence<int, I...>) {
    ((p[I * kLanes] = static_cast<Cell>(_mm_extract_epi16(v, I))), ...);
  }
  // row[edge[l] * kLanes + l] for every lane l. The even lanes' edges are
  // the low halves of edge's ints, the odd lanes' the high halves; the int
  // gathered at a cell holds the cell in its low half, which the odd lanes
  // move up.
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

}  // namespace zelk::avx2_cells

#endif
