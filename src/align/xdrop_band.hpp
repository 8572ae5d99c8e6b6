// The band of the score between two tuples, shared by the one-gap sweep and
// the sweep of several gaps at once, so that both choose the same diagonals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>

#include "align/xdrop.hpp"
#include "core/parameters.hpp"

namespace zelk::xdrop_band {

// Diagonals that fit in one of the four rows of a buffer (two pads each).
inline int capacity(std::span<const int> band) {
  return static_cast<int>(std::min<std::size_t>(band.size() / 4, 1u << 30)) - 2;
}

// Diagonal (j - i) on which symbol j of s1 and symbol i of s2 have the same
// address, or a value outside every band when the arrays are far apart.
inline int self_diagonal(const std::uint8_t* s1, int b1, const std::uint8_t* s2, int b2, int dir) {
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

// The rows before the first step of a sweep: H is 0 on diagonal 0 and
// minus infinity elsewhere; diagonal d != 0 starts in a gap of |d| letters.
inline int start_h(int d) { return d == 0 ? 0 : kMinusInfinity; }
inline int start_g(int d, int open, int ext) {
  return d == 0 ? kMinusInfinity : open + (std::abs(d) - 1) * ext;
}

// The most one letter of a path can add to or take from its score: the
// largest absolute score of two bases or gap cost; -1 when a gap cost is
// positive, where no such bound holds. The 16-bit cells of the vector
// sweeps are chosen by it.
inline long long largest_step_cost(const Parameters& gp) {
  const int open = gp.gp_gap_open, ext = gp.gp_gap_extend;
  if (open > 0 || ext > 0) return -1;
  long long largest = std::max(std::llabs(open), std::llabs(ext));
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      largest = std::max(largest, std::llabs(gp.gp_substitution_matrix[a][b]));
    }
  }
  return largest;
}

// Diagonals [dlo, dhi] swept between two tuples with gap lengths l1, l2 > 0:
// the end diagonal l1 - l2 and diagonal 0 plus up to gp_delta + 1 on both
// sides, as many as the buffer holds. False when even the diagonals between
// 0 and l1 - l2 do not fit (the score is then minus infinity).
inline bool between_band(const Parameters& gp, int l1, int l2, std::span<const int> band, int* dlo,
                         int* dhi) {
  const int D = l1 - l2;
  const long long needed = std::llabs(static_cast<long long>(D)) + 1;
  const int cap = capacity(band);
  if (needed > cap) return false;
  const int spare = static_cast<int>(
      std::max<long long>(0, std::min<long long>(gp.gp_delta + 1, (cap - needed) / 2)));
  *dlo = std::min(0, D) - spare;
  *dhi = std::max(0, D) + spare;
  return true;
}

// The X-drop edge test of step t over the band [bottom, top]: the edge
// diagonals die, from the top and then from the bottom, while both their H
// of this step (hc) and of the last (hp) are below -X; a diagonal whose cell
// lies beyond an end stops the test on its side. A dead diagonal becomes
// minus infinity in the four rows.
// dead: the cells' minus infinity (the vector sweeps' 16-bit cells have their own).
template <typename Cell = int>
inline void drop_band_edges(Cell* hp, Cell* gq, Cell* hc, Cell* gc, int t, int l1, int l2, int neg_x,
                            int& top, int& bottom, Cell dead = kMinusInfinity) {
  while (top > bottom) {
    const bool beyond = top >= 0 ? top > l1 - t : t - top > l2;
    if (beyond || hc[top] >= neg_x || hp[top] >= neg_x) break;
    hc[top] = gc[top] = hp[top] = gq[top] = dead;
    --top;
  }
  while (bottom < top) {
    const bool beyond = bottom >= 0 ? bottom > l1 - t : t - bottom > l2;
    if (beyond || hc[bottom] >= neg_x || hp[bottom] >= neg_x) break;
    hc[bottom] = gc[bottom] = hp[bottom] = gq[bottom] = dead;
    ++bottom;
  }
}

// The score between two tuples (l1, l2 > 0, the band [dlo, dhi] of
// between_band), swept eight diagonals a vector (sixteen where its values
// fit 16 bits) where the processor has AVX2 and the gap suits the vector
// form: bases only, scores that fit a byte, no self-aligned diagonal in the
// band, room in the buffer. False, with *score untouched, otherwise.
bool vector_between_score(const Parameters& gp, const std::uint8_t* s1, int p1, int l1,
                          const std::uint8_t* s2, int p2, int l2, int X, int dlo, int dhi,
                          std::span<int> band, int* score);

}  // namespace zelk::xdrop_band
