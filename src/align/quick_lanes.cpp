// The lanes of the quick walks (see quick_lanes.hpp). Lane i of a vector
// holds the diagonal whose s2 letter of the step sits in byte i of two
// 16-byte loads around the step's centre letter: the low half of the load
// from centre - 8 (diagonals -8 .. -1 forwards, 8 .. 1 backwards) and the
// high half of the load from centre - 7 (1 .. 8 forwards, -1 .. -8
// backwards). Scores are 16-bit and saturating.
//
// The steps go in groups that keep only each lane's lowest and highest
// score: a lane dies in a group when its lowest falls below -X, and is
// marked as raising the best when its highest rises above it while the lane
// was alive before the group. A lane marked dead is so exactly (every score
// before its death was at most the best); a mark of raising may be false (a
// lane that died inside the group and climbed back above the best), but the
// caller walks a marked diagonal alone anyway, so a false mark costs time,
// not results. It needs a climb of more than best + X + 1 points within the
// group, so groups are as long as that keeps it impossible, up to 8 steps.
#include "align/quick_lanes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "align/substitution_matrix.hpp"
#include "core/nucleotide_code.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_QUICK_LANES 1
#endif

namespace zelk::quick_lanes {

void build_base_scores(const SubstitutionMatrix& M, BaseScores& t) {
  t.built = true;
#ifdef ZELK_QUICK_LANES
  // SSE2, which every x86-64 has: the 16 scores saturated to 16 bits (which
  // keeps every bound test below), then to bytes.
  auto row = [&](int a) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&M[a][0])); };
  const __m128i w01 = _mm_packs_epi32(row(0), row(1));
  const __m128i w23 = _mm_packs_epi32(row(2), row(3));
  _mm_store_si128(reinterpret_cast<__m128i*>(t.packed), _mm_packs_epi16(w01, w23));
  _mm_store_si128(reinterpret_cast<__m128i*>(t.packed + 16), _mm_setzero_si128());
  // The largest score and the largest of their opposites.
  __m128i high = _mm_max_epi16(_mm_max_epi16(w01, w23), _mm_setzero_si128());
  __m128i low = _mm_max_epi16(_mm_subs_epi16(_mm_setzero_si128(), w01),
                              _mm_subs_epi16(_mm_setzero_si128(), w23));
  high = _mm_max_epi16(high, _mm_srli_si128(high, 8));
  high = _mm_max_epi16(high, _mm_srli_si128(high, 4));
  high = _mm_max_epi16(high, _mm_srli_si128(high, 2));
  low = _mm_max_epi16(low, _mm_srli_si128(low, 8));
  low = _mm_max_epi16(low, _mm_srli_si128(low, 4));
  low = _mm_max_epi16(low, _mm_srli_si128(low, 2));
  const int largest = static_cast<std::int16_t>(_mm_cvtsi128_si32(high));
  const int widest = std::max(largest, static_cast<int>(static_cast<std::int16_t>(_mm_cvtsi128_si32(low))));
#else
  int largest = 0;
  int widest = 0;
  std::fill(std::begin(t.packed), std::end(t.packed), std::int8_t{0});
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const int v = M[a][b];
      largest = std::max(largest, v);
      widest = std::max(widest, std::abs(v));
      t.packed[a * 4 + b] = static_cast<std::int8_t>(std::clamp(v, -128, 127));
    }
  }
#endif
  t.gain = largest;
  t.fits_blocks = widest <= 7;
  t.fits_lanes = widest <= 127;
}

bool admit_lowercase(const SubstitutionMatrix& M, BaseScores& t) {
  if (t.case_known) return false;
  t.case_known = true;
  if (!bases_scored_alike_in_both_cases(M)) return false;
  t.letter_mask = static_cast<std::uint8_t>(0xFF & ~(3 | kLowercaseBit));
  return true;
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
  alignas(16) std::int8_t lane_of_position[16];  // byte k - 1: the lane of position k
};

