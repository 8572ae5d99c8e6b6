// Exact side extensions in lanes. Each lane computes, at its own step t, the
// cells that the one-task sweep of xdrop.cpp computes (H from the highest
// diagonal down, the X-drop edge test, G), from the same terms, and minus
// infinity in every other cell of the common band; the one-task sweep reads
// no cell outside its live range but dead and pad cells, which are minus
// infinity in both. The best cell is the one-task sweep's: the greatest H,
// the first in its order of computation (earliest step, then highest
// diagonal), taken only when strictly above the best so far.
//
// Cells are 16-bit. A task runs in a lane only when every value of its sweep
// provably fits (see fits_narrow): then minus infinity is -32768, sums
// saturate, and a value that comes from minus infinity stays below every
// value of a path, below -X and below the start best, as the 32-bit one
// does, so every comparison comes out the same.
#include "align/extension_lanes.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "align/avx2_cells.hpp"
#include "align/substitution_matrix.hpp"
#include "align/xdrop.hpp"
#include "align/xdrop_band.hpp"
#include "core/nucleotide_code.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define ZELK_EXTENSION_LANES 1
#endif

namespace zelk {
namespace {

constexpr int kLaneCount = 16;
// Longer rooms and wider bands go one by one.
constexpr int kMaxRoom = 400;
constexpr int kMaxSpare = 32;
constexpr int kRing = 512;  // ring positions of a lane's letters: more than a room and a band
static_assert(kRing > kMaxRoom + 2 * kMaxSpare + 2);

// The one-task sweep.
template <int kDir>
void one_task(const Parameters& gp, SideTask& k, std::span<int> band) {
  if constexpr (kDir > 0) {
    right_alignment_SG_score_Border(gp, k.s1, k.p1, k.l1, k.s2, k.p2, k.l2, k.X, &k.best, &k.end1,
                                    &k.end2, band);
  } else {
    left_alignment_SG_score_Border(gp, k.s1, k.p1, k.l1, k.s2, k.p2, k.l2, k.X, &k.best, &k.end1,
                                   &k.end2, band);
  }
}

// The diagonals on each side of 0 that the one-task sweep keeps for this buffer.
int band_spare(const Parameters& gp, std::span<const int> band) {
  const int capacity = xdrop_band::capacity(band);
  return std::max(0, std::min(gp.gp_delta + 1, (capacity - 1) / 2));
}

// The largest absolute base score or gap cost, or -1 when a gap cost is
// positive (then no bound holds) or a base score does not fit a byte.
int largest_cost(const Parameters& gp) {
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const int m = gp.gp_substitution_matrix[a][b];
      if (m < -128 || m > 127) return -1;
    }
  }
  const long long largest = xdrop_band::largest_step_cost(gp);
  return largest > 4096 ? -1 : static_cast<int>(largest);
}

// A path to a cell of a task's sweep aligns at most n = max(l1, l2) letters
// of each side, plus a start gap of at most `spare` letters: its score lies
// within (2n + spare) x largest of 0. A value from minus infinity gains at
// most n x largest (one match a step). Both stay apart, and apart from -X
// and the start best, when this holds.
bool fits_narrow(int largest, int spare, const SideTask& k) {
  const long long n = std::max(k.l1, k.l2);
  const long long bound = (3 * n + spare + 2) * largest + std::llabs(static_cast<long long>(k.X)) +
                          std::llabs(static_cast<long long>(k.best));
  return bound < 32000;
}

#ifdef ZELK_EXTENSION_LANES

using avx2_cells::ld;
using avx2_cells::st;
using Lanes = avx2_cells::NarrowCells;
using Cell = Lanes::Cell;
constexpr Cell kDead = Lanes::kDead;
constexpr Cell kSign = Lanes::kSign;

