// The X-drop scores: the two quick estimates and the banded dynamic
// programming sweep shared by the two exact extensions and the score
// between two tuples.
//
// Recurrence (cell (i, j): i letters of s2 and j letters of s1 consumed, one
// gap state for both sequences, a gap of g letters costs open + (g-1) ext):
//   H(i,j) = S(j,i) + max(H(i-1,j-1), G(i-1,j-1))
//   G(i,j) = max(G(i-1,j) + ext, G(i,j-1) + ext, H(i,j-1) + open, H(i-1,j) + open)
//   H(0,0) = 0, G(0,0) = -inf (the sweep's value), H(0,j) = H(i,0) = -inf,
//   G(0,j) = open + (j-1) ext, G(i,0) = open + (i-1) ext.
//
// Storage: the band is kept by diagonal d = j - i. Step t holds the cells with
// min(i, j) = t: (t, t+d) for d >= 0 and (t-d, t) for d < 0. Four rows in
// the band buffer hold H and G of steps t-1 (hp, gq) and t (hc, gc); each row has
// one -inf pad cell on both sides so that neighbour reads need no edge test:
//
//   row: [pad | d = lo ... d = hi | pad]     4 rows back to back
//
// Neighbours: for d > 0 the cell above (i-1, j) is diagonal d+1 at step t-1
// and the cell to the left (i, j-1) diagonal d-1 at step t; for d < 0 the
// cell above is d+1 at step t and the left one d-1 at step t-1; diagonal 0
// takes both from step t-1. A cell beyond the end of either sequence is
// never computed and, by construction, never read.
#include "align/xdrop.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "align/quick_lanes.hpp"
#include "align/substitution_matrix.hpp"
#include "align/xdrop_band.hpp"
#include "core/nucleotide_code.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_QUICK_BLOCKS 1
#endif

