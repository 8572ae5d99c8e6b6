// The plain X-drop routines, kept as the reference that the tests compare
// the fast kernels of src/align/xdrop.cpp with: every bounds, same-array and band test
// is made per step and per cell, exactly as the recurrence of xdrop.cpp
// states it. Not used by the search.
#include "support/xdrop_reference.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace zelk {
namespace xdrop_reference {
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
    hp[d] = d == 0 ? 0 : kMinusInfinity;
    gq[d] = d == 0 ? kMinusInfinity : open + (std::abs(d) - 1) * ext;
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
    if (hi >= 0) {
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
    if (lo < 0) {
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

    // X-drop edge test, from the top and from the bottom; a diagonal whose
    // cell lies beyond an end stops the test on its side.
    while (top > bottom) {
      const bool beyond = top >= 0 ? top > l1 - t : t - top > l2;
      if (beyond || hc[top] >= neg_x || hp[top] >= neg_x) break;
      hc[top] = gc[top] = hp[top] = gq[top] = kMinusInfinity;
      --top;
    }
    while (bottom < top) {
      const bool beyond = bottom >= 0 ? bottom > l1 - t : t - bottom > l2;
      if (beyond || hc[bottom] >= neg_x || hp[bottom] >= neg_x) break;
      hc[bottom] = gc[bottom] = hp[bottom] = gq[bottom] = kMinusInfinity;
      ++bottom;
    }
    if (top == bottom) return SweepEnd::kStopped;

    // G: diagonal 0, then upwards, then downwards.
    hi = std::min(top, l1 - t);
    lo = std::max(bottom, t - l2);
    if (lo <= 0 && 0 <= hi) gc[0] = max4(gq[1] + ext, gq[-1] + ext, hp[-1] + open, hp[1] + open);
    for (int d = std::max(lo, 1); d <= hi; ++d) {
      gc[d] = max4(gq[d + 1] + ext, gc[d - 1] + ext, hc[d - 1] + open, hp[d + 1] + open);
    }
    for (int d = std::min(hi, -1); d >= lo; --d) {
      gc[d] = max4(gc[d + 1] + ext, gq[d - 1] + ext, hp[d - 1] + open, hc[d + 1] + open);
    }

    std::swap(hp, hc);
    std::swap(gq, gc);
  }
  if (end_score != nullptr) {
    const int D = l1 - l2;
    *end_score = (D >= bottom && D <= top) ? std::max(hp[D], gq[D]) : kMinusInfinity;
  }
  return SweepEnd::kFinished;
}

// Diagonal (j - i) on which symbol j of s1 and symbol i of s2 have the same
// address, or a value outside every band when the arrays are far apart.
int self_diagonal(const std::uint8_t* s1, int b1, const std::uint8_t* s2, int b2, int dir) {
  // Addresses compared as integers: the two pointers may belong to different arrays.
  const auto a1 = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(s1)) + b1;
  const auto a2 = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(s2)) + b2;
  // Forwards: a1 + j == a2 + i gives j - i = a2 - a1; backwards a1 - j == a2 - i gives a1 - a2.
  const std::intptr_t diff = dir > 0 ? a2 - a1 : a1 - a2;
  if (diff < std::numeric_limits<int>::min() / 2 || diff > std::numeric_limits<int>::max() / 2) {
    return std::numeric_limits<int>::max();
  }
  return static_cast<int>(diff);
}

// Diagonals that fit in one of the four rows of the buffer (two pads each).
int band_capacity(std::span<const int> band) {
  return static_cast<int>(std::min<std::size_t>(band.size() / 4, 1u << 30)) - 2;
}

template <int kDir, bool kExtend>
SweepEnd run_sweep(SweepInput& in, std::span<int> band, BestCell* best, int* end_score) {
  in.forbid = self_diagonal(in.s1, in.b1, in.s2, in.b2, kDir);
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
  const int capacity = band_capacity(band);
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
  int end1 = 0;
  int end2 = 0;
  bool found = false;
};

}  // namespace