// The lanes' live ranges [lo, hi] of a step (lo > hi where empty), with the
// form that `outside` tests (u = d - base against span, both moved by the
// sign bit so that one signed comparison tests 0 <= d - lo <= hi - lo), the
// union of the ranges that are not empty, and the empty lanes.
struct Live {
  __m256i lo, hi, base, span;
  int ulo, uhi;
  unsigned empty;
};
ZELK_AVX2 inline Live live_ranges(const Cell* bottom, const Cell* top, const Cell* left1,
                                  const Cell* left2) {
  Live r;
  r.lo = _mm256_max_epi16(ld(bottom), _mm256_sub_epi16(_mm256_setzero_si256(), ld(left2)));
  r.hi = _mm256_min_epi16(ld(top), ld(left1));
  const __m256i empty = _mm256_cmpgt_epi16(r.lo, r.hi);
  const __m256i sign = Lanes::set1(kSign);
  const __m256i lo = _mm256_blendv_epi8(r.lo, Lanes::set1(Lanes::kEmptyLo), empty);
  r.base = _mm256_xor_si256(lo, sign);
  r.span = _mm256_xor_si256(_mm256_andnot_si256(empty, _mm256_sub_epi16(r.hi, r.lo)), sign);
  r.ulo = Lanes::least(lo);
  r.uhi = Lanes::greatest(_mm256_blendv_epi8(r.hi, Lanes::set1(Lanes::kEmptyHi), empty));
  r.empty = Lanes::lane_bits(empty);
  return r;
}
ZELK_AVX2 inline __m256i keep_live(__m256i v, int d, const Live& live, __m256i minf) {
  const __m256i u = _mm256_sub_epi16(Lanes::set1(d), live.base);
  return _mm256_blendv_epi8(v, minf, _mm256_cmpgt_epi16(u, live.span));
}

// The lanes of `wide` whose edge diagonal, unless beyond an end, has H below
// -X (vx) at this step (hc) and the last (hp).
ZELK_AVX2 inline __m256i edge_dies(__m256i edge, __m256i beyond, __m256i wide, __m256i vx,
                                   const Cell* hc, const Cell* hp) {
  const __m256i below = _mm256_and_si256(_mm256_cmpgt_epi16(vx, Lanes::edge_cells(hc, edge)),
                                         _mm256_cmpgt_epi16(vx, Lanes::edge_cells(hp, edge)));
  return _mm256_andnot_si256(beyond, _mm256_and_si256(wide, below));
}

// Letter codes whose sum indexes the byte table: 4 a in the top byte and
// 0x80 below (a shuffle index that gives 0) for s1, b in the top byte for s2.
template <bool kFirst>
constexpr Cell letter_code(std::uint8_t c) {
  return static_cast<Cell>(kFirst ? ((c & 3) << 10) | 0x80 : (c & 3) << 8);
}

// Letters from+1 .. to of one side of lane l (letter j at src[kDir * j]),
// coded, into the ring column of the lane from position base + from + 1 on.
// False when one of them is not a base (nor, where the matrix scores both
// cases alike, a lowercase base): the byte table cannot score it.
template <int kDir, bool kFirst>
ZELK_AVX2 bool put_letters(Cell* ring, int l, int base, const std::uint8_t* src, int from, int to,
                           unsigned case_bit) {
  constexpr int kMask = kRing - 1;
  const std::uint8_t other = static_cast<std::uint8_t>(~(case_bit | 3u));
  int j = from + 1;
  for (; j + 15 <= to; j += 16) {
    // Letters j .. j + 15, in step order.
    __m128i v;
    if constexpr (kDir > 0) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    } else {
      const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
      v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src - j - 15)), reverse);
    }
    if (!_mm_testz_si128(v, _mm_set1_epi8(static_cast<char>(other)))) return false;
    __m256i c = _mm256_and_si256(_mm256_cvtepu8_epi16(v), Lanes::set1(3));
    c = kFirst ? _mm256_or_si256(_mm256_slli_epi16(c, 10), Lanes::set1(0x80)) : _mm256_slli_epi16(c, 8);
    alignas(32) std::array<Cell, 16> codes;
    st(codes.data(), c);
    const int at = (base + j) & kMask;
    if (at + 15 < kRing) {
      Cell* p = ring + at * kLaneCount + l;
      for (int k = 0; k < 16; ++k, p += kLaneCount) *p = codes[k];
    } else {
      for (int k = 0; k < 16; ++k) ring[((at + k) & kMask) * kLaneCount + l] = codes[k];
    }
  }
  for (; j <= to; ++j) {
    const std::uint8_t c = src[kDir * j];
    if ((c & other) != 0) return false;
    ring[((base + j) & kMask) * kLaneCount + l] = letter_code<kFirst>(c);
  }
  return true;
}

// One side of lane l with the letters that its step reads (up to `needed`,
// within its room), 16 more at a time; false as put_letters.
template <int kDir, bool kFirst>
ZELK_AVX2 bool top_up(Cell* ring, int l, int base, const std::uint8_t* src, int& filled, int room,
                      int needed, unsigned case_bit) {
  if (filled >= std::min(room, needed)) return true;
  const int to = std::min(room, filled + (needed - filled + 15) / 16 * 16);  // whole blocks
  if (!put_letters<kDir, kFirst>(ring, l, base, src, filled, to, case_bit)) return false;
  filled = to;
  return true;
}