namespace zelk {
namespace {

// The extension's best cell so far.
struct BestCell {
  int score;
  int i = 0;  // s2 letters used
  int j = 0;  // s1 letters used
  bool found = false;
};

struct SweepInput {
  const Parameters* gp;
  const std::uint8_t* s1;
  const std::uint8_t* s2;
  int b1;  // symbol j of s1 is s1[b1 + kDir * j]
  int b2;  // symbol i of s2 is s2[b2 + kDir * i]
  int l1;
  int l2;
  int dlo;  // band [dlo, dhi], dlo <= 0 <= dhi
  int dhi;
  int X;
  int forbid;  // the self-aligned diagonal (used only by the kSelf kernels)
};

enum class SweepEnd { kFinished, kStopped };

inline int max4(int a, int b, int c, int d) { return std::max(std::max(a, b), std::max(c, d)); }

// H of one step on the diagonals [from, to]: hc[d] = score(d) + max(hp[d], gq[d]).
// score(d) is the substitution score of diagonal d.
template <typename Score>
inline void h_cells(int* __restrict hc, const int* __restrict hp, const int* __restrict gq,
                    int from, int to, Score score) {
  for (int d = from; d <= to; ++d) hc[d] = score(d) + std::max(hp[d], gq[d]);
}

// G of one step on the diagonals [from, to], from >= 1, in increasing d:
//   gc[d] = max(gq[d + 1] + ext, gc[d - 1] + ext, hc[d - 1] + open, hp[d + 1] + open),
// computed as max(max(gq[d + 1], gc[d - 1]) + ext, max(hc[d - 1], hp[d + 1]) + open)
// (the same integer: max(a, b) + c is one of the sums a + c, b + c), with
// gc[d - 1] carried in a register instead of being read back from the row
// just written.
inline void g_cells_up(int* __restrict gc, const int* __restrict gq, const int* __restrict hc,
                       const int* __restrict hp, int from, int to, int open, int ext) {
  if (from > to) return;
  int g = gc[from - 1];
  for (int d = from; d <= to; ++d) {
    g = std::max(std::max(gq[d + 1], g) + ext, std::max(hc[d - 1], hp[d + 1]) + open);
    gc[d] = g;
  }
}

// The mirror for the diagonals [to, from], from <= -1, in decreasing d:
//   gc[d] = max(gc[d + 1] + ext, gq[d - 1] + ext, hp[d - 1] + open, hc[d + 1] + open).
inline void g_cells_down(int* __restrict gc, const int* __restrict gq, const int* __restrict hc,
                         const int* __restrict hp, int from, int to, int open, int ext) {
  if (from < to) return;
  int g = gc[from + 1];
  for (int d = from; d >= to; --d) {
    g = std::max(std::max(gq[d - 1], g) + ext, std::max(hp[d - 1], hc[d + 1]) + open);
    gc[d] = g;
  }
}

// One banded sweep. kDir: +1 forwards (right, between), -1 backwards (left).
// kSelf: one diagonal aligns letters with themselves and gets H = -inf.
// kExtend: every new H is compared with best, in the order of computation.
// On kFinished, *end_score holds max(H, G) of diagonal l1 - l2 at the last
// step (kMinusInfinity if it died); it is only meaningful for between-tuples.
template <int kDir, bool kSelf, bool kExtend>
SweepEnd band_sweep(const SweepInput& in, int* rows, BestCell* best, int* end_score) {
  const Parameters& gp = *in.gp;
  const auto& M = gp.gp_substitution_matrix;
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const std::uint8_t* const s1 = in.s1;
  const std::uint8_t* const s2 = in.s2;
  const int b1 = in.b1;
  const int b2 = in.b2;
  const int l1 = in.l1;
  const int l2 = in.l2;
  const int dlo = in.dlo;
  const int dhi = in.dhi;
  const int neg_x = -in.X;
  const int forbid = in.forbid;

  const int row = dhi - dlo + 3;
  // Row pointers shifted so that r[d] is diagonal d, r[dlo - 1] and r[dhi + 1] the pads.
  int* hp = rows + 0 * row + 1 - dlo;
  int* gq = rows + 1 * row + 1 - dlo;
  int* hc = rows + 2 * row + 1 - dlo;
  int* gc = rows + 3 * row + 1 - dlo;
  for (int k = 0; k < 4 * row; ++k) rows[k] = kMinusInfinity;
  for (int d = dlo; d <= dhi; ++d) {
    hp[d] = xdrop_band::start_h(d);
    gq[d] = xdrop_band::start_g(d, open, ext);
  }

  int top = dhi;
  int bottom = dlo;
  const int steps = std::min(l1, l2);
  for (int t = 1; t <= steps; ++t) {
    int hi = std::min(top, l1 - t);
    int lo = std::max(bottom, t - l2);
    if (lo > hi) {
      // Every live diagonal lies beyond an end; nothing can be computed again.
      if (end_score != nullptr) *end_score = kMinusInfinity;
      return SweepEnd::kFinished;
    }

    // H, from the highest diagonal down.
    if constexpr (!kExtend) {
      // No best cell to follow: the order of the cells does not matter.
      if (hi >= 0) {
        const auto& mcol = M;
        const int c2 = s2[b2 + kDir * t];
        const std::uint8_t* const a = s1 + b1 + kDir * t;  // letter of diagonal d: a[kDir * d]
        h_cells(hc, hp, gq, std::max(lo, 0), hi, [&](int d) { return mcol[a[kDir * d]][c2]; });
      }
      if (lo < 0) {
        const auto& mrow = M[s1[b1 + kDir * t]];
        const std::uint8_t* const b = s2 + b2 + kDir * t;  // letter of diagonal d: b[-kDir * d]
        h_cells(hc, hp, gq, lo, std::min(hi, -1), [&](int d) { return mrow[b[-kDir * d]]; });
      }
      if constexpr (kSelf) {
        if (forbid >= lo && forbid <= hi) hc[forbid] = kMinusInfinity;
      }
    } else if (hi >= 0) {
      const int c2 = s2[b2 + kDir * t];
      for (int d = hi, last = std::max(lo, 0); d >= last; --d) {
        const int j = t + d;
        int h = M[s1[b1 + kDir * j]][c2] + std::max(hp[d], gq[d]);
        if constexpr (kSelf) {
          if (d == forbid) h = kMinusInfinity;
        }
        hc[d] = h;
        if constexpr (kExtend) {
          if (h > best->score) {
            best->score = h;
            best->i = t;
            best->j = j;
            best->found = true;
          }
        }
      }
    }
    if (kExtend && lo < 0) {
      const auto& mrow = M[s1[b1 + kDir * t]];
      for (int d = std::min(hi, -1); d >= lo; --d) {
        const int i = t - d;
        int h = mrow[s2[b2 + kDir * i]] + std::max(hp[d], gq[d]);
        if constexpr (kSelf) {
          if (d == forbid) h = kMinusInfinity;
        }
        hc[d] = h;
        if constexpr (kExtend) {
          if (h > best->score) {
            best->score = h;
            best->i = i;
            best->j = t;
            best->found = true;
          }
        }
      }
    }

    xdrop_band::drop_band_edges(hp, gq, hc, gc, t, l1, l2, neg_x, top, bottom);
    if (top == bottom) return SweepEnd::kStopped;

    // G: diagonal 0, then upwards, then downwards.
    hi = std::min(top, l1 - t);
    lo = std::max(bottom, t - l2);
    if (lo <= 0 && 0 <= hi) gc[0] = max4(gq[1] + ext, gq[-1] + ext, hp[-1] + open, hp[1] + open);
    g_cells_up(gc, gq, hc, hp, std::max(lo, 1), hi, open, ext);
    g_cells_down(gc, gq, hc, hp, std::min(hi, -1), lo, open, ext);

    std::swap(hp, hc);
    std::swap(gq, gc);
  }
  if (end_score != nullptr) {
    const int D = l1 - l2;
    *end_score = (D >= bottom && D <= top) ? std::max(hp[D], gq[D]) : kMinusInfinity;
  }
  return SweepEnd::kFinished;
}

template <int kDir, bool kExtend>
SweepEnd run_sweep(SweepInput& in, std::span<int> band, BestCell* best, int* end_score) {
  in.forbid = xdrop_band::self_diagonal(in.s1, in.b1, in.s2, in.b2, kDir);
  int* rows = band.data();
  if (in.forbid >= in.dlo && in.forbid <= in.dhi) {
    return band_sweep<kDir, true, kExtend>(in, rows, best, end_score);
  }
  return band_sweep<kDir, false, kExtend>(in, rows, best, end_score);
}

template <int kDir>
void extend(const Parameters& gp, const std::uint8_t* s1, int p1, int l1, const std::uint8_t* s2,
            int p2, int l2, int X, int* best, int* end1, int* end2, std::span<int> band) {
  if (l1 <= 0 || l2 <= 0) return;
  const int capacity = xdrop_band::capacity(band);
  if (capacity < 1) return;
  const int spare = std::max(0, std::min(gp.gp_delta + 1, (capacity - 1) / 2));
  SweepInput in{&gp,   s1, s2, kDir > 0 ? p1 - 1 : p1, kDir > 0 ? p2 - 1 : p2, l1, l2, -spare,
                spare, X,  0};
  BestCell cell{*best};
  run_sweep<kDir, true>(in, band, &cell, nullptr);
  if (cell.found) {
    *best = cell.score;
    *end1 = p1 + kDir * cell.j;
    *end2 = p2 + kDir * cell.i;
  }
}

// What a quick estimate has found so far.
struct QuickState {
  int best;
  int k = 0;      // index (right) or step (left) of the best position
  int dbest = 0;  // diagonal of the best position
  bool found = false;
};

// Walks that prove long go on in blocks of 16 steps tested at once (SSSE3,
// chosen at run time): the 16 step scores come from one byte shuffle of a
// 4 x 4 table and their prefix sums from four byte shifts, and a block whose
// prefixes neither fall below -X nor rise above the best adds its sum; any
// other block (a break, a new best, a letter other than a base) is walked
// step by step. Most walks of the default settings end within a few steps,
// so the first kHeadSteps are always plain.
constexpr int kHeadSteps = 16;
constexpr int kBlockSteps = 16;

bool quick_blocks_available() {
#ifdef ZELK_QUICK_BLOCKS
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
#else
  return false;
#endif
}

#ifdef ZELK_QUICK_BLOCKS
// The next 16 steps at once, with `lifted` = score + X, at least 0 and at
// most lifted_best here: returns how many of them (from the first) keep
// every prefix inside [0, lifted_best] and adds their scores to `lifted`.
// The step after them falls below -X or raises the best and is walked by the
// caller; -1 when a letter does not pass t's mask. The letters of step n
// are a[kDir * n] and b[kDir * n].
template <int kDir>
__attribute__((target("ssse3"))) int quiet_steps(const quick_lanes::BaseScores& t,
                                                  const std::uint8_t* a,
                                                  const std::uint8_t* b, unsigned& lifted,
                                                  unsigned lifted_best) {
  __m128i va, vb;
  if constexpr (kDir > 0) {
    va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  } else {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    va = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a - 15)), reverse);
    vb = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b - 15)), reverse);
  }
  const __m128i mask = _mm_set1_epi8(static_cast<char>(t.letter_mask));
  const __m128i other = _mm_and_si128(_mm_or_si128(va, vb), mask);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(other, _mm_setzero_si128())) != 0xFFFF) return -1;
  const __m128i three = _mm_set1_epi8(3);
  // (a & 3) < 4, so the 16-bit shift keeps every index inside its byte.
  const __m128i index =
      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(va, three), 2), _mm_and_si128(vb, three));
  __m128i p = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(t.packed)), index);
  p = _mm_add_epi8(p, _mm_slli_si128(p, 1));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 2));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 4));
  p = _mm_add_epi8(p, _mm_slli_si128(p, 8));
  // The prefixes lie within [-112, 112]: bounds beyond a byte are clamped
  // to bounds that no prefix reaches either.
  const int low = std::max(-static_cast<int>(lifted), -127);
  const int high = static_cast<int>(std::min<unsigned>(lifted_best - lifted, 127u));
  const __m128i out = _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(low)), p),
                                   _mm_cmpgt_epi8(p, _mm_set1_epi8(static_cast<char>(high))));
  const unsigned flagged = static_cast<unsigned>(_mm_movemask_epi8(out));
  const int quiet = flagged == 0 ? kBlockSteps : __builtin_ctz(flagged);
  if (quiet == 0) return 0;
  alignas(16) std::int8_t prefix[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(prefix), p);
  lifted += static_cast<unsigned>(prefix[quiet - 1]);
  return quiet;
}
#endif