void right_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                         int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                         int size2, int X, int* best, int* end1, int* end2) {
  const int delta = gp.gp_delta;
  const int L = std::min(l1, l2) - delta;
  if (L <= 0) return;
  const auto& M = gp.gp_substitution_matrix;
  const int neg_x = -X;
  QuickState q{*best};
  int score = 0;
  // Diagonals 0, 1, -1, 2, -2, ...
  for (int n = 0; n <= 2 * delta; ++n) {
    const int d = n == 0 ? 0 : ((n & 1) != 0 ? (n + 1) / 2 : -(n / 2));
    if (d != 0) score = q.best + gp.gp_gap_open + std::abs(d - q.dbest) * gp.gp_gap_extend;
    int index = q.k;
    for (; index < L; ++index) {
      const long o1 = static_cast<long>(p1) + index;
      const long o2 = static_cast<long>(p2) + d + index;
      if (o1 < 0 || o1 >= size1 || o2 < 0 || o2 >= size2) break;
      score += M[s1[o1]][s2[o2]];
      if (score < neg_x) break;
      if (s1 + o1 == s2 + o2) break;
      if (score > q.best) {
        q.best = score;
        q.end1 = static_cast<int>(o1) + 1;
        q.end2 = static_cast<int>(o2) + 1;
        q.dbest = d;
        q.k = index;
        q.found = true;
      }
    }
    if (index >= L) break;
  }
  if (q.found) {
    *best = q.best;
    *end1 = q.end1;
    *end2 = q.end2;
  }
}

void left_alignment_quick_score_bounded(const Parameters& gp, const std::uint8_t* s1, int p1,
                                        int l1, int size1, const std::uint8_t* s2, int p2, int l2,
                                        int size2, int X, int* best, int* end1, int* end2) {
  const int delta = gp.gp_delta;
  const int L = std::min(l1, l2) - delta;
  if (L <= 0) return;
  const auto& M = gp.gp_substitution_matrix;
  const int neg_x = -X;
  QuickState q{*best};
  int score = 0;
  for (int n = 0; n <= 2 * delta; ++n) {
    const int d = n == 0 ? 0 : ((n & 1) != 0 ? (n + 1) / 2 : -(n / 2));
    if (d != 0) score = q.best + gp.gp_gap_open + std::abs(d - q.dbest) * gp.gp_gap_extend;
    // The best position's own letter is not aligned again on the new diagonal.
    int m = q.k + 1;
    for (; m < L; ++m) {
      const long o1 = static_cast<long>(p1) - m;
      const long o2 = static_cast<long>(p2) - d - m;
      if (o1 < 0 || o1 >= size1 || o2 < 0 || o2 >= size2) break;
      score += M[s1[o1]][s2[o2]];
      if (score < neg_x) break;
      if (s1 + o1 == s2 + o2) break;
      if (score > q.best) {
        q.best = score;
        q.end1 = static_cast<int>(o1);
        q.end2 = static_cast<int>(o2);
        q.dbest = d;
        q.k = m;
        q.found = true;
      }
    }
    if (m >= L) break;
  }
  if (q.found) {
    *best = q.best;
    *end1 = q.end1;
    *end2 = q.end2;
  }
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

int alignment_SG_score_Border(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                              const std::uint8_t* s2, int p2, int l2, int X, std::span<int> band) {
  l1 = std::max(l1, 0);
  l2 = std::max(l2, 0);
  if (l1 == 0 || l2 == 0) {
    const int L = std::max(l1, l2);
    if (L == 0) return 0;
    const long long gap =
        static_cast<long long>(gp.gp_gap_open) + static_cast<long long>(L - 1) * gp.gp_gap_extend;
    return static_cast<int>(std::max<long long>(gap, kMinusInfinity));
  }
  const int D = l1 - l2;
  const long long needed = std::llabs(static_cast<long long>(D)) + 1;
  const int capacity = band_capacity(band);
  if (needed > capacity) return kMinusInfinity;
  const int spare = static_cast<int>(
      std::max<long long>(0, std::min<long long>(gp.gp_delta + 1, (capacity - needed) / 2)));
  SweepInput in{&gp, s1, s2, p1 - 1, p2 - 1, l1, l2, std::min(0, D) - spare, std::max(0, D) + spare,
                X,   0};
  int end_score = kMinusInfinity;
  if (run_sweep<1, false>(in, band, nullptr, &end_score) == SweepEnd::kStopped) return -X;
  return end_score;
}

}  // namespace xdrop_reference
}  // namespace zelk