constexpr LaneConstants lane_constants(int dir) {
  LaneConstants c{};
  for (int i = 0; i < 16; ++i) {
    const int d = lane_diagonal(i, dir);
    c.diagonal[i] = static_cast<std::int16_t>(d);
    c.position_bit[i] = static_cast<std::int16_t>(1u << (position_of(d) - 1));
    c.lane_of_position[position_of(d) - 1] = static_cast<std::int8_t>(i);
  }
  return c;
}

template <int kDir>
inline constexpr LaneConstants kLaneConstants = lane_constants(kDir);

// The lanes whose marks are set in m, as position bits.
template <int kDir>
__attribute__((target("avx2"))) unsigned position_bits(__m256i m) {
  // One byte a lane in lane order, then in position order.
  const __m256i packed = _mm256_packs_epi16(m, m);
  const __m128i lanes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
  const __m128i order =
      _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneConstants<kDir>.lane_of_position));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_shuffle_epi8(lanes, order))) & 0xFFFF;
}

// The lanes of the positions whose bits are set, as a lane mask.
__attribute__((target("avx2"))) inline __m256i lanes_of(__m256i position_bit, unsigned bits) {
  const __m256i b = _mm256_set1_epi16(static_cast<short>(bits));
  return _mm256_cmpeq_epi16(_mm256_and_si256(position_bit, b), position_bit);
}

// The 16 lanes' scores of step n, one step alone; the letters read are
// or-ed into `letters` (s2) and `a_letters` (s1).
template <int kDir>
__attribute__((target("avx2"))) inline __m256i step_scores(const std::int8_t* packed,
                                                             const std::uint8_t* a,
                                                             const std::uint8_t* b, int n,
                                                             __m128i& letters,
                                                             unsigned& a_letters) {
  const std::uint8_t* centre = b + kDir * n;
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - 8));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - 7));
  const __m128i letters_b = _mm_blend_epi32(low, high, 0x0C);
  letters = _mm_or_si128(letters, letters_b);
  const unsigned letter_a = a[kDir * n];
  a_letters |= letter_a;
  const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + 4 * (letter_a & 3)));
  return _mm256_cvtepi8_epi16(_mm_shuffle_epi8(row, letters_b));
}

// A whole group of kGroup (4 or 8) steps from the letters a and b on: adds
// the steps to v and gives the lanes' lowest and highest scores. The s1
// letters of the group are read at once and give the row of each step's
// table index a * 4 + b; a lowercase s2 letter only adds 16, which the
// shuffle ignores.
template <int kDir, int kGroup>
__attribute__((target("avx2"))) inline void full_group(const std::int8_t* packed,
                                                       const std::uint8_t* a,
                                                       const std::uint8_t* b, __m256i& v,
                                                       __m256i& lowest, __m256i& highest,
                                                       __m128i& letters) {
  static_assert(kGroup == 4 || kGroup == 8);
  std::uint64_t word = 0;
  std::memcpy(&word, kDir > 0 ? a : a - (kGroup - 1), kGroup);
  __m128i letters_a = _mm_set_epi64x(0, static_cast<long long>(word));
  if constexpr (kDir < 0) {
    const __m128i reverse = kGroup == 8 ? _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1)
                                        : _mm_setr_epi8(3, 2, 1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    letters_a = _mm_shuffle_epi8(letters_a, reverse);
  }
  letters = _mm_or_si128(letters, letters_a);
  const __m128i rows = _mm_slli_epi16(_mm_and_si128(letters_a, _mm_set1_epi8(3)), 2);
  const __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(packed));