// Scores lifted by X stay far from overflow while X, the best and the start
// of every walk lie within kLiftLimit of 0.
constexpr int kLiftLimit = 1 << 28;

bool liftable(int X, int best) {
  return X >= 0 && X <= kLiftLimit && best >= -X && best <= kLiftLimit;
}

// One diagonal's walk from its first letters a and b, kDir letters a step:
// adds the step scores to `score` until it falls below -X, raising q's best
// on the way. Returns the steps done (the step that falls is not counted).
// While the best is at least -X, "below -X" and "above the best" are the two
// ends of one unsigned range around the score lifted by X, so a step costs a
// single test; a best below -X (a caller's start) takes the plain loop, as
// the caller's `lift` (set once per estimate: the best only grows) tells.
// Long walks go on in blocks where `blocks` is given.
template <int kDir>
int walk_diagonal(const SubstitutionMatrix& M, const std::uint8_t* a, const std::uint8_t* b,
                  int steps, int X, int start, int d, int& score, QuickState& q,
                  bool lift, quick_lanes::BaseScores* blocks) {
  const int neg_x = -X;
  if (!lift || score < -kLiftLimit) {
    for (int n = 0; n < steps; ++n) {
      score += M[a[kDir * n]][b[kDir * n]];
      if (score < neg_x) return n;
      if (score > q.best) {
        q.best = score;
        q.k = start + n;
        q.dbest = d;
        q.found = true;
      }
    }
    return steps;
  }
  // lifted = score + X, compared as unsigned with best + X: a lifted score
  // below 0 wraps above every best.
  unsigned lifted = static_cast<unsigned>(score + X);
  unsigned lifted_best = static_cast<unsigned>(q.best + X);
  // Steps [from, to) one at a time; returns the step that falls below -X, or
  // -1. The letters of step n sit at base[i] with i = kDir * (n - to): the
  // counter that moves towards 0 is the loop's only bookkeeping.
  auto plain_steps = [&](int from, int to) {
    const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(kDir) * to;
    const std::uint8_t* a_base = a + shift;
    const std::uint8_t* b_base = b + shift;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(kDir) * (from - to); i != 0; i += kDir) {
      lifted += static_cast<unsigned>(M[a_base[i]][b_base[i]]);
      if (lifted > lifted_best) [[unlikely]] {
        const int n = to + static_cast<int>(kDir * i);
        if (static_cast<int>(lifted) < 0) return n;
        lifted_best = lifted;
        q.best = static_cast<int>(lifted) - X;
        q.k = start + n;
        q.dbest = d;
        q.found = true;
      }
    }
    return -1;
  };
  int n = 0;
  int fell = -1;
