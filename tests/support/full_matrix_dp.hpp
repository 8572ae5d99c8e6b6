// Test-only helpers for the X-drop routines: the letters and scores the tests
// use, and a plain full-matrix dynamic programming of the same recurrence
// (one gap state for both sequences) to check the banded sweep against.
//
// Cell (i, j): i letters of b (the second sequence, matrix column) and j
// letters of a (the first sequence, matrix row) consumed, in alignment order.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/parameters.hpp"

namespace zelk::test {

// "ACGTN..." letters to nucleotide codes.
std::vector<std::uint8_t> encode(const std::string& letters);

// Default-like scores on A, C, G, T (either case): match 5, transition -3,
// transversion -4; every other pair -4. Gap costs -16 / -4, max abs cost 5.
void set_simple_scores(Parameters& gp);

class FullMatrixDp {
 public:
  // a and b in alignment order (reverse them for a left extension). Cells
  // whose diagonal j - i lies outside [dlo, dhi], and cells on `forbidden`
  // (H only), are minus infinity.
  FullMatrixDp(const Parameters& gp, const std::vector<std::uint8_t>& a,
               const std::vector<std::uint8_t>& b, int dlo = INT_MIN / 4, int dhi = INT_MAX / 4,
               int forbidden = INT_MAX);

  int H(int i, int j) const { return h_[index(i, j)]; }
  int G(int i, int j) const { return g_[index(i, j)]; }
  // max(H, G) of the last cell: the score between two tuples.
  int end_score() const;
  // The largest H over the cells with i, j >= 1 (the extension's best score).
  int best_h() const;

 private:
  int index(int i, int j) const { return i * (cols_ + 1) + j; }
  int rows_;
  int cols_;
  std::vector<int> h_;
  std::vector<int> g_;
};

}  // namespace zelk::test
