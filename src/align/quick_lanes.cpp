// The lanes of the quick walks (see quick_lanes.hpp). Lane i of a vector
// holds the diagonal whose s2 letter of the step sits in byte i of two
// 16-byte loads around the step's centre letter: the low half of the load
// from centre - 8 (diagonals -8 .. -1 forwards, 8 .. 1 backwards) and the
// high half of the load from centre - 7 (1 .. 8 forwards, -1 .. -8
// backwards). Scores are 16-bit and saturating; the dead and raised marks
// are sticky, so that a lane that died can never raise the best later.
#include "align/quick_lanes.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/nucleotide_code.hpp"
#include "align/substitution_matrix.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_QUICK_LANES 1
#endif

namespace zelk::quick_lanes {

void build_lane_table(const SubstitutionMatrix& M, LaneTable& t) {
  t = LaneTable{};
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      if (std::abs(M[a][b]) > 127) return;
      t.rows[a][b] = static_cast<std::int8_t>(M[a][b]);
    }
  }
  // Lowercase bases share the rows when the matrix scores both cases alike
  // (the lanes' byte shuffle ignores the case bit of the s2 letter).
  t.letter_mask = bases_scored_alike_in_both_cases(M)
                      ? static_cast<std::uint8_t>(0xFF & ~(3 | kLowercaseBit))
                      : static_cast<std::uint8_t>(0xFC);
  t.usable = true;
}