// The tasks queue[0, n) (indexes into tasks, all fitting the lanes) swept in
// the lanes; a lane that ends takes the next task at the next step. Lane l's
// task, started after global step T0, is at its own step t = T - T0 at global
// step T; its letters sit in ring positions T0 + 1 on, so that position T + d
// holds its letter t + d for every lane at once.
//
// A lane's letters are put in the ring 16 at a time as its steps come to
// need them (most extensions stop long before their rooms end). A task that
// meets a letter the byte table cannot score leaves its lane and is listed
// in gave_up, its results untouched, for the one-task sweep.
template <int kDir>
ZELK_AVX2 void sweep_lanes(const Parameters& gp, std::span<SideTask> tasks, const int* queue,
                           int n, int spare, unsigned case_bit, std::vector<int>& gave_up,
                           int* work) {
  constexpr int kN = kLaneCount;
  constexpr int kMask = kRing - 1;
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const int width = 2 * spare + 3;
  const int row = width * kN;
  Cell* const cells = reinterpret_cast<Cell*>(work);
  Cell* hp = cells + 0 * row + (spare + 1) * kN;
  Cell* gq = cells + 1 * row + (spare + 1) * kN;
  Cell* hc = cells + 2 * row + (spare + 1) * kN;
  Cell* gc = cells + 3 * row + (spare + 1) * kN;
  Cell* const A = cells + 4 * row;  // A[(position & kMask) * kN + lane]
  Cell* const B = A + kRing * kN;
  // The idle lanes' cells are read with the others' and then ignored.
  std::fill(cells, cells + 4 * row, kDead);

  alignas(32) std::array<Cell, kN> top, bottom, left1{}, left2{}, neg_x{}, best{};
  // The best cell of each lane: its step as the s1 letters then left
  // (left1; -1 while none), and its diagonal.
  alignas(32) std::array<Cell, kN> best_left1{}, best_d{};
  std::array<int, kN> task{}, start_step{};
  // Letters put in the ring so far, and those that the sweep may read.
  std::array<int, kN> filled1{}, filled2{}, room1{}, room2{}, due{};
  int next_due = std::numeric_limits<int>::max();
  // The column of every lane before its first step: xdrop_band's start rows
  // with dead pads.
  std::array<Cell, 2 * kMaxSpare + 3> start_rows_h, start_rows_g;
  Cell* const start_h = start_rows_h.data() + spare + 1;
  Cell* const start_g = start_rows_g.data() + spare + 1;
  for (int d = -spare - 1; d <= spare + 1; ++d) {
    const bool pad = d < -spare || d > spare;
    start_h[d] = pad ? kDead : static_cast<Cell>(std::max(xdrop_band::start_h(d), int{kDead}));
    start_g[d] = pad ? kDead : static_cast<Cell>(std::max(xdrop_band::start_g(d, open, ext), int{kDead}));
  }
  // An idle lane: an empty band inside the rows, whose live range stays empty.
  const Cell idle_top = static_cast<Cell>(-spare - 1), idle_bottom = static_cast<Cell>(spare + 1);
  top.fill(idle_top);
  bottom.fill(idle_bottom);
  best.fill(std::numeric_limits<Cell>::max());
  unsigned active = 0;
  unsigned ended = 0;
  int next = 0;

  auto kill = [&](int d, int l) {
    const int k = d * kN + l;
    hc[k] = gc[k] = hp[k] = gq[k] = kDead;
  };
  // Lane l's letters up to those that step T reads (its t + spare on each
  // side, 16 more at a time), and the step at which it needs more; false when
  // a letter is not for the byte table.
  auto feed = [&](int l, int T) {
    const SideTask& k = tasks[static_cast<std::size_t>(task[l])];
    const int t = T - start_step[l];
    if (!top_up<kDir, true>(A, l, start_step[l], k.s1 + (kDir > 0 ? k.p1 - 1 : k.p1), filled1[l],
                            room1[l], t + spare, case_bit) ||
        !top_up<kDir, false>(B, l, start_step[l], k.s2 + (kDir > 0 ? k.p2 - 1 : k.p2), filled2[l],
                             room2[l], t + spare, case_bit)) {
      return false;
    }
    // The first step whose t + spare passes what is filled on a side not yet whole.
    const int f1 = filled1[l] < room1[l] ? filled1[l] : std::numeric_limits<int>::max() / 2;
    const int f2 = filled2[l] < room2[l] ? filled2[l] : std::numeric_limits<int>::max() / 2;
    due[l] = start_step[l] + std::min(f1, f2) - spare + 1;
    next_due = std::min(next_due, due[l]);
    return true;
  };
  auto start = [&](int l, int T) {
    const int q = queue[next++];
    const SideTask& k = tasks[static_cast<std::size_t>(q)];
    const int steps = std::min(k.l1, k.l2);
    room1[l] = std::min(k.l1, steps + spare);
    room2[l] = std::min(k.l2, steps + spare);
    filled1[l] = filled2[l] = 0;
    // The four rows of the lane's column, pads included, as before the first step.
    for (int d = -spare - 1, c = d * kN + l; d <= spare + 1; ++d, c += kN) {
      hc[c] = gc[c] = kDead;
      hp[c] = start_h[d];
      gq[c] = start_g[d];
    }
    task[l] = q;
    start_step[l] = T;
    left1[l] = static_cast<Cell>(k.l1);
    left2[l] = static_cast<Cell>(k.l2);
    top[l] = static_cast<Cell>(spare);
    bottom[l] = static_cast<Cell>(-spare);
    neg_x[l] = static_cast<Cell>(-k.X);
    best[l] = static_cast<Cell>(k.best);
    best_left1[l] = -1;
    active |= 1u << l;
    return feed(l, T + 1);
  };
  auto finish = [&](int l) {
    SideTask& k = tasks[static_cast<std::size_t>(task[l])];
    if (best_left1[l] >= 0) {
      const int t = k.l1 - best_left1[l];
      const int d = best_d[l];
      k.best = best[l];
      k.end1 = k.p1 + kDir * (d >= 0 ? t + d : t);
      k.end2 = k.p2 + kDir * (d >= 0 ? t : t - d);
    }
    active &= ~(1u << l);
    ended |= 1u << l;
    top[l] = idle_top;
    bottom[l] = idle_bottom;
    best[l] = std::numeric_limits<Cell>::max();
  };

  const __m256i table = Lanes::byte_table(&gp.gp_substitution_matrix[0][0]);
  const __m256i minf = Lanes::set1(kDead);
  const __m256i vext = Lanes::set1(ext);
  const __m256i vopen = Lanes::set1(open);
  const __m256i one = Lanes::set1(1);

  // A lane that gives up ends at once; another task takes it.
  auto give_up = [&](int l) {
    gave_up.push_back(task[l]);
    active &= ~(1u << l);
    top[l] = idle_top;
    bottom[l] = idle_bottom;
    best[l] = std::numeric_limits<Cell>::max();
  };
  auto take = [&](int l, int T) {
    while (next < n) {
      if (start(l, T)) return;
      give_up(l);
    }
  };
  for (int l = 0; l < kN && next < n; ++l) take(l, 0);
  for (int T = 1; active != 0; ++T) {
    if (T >= next_due) {
      next_due = std::numeric_limits<int>::max();
      for (unsigned m = active; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        if (due[l] > T) {
          next_due = std::min(next_due, due[l]);
        } else if (!feed(l, T)) {
          give_up(l);
          take(l, T - 1);
        }
      }
    }
    st(left1.data(), _mm256_subs_epi16(ld(left1.data()), one));
    st(left2.data(), _mm256_subs_epi16(ld(left2.data()), one));
    Live live = live_ranges(bottom.data(), top.data(), left1.data(), left2.data());
    // Every live diagonal of these lanes lies beyond an end.
    for (unsigned m = live.empty & active; m != 0; m &= m - 1) finish(__builtin_ctz(m));

    if (active != 0) {
      // H, and the greatest H of each lane.
      const int r = T & kMask;
      __m256i rowmax = minf;
      if (live.uhi >= 0) {
        const __m256i b_T = ld(B + r * kN);
        for (int d = std::max(live.ulo, 0); d <= live.uhi; ++d) {
          const int k = d * kN;
          const __m256i idx = _mm256_add_epi16(ld(A + ((r + d) & kMask) * kN), b_T);
          const __m256i s = _mm256_srai_epi16(_mm256_shuffle_epi8(table, idx), 8);
          __m256i h = _mm256_adds_epi16(s, _mm256_max_epi16(ld(hp + k), ld(gq + k)));
          h = keep_live(h, d, live, minf);
          st(hc + k, h);
          rowmax = _mm256_max_epi16(rowmax, h);
        }
      }
      if (live.ulo < 0) {
        const __m256i a_T = ld(A + r * kN);
        for (int d = live.ulo, to = std::min(live.uhi, -1); d <= to; ++d) {
          const int k = d * kN;
          const __m256i idx = _mm256_add_epi16(a_T, ld(B + ((r - d) & kMask) * kN));
          const __m256i s = _mm256_srai_epi16(_mm256_shuffle_epi8(table, idx), 8);
          __m256i h = _mm256_adds_epi16(s, _mm256_max_epi16(ld(hp + k), ld(gq + k)));
          h = keep_live(h, d, live, minf);
          st(hc + k, h);
          rowmax = _mm256_max_epi16(rowmax, h);
        }
      }
      // A lane whose greatest H beats its best takes the highest diagonal
      // that holds it (the first in the one-task order).
      const __m256i rose = _mm256_and_si256(_mm256_cmpgt_epi16(rowmax, ld(best.data())),
                                            Lanes::lane_mask(active));
      if (!_mm256_testz_si256(rose, rose)) {
        __m256i argd = Lanes::set1(0);
        for (int d = live.ulo; d <= live.uhi; ++d) {
          argd = _mm256_blendv_epi8(argd, Lanes::set1(d), _mm256_cmpeq_epi16(ld(hc + d * kN), rowmax));
        }
        st(best.data(), _mm256_blendv_epi8(ld(best.data()), rowmax, rose));
        st(best_left1.data(), _mm256_blendv_epi8(ld(best_left1.data()), ld(left1.data()), rose));
        st(best_d.data(), _mm256_blendv_epi8(ld(best_d.data()), argd, rose));
      }

      // The X-drop edge test: the edge diagonals die while both their H of
      // this step and of the last are below -X; the lanes' edges are tested
      // at once, and the lanes whose edge dies shrink one by one. An edge in
      // the live range is never beyond an end (top > hi or bottom < lo is).
      const __m256i vtop = ld(top.data());
      const __m256i vbot = ld(bottom.data());
      const __m256i vx = ld(neg_x.data());
      const __m256i wide = _mm256_and_si256(Lanes::lane_mask(active), _mm256_cmpgt_epi16(vtop, vbot));
      const unsigned top_dies =
          Lanes::lane_bits(edge_dies(vtop, _mm256_cmpgt_epi16(vtop, live.hi), wide, vx, hc, hp));
      const unsigned bottom_dies =
          Lanes::lane_bits(edge_dies(vbot, _mm256_cmpgt_epi16(live.lo, vbot), wide, vx, hc, hp));
      const unsigned killed = top_dies | bottom_dies;
      for (unsigned m = killed; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        const unsigned bit = 1u << l;
        Cell& tp = top[l];
        Cell& bt = bottom[l];
        const int x = neg_x[l];
        auto dies = [&](int d) {
          const bool beyond = d >= 0 ? d > left1[l] : -d > left2[l];
          return !beyond && hc[d * kN + l] < x && hp[d * kN + l] < x;
        };
        // The vector test has told whether each edge dies first (the bottom
        // one holds while the top has not come down to it).
        if ((top_dies & bit) != 0) {
          kill(tp--, l);
          while (tp > bt && dies(tp)) kill(tp--, l);
        }
        if ((bottom_dies & bit) != 0 && bt < tp) {
          kill(bt++, l);
          while (bt < tp && dies(bt)) kill(bt++, l);
        }
      }
      // A lane down to one diagonal stops.
      const unsigned narrow =
          Lanes::lane_bits(_mm256_cmpeq_epi16(ld(top.data()), ld(bottom.data()))) & active;
      for (unsigned m = narrow; m != 0; m &= m - 1) finish(__builtin_ctz(m));
      if ((killed | narrow) != 0) {
        live = live_ranges(bottom.data(), top.data(), left1.data(), left2.data());
      }

      // G: diagonal 0, then upwards and downwards with the carried term.
      if (active != 0) {
        const __m256i g0 = keep_live(_mm256_max_epi16(_mm256_adds_epi16(_mm256_max_epi16(ld(gq + kN), ld(gq - kN)), vext),
                                                      _mm256_adds_epi16(_mm256_max_epi16(ld(hp - kN), ld(hp + kN)), vopen)),
                                     0, live, minf);
        st(gc, g0);
        __m256i g = g0;
        for (int d = 1; d <= live.uhi; ++d) {
          const int k = d * kN;
          g = _mm256_max_epi16(_mm256_adds_epi16(_mm256_max_epi16(ld(gq + k + kN), g), vext),
                               _mm256_adds_epi16(_mm256_max_epi16(ld(hc + k - kN), ld(hp + k + kN)), vopen));
          g = keep_live(g, d, live, minf);
          st(gc + k, g);
        }
        g = g0;
        for (int d = -1; d >= live.ulo; --d) {
          const int k = d * kN;
          g = _mm256_max_epi16(_mm256_adds_epi16(_mm256_max_epi16(ld(gq + k - kN), g), vext),
                               _mm256_adds_epi16(_mm256_max_epi16(ld(hp + k - kN), ld(hc + k + kN)), vopen));
          g = keep_live(g, d, live, minf);
          st(gc + k, g);
        }
      }
    }
    std::swap(hp, hc);
    std::swap(gq, gc);

    // Lanes at their last step: t = min(l1, l2), no letter left on a side.
    const unsigned last = Lanes::lane_bits(_mm256_cmpeq_epi16(
        _mm256_min_epi16(ld(left1.data()), ld(left2.data())), _mm256_setzero_si256()));
    for (unsigned m = last & active; m != 0; m &= m - 1) finish(__builtin_ctz(m));
    for (; ended != 0 && next < n; ended &= ended - 1) take(__builtin_ctz(ended), T);
    ended = 0;
  }
}