#ifdef ZELK_QUICK_BLOCKS
  if (blocks != nullptr && steps >= kHeadSteps + kBlockSteps) {
    fell = plain_steps(0, kHeadSteps);
    n = kHeadSteps;
    if (fell < 0 && !blocks->built) quick_lanes::build_base_scores(M, *blocks);
    if (fell < 0 && blocks->fits_blocks) {
      // A block's quiet steps are taken at once, the rest of it one by one.
      for (; n + kBlockSteps <= steps; n += kBlockSteps) {
        auto block = [&] { return quiet_steps<kDir>(*blocks, a + kDir * n, b + kDir * n, lifted, lifted_best); };
        int quiet = block();
        if (quiet < 0 && quick_lanes::admit_lowercase(M, *blocks)) quiet = block();
        if (quiet == kBlockSteps) continue;
        fell = plain_steps(n + std::max(quiet, 0), n + kBlockSteps);
        if (fell >= 0) break;
      }
    }
  }
#else
  (void)blocks;
#endif
  if (fell < 0) fell = plain_steps(n, steps);
  score = static_cast<int>(lifted) - X;
  return fell < 0 ? steps : fell;
}

// Position n of the walk order 0, 1, -1, 2, -2, ... as a diagonal.
constexpr int order_diagonal(int n) { return n == 0 ? 0 : ((n & 1) != 0 ? (n + 1) / 2 : -(n / 2)); }