#pragma GCC unroll 8
  for (int j = 0; j < kGroup; ++j) {
    const std::uint8_t* centre = b + kDir * j;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - 8));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - 7));
    const __m128i letters_b = _mm_blend_epi32(low, high, 0x0C);
    letters = _mm_or_si128(letters, letters_b);
    const __m128i index =
        _mm_or_si128(_mm_shuffle_epi8(rows, _mm_set1_epi8(static_cast<char>(j))), letters_b);
    v = _mm256_adds_epi16(v, _mm256_cvtepi8_epi16(_mm_shuffle_epi8(table, index)));
    if (j == 0) {
      lowest = highest = v;
    } else {
      lowest = _mm256_min_epi16(lowest, v);
      highest = _mm256_max_epi16(highest, v);
    }
  }
}

template <int kDir, int kGroup>
__attribute__((target("avx2"))) LaneOutcome run_groups(const BaseScores& t, const LaneRound& r) {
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
  const __m128i letter_mask = _mm_set1_epi8(static_cast<char>(t.letter_mask));
  const unsigned a_mask = t.letter_mask;
  const std::int8_t* const packed = t.packed;
  const std::uint8_t* const a = r.a;
  const std::uint8_t* const b = r.b;
  __m128i letters = _mm_setzero_si128();
  unsigned a_letters = 0;

  LaneOutcome out;
  int n = 0;
  while (n < r.steps) {
    __m256i lowest, highest;
    if (n + kGroup <= r.steps) {
      full_group<kDir, kGroup>(packed, a + kDir * n, b + kDir * n, v, lowest, highest, letters);
      n += kGroup;
    } else {
      // The last steps, fewer than a group.
      const int group_end = std::min(n + kGroup, r.steps);
      v = _mm256_adds_epi16(v, step_scores<kDir>(packed, a, b, n++, letters, a_letters));
      lowest = highest = v;
      for (; n < group_end; ++n) {
        v = _mm256_adds_epi16(v, step_scores<kDir>(packed, a, b, n, letters, a_letters));
        lowest = _mm256_min_epi16(lowest, v);
        highest = _mm256_max_epi16(highest, v);
      }
    }
    if (!_mm_testz_si128(letters, letter_mask) || (a_letters & a_mask) != 0) {
      out.gave_up = true;
      return out;
    }
    raised = _mm256_or_si256(raised, _mm256_andnot_si256(dead, _mm256_cmpgt_epi16(highest, best)));
    dead = _mm256_or_si256(dead, _mm256_cmpgt_epi16(neg_x, lowest));
    if (!_mm256_testz_si256(raised, care)) {
      // Only the lanes before the first raising one still matter.
      const unsigned raised_bits = position_bits<kDir>(raised);
      care = _mm256_and_si256(live, lanes_of(position_bit, (raised_bits & (0u - raised_bits)) - 1));
    }
    const __m256i open_lanes = _mm256_andnot_si256(_mm256_or_si256(dead, raised), care);
    if (_mm256_testz_si256(open_lanes, open_lanes)) break;
  }
  out.raised = position_bits<kDir>(raised) & r.live;
  out.dead = position_bits<kDir>(_mm256_andnot_si256(raised, dead)) & r.live;
  return out;
}

// Groups of 8 steps where a false mark of raising is impossible, else of 4
// (short rounds with a small X).
template <int kDir>
LaneOutcome run(const BaseScores& t, const LaneRound& r) {
  const long long slack = static_cast<long long>(r.best) - r.neg_x + 1;
  if (7LL * t.gain <= slack) return run_groups<kDir, 8>(t, r);
  return run_groups<kDir, 4>(t, r);
}

}  // namespace

LaneOutcome run_right(const BaseScores& t, const LaneRound& r) { return run<1>(t, r); }
LaneOutcome run_left(const BaseScores& t, const LaneRound& r) { return run<-1>(t, r); }
#else
LaneOutcome run_right(const BaseScores&, const LaneRound&) { return {0, 0, true}; }
LaneOutcome run_left(const BaseScores&, const LaneRound&) { return {0, 0, true}; }
#endif

}  // namespace zelk::quick_lanes
