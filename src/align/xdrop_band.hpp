// The band of the score between two tuples, shared by the one-gap sweep and
// the sweep of several gaps at once, so that both choose the same diagonals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>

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

}  // namespace zelk::xdrop_band