// Address of s + offset as an integer (the two sequences may be different arrays).
std::intptr_t address(const std::uint8_t* s, long offset) {
  return static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(s)) + offset;
}

// A round of lanes for the positions from `first` on, from q's best, when
// every lane's walk has its whole L - start steps inside both rooms and the
// scores fit the lanes; false when the walks must go one at a time.
template <int kDir>
bool lane_round(const Parameters& gp, const std::uint8_t* s1, long p1, int size1,
                const std::uint8_t* s2, long p2, int size2, int L, int X, int first,
                const QuickState& q, quick_lanes::LaneRound& r) {
  const int start = q.k + (kDir > 0 ? 0 : 1);
  const int steps = L - start;
  if (steps <= 0) return false;
  constexpr int kReach = quick_lanes::kPositions / 2;  // the diagonals +-1 .. +-8
  // The letters read: s1 from o1 on and s2 within kReach of o2 + kDir * n,
  // for n < steps.
  const long o1 = p1 + kDir * start;
  const long o2 = p2 + kDir * start;
  const long last1 = o1 + kDir * (steps - 1);
  const long last2 = o2 + kDir * (steps - 1);
  if (std::min(o1, last1) < 0 || std::max(o1, last1) >= size1) return false;
  if (std::min(o2, last2) - kReach < 0 || std::max(o2, last2) + kReach >= size2) return false;
  const long long span = std::llabs(static_cast<long long>(q.best)) + std::llabs(gp.gp_gap_open) +
                         std::llabs(static_cast<long long>(gp.gp_gap_extend)) *
                             (kReach + std::llabs(static_cast<long long>(q.dbest)));
  if (X > quick_lanes::kLaneScoreLimit || span > quick_lanes::kLaneScoreLimit) return false;
  const int last = std::min(2 * gp.gp_delta, quick_lanes::kPositions);
  unsigned live = ((2u << (last - 1)) - 1) & ~((1u << (first - 1)) - 1);
  // A diagonal that aligns letters with themselves walks no step.
  const std::intptr_t self =
      kDir > 0 ? address(s1, o1) - address(s2, o2) : address(s2, o2) - address(s1, o1);
  if (self != 0 && self >= -kReach && self <= kReach) {
    const int d = static_cast<int>(self);
    live &= ~(1u << ((d > 0 ? 2 * d - 1 : -2 * d) - 1));
  }
  r = quick_lanes::LaneRound{s1 + o1, s2 + o2, steps, -X, q.best, gp.gp_gap_open,
                             gp.gp_gap_extend, q.dbest, live};
  return true;
}