bool available() {
#ifdef ZELK_QUICK_LANES
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

#ifdef ZELK_QUICK_LANES
namespace {

// Diagonal of lane i going forwards; backwards it is the opposite.
constexpr int lane_diagonal(int i, int dir) {
  const int d = i < 8 ? i - 8 : i - 7;
  return dir > 0 ? d : -d;
}
constexpr int position_of(int d) { return d > 0 ? 2 * d - 1 : -2 * d; }

struct LaneConstants {
  alignas(32) std::int16_t diagonal[16];
  alignas(32) std::int16_t position_bit[16];  // 1 << (position - 1)
};

constexpr LaneConstants lane_constants(int dir) {
  LaneConstants c{};
  for (int i = 0; i < 16; ++i) {
    const int d = lane_diagonal(i, dir);
    c.diagonal[i] = static_cast<std::int16_t>(d);
    c.position_bit[i] = static_cast<std::int16_t>(1u << (position_of(d) - 1));
  }
  return c;
}

template <int kDir>
inline constexpr LaneConstants kLaneConstants = lane_constants(kDir);

// Steps between two tests of whether the round is over.
constexpr int kGroup = 4;

// The lanes whose marks are set in m, as position bits.
template <int kDir>
__attribute__((target("avx2"))) unsigned position_bits(__m256i m) {
  // Bytes of the 16 lanes in lane order, then in position order.
  const __m256i packed = _mm256_packs_epi16(m, m);
  const __m128i lanes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
  // Byte k - 1 of the result is the lane of position k.
  alignas(16) static constexpr std::int8_t kForwards[16] = {8, 7, 9, 6, 10, 5, 11, 4,
                                                             12, 3, 13, 2, 14, 1, 15, 0};
  alignas(16) static constexpr std::int8_t kBackwards[16] = {7, 8, 6, 9, 5, 10, 4, 11,
                                                              3, 12, 2, 13, 1, 14, 0, 15};
  const std::int8_t* order = kDir > 0 ? kForwards : kBackwards;
  const __m128i by_position =
      _mm_shuffle_epi8(lanes, _mm_load_si128(reinterpret_cast<const __m128i*>(order)));
  return static_cast<unsigned>(_mm_movemask_epi8(by_position)) & 0xFFFF;
}

// The lanes of the positions whose bits are set, as a lane mask.
__attribute__((target("avx2"))) inline __m256i lanes_of(__m256i position_bit, unsigned bits) {
  const __m256i b = _mm256_set1_epi16(static_cast<short>(bits));
  return _mm256_cmpeq_epi16(_mm256_and_si256(position_bit, b), position_bit);
}

template <int kDir>
__attribute__((target("avx2"))) LaneOutcome run(const LaneTable& t, const LaneRound& r) {
  const LaneConstants& c = kLaneConstants<kDir>;
  const __m256i diagonal = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.diagonal));
  const __m256i position_bit = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.position_bit));
  // Start scores best + open + |d - dbest| ext, exact in 16 bits within the
  // caller's bounds; a start more than a byte below -X dies at its first
  // step whatever it is, so it is clamped there.
  __m256i v = _mm256_abs_epi16(_mm256_sub_epi16(diagonal, _mm256_set1_epi16(static_cast<short>(r.dbest))));
  v = _mm256_mullo_epi16(v, _mm256_set1_epi16(static_cast<short>(r.ext)));
  v = _mm256_add_epi16(v, _mm256_set1_epi16(static_cast<short>(r.best + r.open)));
  v = _mm256_max_epi16(v, _mm256_set1_epi16(static_cast<short>(r.neg_x - 128)));

  const __m256i live = lanes_of(position_bit, r.live);
  __m256i care = live;  // the lanes before the first one found to raise the best
  __m256i dead = _mm256_xor_si256(live, _mm256_set1_epi16(-1));
  __m256i raised = _mm256_setzero_si256();
  const __m256i neg_x = _mm256_set1_epi16(static_cast<short>(r.neg_x));
  const __m256i best = _mm256_set1_epi16(static_cast<short>(r.best));
  __m128i letters = _mm_setzero_si128();
  unsigned a_letters = 0;

  LaneOutcome out;
  int n = 0;
  while (n < r.steps) {
    const int group_end = std::min(n + kGroup, r.steps);
    for (; n < group_end; ++n) {
      const std::uint8_t* centre = r.b + kDir * n;
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - 8));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - 7));
      const __m128i b = _mm_blend_epi32(low, high, 0x0C);
      letters = _mm_or_si128(letters, b);
      const unsigned a = r.a[kDir * n];
      a_letters |= a;
      const __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(t.rows[a & 3]));
      v = _mm256_adds_epi16(v, _mm256_cvtepi8_epi16(_mm_shuffle_epi8(row, b)));
      dead = _mm256_or_si256(dead, _mm256_cmpgt_epi16(neg_x, v));
      raised = _mm256_or_si256(raised, _mm256_andnot_si256(dead, _mm256_cmpgt_epi16(v, best)));
    }
    const __m128i mask = _mm_set1_epi8(static_cast<char>(t.letter_mask));
    if (!_mm_testz_si128(letters, mask) || (a_letters & t.letter_mask) != 0) {
      out.gave_up = true;
      return out;
    }
    if (!_mm256_testz_si256(raised, care)) {
      // Only the lanes before the first raising one still matter.
      const unsigned r_bits = position_bits<kDir>(raised);
      care = _mm256_and_si256(live, lanes_of(position_bit, (r_bits & (0u - r_bits)) - 1));
    }
    const __m256i open_lanes = _mm256_andnot_si256(_mm256_or_si256(dead, raised), care);
    if (_mm256_testz_si256(open_lanes, open_lanes)) break;
  }
  out.raised = position_bits<kDir>(raised) & r.live;
  out.dead = position_bits<kDir>(_mm256_andnot_si256(raised, dead)) & r.live;
  return out;
}

}  // namespace

LaneOutcome run_right(const LaneTable& t, const LaneRound& r) { return run<1>(t, r); }
LaneOutcome run_left(const LaneTable& t, const LaneRound& r) { return run<-1>(t, r); }
#else
LaneOutcome run_right(const LaneTable&, const LaneRound&) { return {0, 0, true}; }
LaneOutcome run_left(const LaneTable&, const LaneRound&) { return {0, 0, true}; }
#endif

}  // namespace zelk::quick_lanes