bool lanes_available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

#else

bool lanes_available() { return false; }

#endif

template <int kDir>
void run_tasks(const Parameters& gp, std::span<SideTask> tasks, std::span<int> band,
               SideTaskForm form) {
  const int spare = band_spare(gp, band);
  const int largest = largest_cost(gp);
#ifdef ZELK_EXTENSION_LANES
  // The lanes' workspace in ints: four rows of 16-bit cells, two rings, and
  // room to align the start to 32 bytes.
  const std::size_t work_ints = (4 * (2 * spare + 3) + 2 * kRing) * kLaneCount / 2 + 8;
  if (form == SideTaskForm::kLanes && lanes_available() && largest >= 0 && spare <= kMaxSpare &&
      tasks.size() > 1 && band.size() >= work_ints) {
    const unsigned case_bit = bases_scored_alike_in_both_cases(gp.gp_substitution_matrix)
                                  ? kLowercaseBit
                                  : 0;
    std::vector<int> queue, gave_up;
    queue.reserve(tasks.size());
    for (std::size_t q = 0; q < tasks.size(); ++q) {
      SideTask& k = tasks[q];
      if (k.l1 <= 0 || k.l2 <= 0) continue;  // nothing to extend
      bool lane = k.l1 <= kMaxRoom && k.l2 <= kMaxRoom && fits_narrow(largest, spare, k);
      if (lane) {
        const int b1 = kDir > 0 ? k.p1 - 1 : k.p1, b2 = kDir > 0 ? k.p2 - 1 : k.p2;
        const int forbid = xdrop_band::self_diagonal(k.s1, b1, k.s2, b2, kDir);
        lane = forbid < -spare || forbid > spare;
      }
      if (lane) {
        queue.push_back(static_cast<int>(q));
      } else {
        one_task<kDir>(gp, k, band);
      }
    }
    if (!queue.empty()) {
      int* work = band.data();
      work += (8 - (reinterpret_cast<std::uintptr_t>(work) / sizeof(int)) % 8) % 8;
      sweep_lanes<kDir>(gp, tasks, queue.data(), static_cast<int>(queue.size()), spare, case_bit,
                        gave_up, work);
      for (const int q : gave_up) one_task<kDir>(gp, tasks[static_cast<std::size_t>(q)], band);
    }
    return;
  }
#endif
  (void)spare;
  (void)largest;
  for (SideTask& k : tasks) one_task<kDir>(gp, k, band);
}

}  // namespace

bool extension_lanes_available() { return lanes_available(); }

void left_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                          std::span<int> band, SideTaskForm form) {
  run_tasks<-1>(gp, tasks, band, form);
}
void right_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                           std::span<int> band, SideTaskForm form) {
  run_tasks<1>(gp, tasks, band, form);
}
void left_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                          std::span<int> band) {
  run_tasks<-1>(gp, tasks, band, SideTaskForm::kLanes);
}
void right_alignment_SG_score_Border_batch(const Parameters& gp, std::span<SideTask> tasks,
                                           std::span<int> band) {
  run_tasks<1>(gp, tasks, band, SideTaskForm::kLanes);
}

}  // namespace zelk