// A quick estimate in direction kDir: the right one walks s1[p1 + n] against
// s2[p2 + d + n] from n = the best index on, the left one s1[p1 - n] against
// s2[p2 - d - n] from the step after the best one.
template <int kDir>
void quick_estimate(const Parameters& gp, const std::uint8_t* s1, int p1, int l1, int size1,
                    const std::uint8_t* s2, int p2, int l2, int size2, int X, int* best, int* end1,
                    int* end2, QuickWalkForm form, quick_lanes::BaseScores& scores) {
  const int delta = gp.gp_delta;
  const int L = std::min(l1, l2) - delta;
  if (L <= 0) return;
  const auto& M = gp.gp_substitution_matrix;
  QuickState q{*best};
  quick_lanes::BaseScores* const blocks =
      form != QuickWalkForm::kPlain ? &scores : nullptr;
  bool use_lanes = form == QuickWalkForm::kLanes && delta >= 1;
  const bool lift = liftable(X, q.best);
  int score = 0;
  for (int n = 0; n <= 2 * delta; ++n) {
    if (use_lanes && n >= 1 && n <= quick_lanes::kPositions) {
      quick_lanes::LaneRound round;
      if (lane_round<kDir>(gp, s1, p1, size1, s2, p2, size2, L, X, n, q, round)) {
        if (!scores.built) quick_lanes::build_base_scores(M, scores);
        auto run = [&] {
          if (!scores.fits_lanes) return quick_lanes::LaneOutcome{0, 0, true};
          return kDir > 0 ? quick_lanes::run_right(scores, round) : quick_lanes::run_left(scores, round);
        };
        quick_lanes::LaneOutcome out = run();
        if (out.gave_up && quick_lanes::admit_lowercase(M, scores)) out = run();
        if (out.gave_up) {
          use_lanes = false;
        } else {
          // The walks in order: those that die leave q as it is; the first
          // that raises the best is walked below; one that reaches the end
          // ends the estimate, as its walk would.
          const int last = std::min(2 * delta, quick_lanes::kPositions);
          const unsigned range = ((2u << (last - 1)) - 1) & ~((1u << (n - 1)) - 1);
          const unsigned open = range & ~((out.dead | ~round.live) & ~out.raised);
          if (open == 0) {
            n = last;
            continue;
          }
          const int k = __builtin_ctz(open) + 1;
          if ((out.raised & (1u << (k - 1))) == 0) break;
          n = k;
        }
      }
    }
    const int d = order_diagonal(n);
    if (d != 0) score = q.best + gp.gp_gap_open + std::abs(d - q.dbest) * gp.gp_gap_extend;
    // On the left the best position's own letter is not aligned again.
    const int start = q.k + (kDir > 0 ? 0 : 1);
    const long o1 = static_cast<long>(p1) + kDir * static_cast<long>(start);
    const long o2 = static_cast<long>(p2) + kDir * (static_cast<long>(d) + start);
    // Both offsets move by one per step, so the walk stays inside both rooms
    // up to the nearer end; a self-aligned diagonal (same address) is so
    // from its first cell on, and its walk ends at once.
    const long room = kDir > 0 ? std::min(static_cast<long>(size1) - o1, static_cast<long>(size2) - o2)
                               : std::min(o1, o2) + 1;
    const bool inside = kDir > 0 ? o1 >= 0 && o2 >= 0 : o1 < size1 && o2 < size2;
    const int steps = static_cast<int>(std::min<long>(L - start, std::max(room, 0L)));
    int n_done = 0;
    if (steps > 0 && inside && s1 + o1 != s2 + o2) {
      n_done = walk_diagonal<kDir>(M, s1 + o1, s2 + o2, steps, X, start, d, score, q, lift, blocks);
    }
    if (start + n_done >= L) break;
  }
  if (q.found) {
    *best = q.best;
    *end1 = p1 + kDir * q.k + (kDir > 0 ? 1 : 0);
    *end2 = p2 + kDir * (q.dbest + q.k) + (kDir > 0 ? 1 : 0);
  }
}

}  // namespace

QuickWalkForm quick_walk_form() {
  if (quick_lanes::available()) return QuickWalkForm::kLanes;
  if (quick_blocks_available()) return QuickWalkForm::kBlocks;
  return QuickWalkForm::kPlain;
}

namespace {
// The form asked for, or the fastest below it that this processor runs.
QuickWalkForm runnable(QuickWalkForm form) {
  return std::min(form, quick_walk_form());
}
}  // namespace

void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2,
                                         QuickWalkForm form) {
  quick_lanes::BaseScores scores;
  quick_estimate<1>(gp, s1, p1, l1, size1, s2, p2, l2, size2, X, best, end1, end2, runnable(form),
                    scores);
}

void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2,
                                        QuickWalkForm form) {
  quick_lanes::BaseScores scores;
  quick_estimate<-1>(gp, s1, p1, l1, size1, s2, p2, l2, size2, X, best, end1, end2, runnable(form),
                     scores);
}

void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2,
                                         quick_lanes::BaseScores& scores) {
  static const QuickWalkForm form = quick_walk_form();
  quick_estimate<1>(gp, s1, p1, l1, size1, s2, p2, l2, size2, X, best, end1, end2, form, scores);
}

void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2) {
  quick_lanes::BaseScores scores;
  right_alignment_quick_score_bounded(gp, s1, p1, l1, size1, s2, p2, l2, size2, X, best, end1,
                                      end2, scores);
}

void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2,
                                        quick_lanes::BaseScores& scores) {
  static const QuickWalkForm form = quick_walk_form();
  quick_estimate<-1>(gp, s1, p1, l1, size1, s2, p2, l2, size2, X, best, end1, end2, form, scores);
}

void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2) {
  quick_lanes::BaseScores scores;
  left_alignment_quick_score_bounded(gp, s1, p1, l1, size1, s2, p2, l2, size2, X, best, end1, end2,
                                     scores);
}

void right_alignment_quick_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                 const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                 int* end1, int* end2) {
  // The room bounds every read after the start; only the start of s2 can be
  // passed (negative diagonals start at p2 + d).
  right_alignment_quick_score_bounded(gp, s1, p1, l1, p1 + std::max(l1, 0), s2, p2, l2,
                                      p2 + std::max(l2, 0), X, best, end1, end2);
}

void left_alignment_quick_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                const std::uint8_t* s2, int p2, int l2, int X, int* best, int* end1,
                                int* end2) {
  // Without sizes only the letters before p1 and p2 are known to exist: a
  // negative diagonal's step that would face s2[p2] or later ends its walk.
  left_alignment_quick_score_bounded(gp, s1, p1, l1, p1, s2, p2, l2, p2, X, best, end1, end2);
}

void left_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                    const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                    int* end1, int* end2, std::span<int> band) {
  extend<-1>(gp, s1, p1, l1, s2, p2, l2, X, best, end1, end2, band);
}

void right_alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                     const std::uint8_t* s2, int p2, int l2, int X, int* best,
                                     int* end1, int* end2, std::span<int> band) {
  extend<1>(gp, s1, p1, l1, s2, p2, l2, X, best, end1, end2, band);
}

namespace {

int between_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                  const std::uint8_t* s2, int p2, int l2, int X, std::span<int> band, bool vector) {
  l1 = std::max(l1, 0);
  l2 = std::max(l2, 0);
  if (l1 == 0 || l2 == 0) {
    const int L = std::max(l1, l2);
    if (L == 0) return 0;
    const long long gap =
        static_cast<long long>(gp.gp_gap_open) + static_cast<long long>(L - 1) * gp.gp_gap_extend;
    return static_cast<int>(std::max<long long>(gap, kMinusInfinity));
  }
  int dlo = 0;
  int dhi = 0;
  if (!xdrop_band::between_band(gp, l1, l2, band, &dlo, &dhi)) return kMinusInfinity;
  int score = 0;
  if (vector &&
      xdrop_band::vector_between_score(gp, s1, p1, l1, s2, p2, l2, X, dlo, dhi, band, &score)) {
    return score;
  }
  SweepInput in{&gp, s1, s2, p1 - 1, p2 - 1, l1, l2, dlo, dhi, X, 0};
  int end_score = kMinusInfinity;
  if (run_sweep<1, false>(in, band, nullptr, &end_score) == SweepEnd::kStopped) return -X;
  return end_score;
}

}  // namespace

int alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                              const std::uint8_t* s2, int p2, int l2, int X, std::span<int> band) {
  return between_score(gp, s1, p1, l1, s2, p2, l2, X, band, true);
}

int alignment_SG_score_Border_portable(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                                       const std::uint8_t* s2, int p2, int l2, int X,
                                       std::span<int> band) {
  return between_score(gp, s1, p1, l1, s2, p2, l2, X, band, false);
}

}  // namespace zelk
