/*
 * Scores the alignment of two code vectors by filling two complete tables: H for paths that end in
 * a letter pair, G for paths that end in a gap. encode makes the vectors and set_simple_scores the
 * costs, both needed before a FullMatrixDp is built. The constructor does all the scoring, and the
 * queries only read its tables.
 */
#include "support/full_matrix_dp.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "align/xdrop.hpp"
#include "core/nucleotide_code.hpp"

namespace zelk::test {

std::vector<std::uint8_t> encode(const std::string& letters) {
  std::vector<std::uint8_t> codes;
  for (char c : letters) {
    // A code is the letter's position in code_letter. strchr also finds the terminating zero, so
    // that character is refused separately.
    const char* p = std::strchr(code_letter, c);
    if (p == nullptr || c == '\0') throw std::invalid_argument("not a nucleotide letter");
    codes.push_back(static_cast<std::uint8_t>(p - code_letter));
  }
  return codes;
}

void set_simple_scores(Parameters& gp) {
  for (auto& row : gp.gp_substitution_matrix) row.fill(-4);
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      // Codes 16 apart score alike: 18 against 2 gives x == y == 2, hence 5.
      const int x = a & 15;
      const int y = b & 15;
      if (x > 3 || y > 3) continue;
      if (x == y) {
        gp.gp_substitution_matrix[a][b] = 5;
      } else if ((x ^ y) == 2) {  // A-G, C-T
        gp.gp_substitution_matrix[a][b] = -3;
      }
    }
  }
  gp.gp_max_abs_cost = 5;
  gp.gp_gap_open = -16;
  gp.gp_gap_extend = -4;
}

FullMatrixDp::FullMatrixDp(const Parameters& gp, const std::vector<std::uint8_t>& a,
                           const std::vector<std::uint8_t>& b, int dlo, int dhi, int forbidden)
    : rows_(static_cast<int>(b.size())), cols_(static_cast<int>(a.size())) {
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  h_.assign((rows_ + 1) * (cols_ + 1), kMinusInfinity);
  g_.assign((rows_ + 1) * (cols_ + 1), kMinusInfinity);
  auto in_band = [&](int i, int j) { return j - i >= dlo && j - i <= dhi; };
  h_[index(0, 0)] = 0;
  // One gap alone leads to a border cell, so H stays minus infinity there; three letters cost -16
  // + 2 * -4 = -24 with the simple scores.
  for (int j = 1; j <= cols_; ++j) {
    if (in_band(0, j)) g_[index(0, j)] = open + (j - 1) * ext;
  }
  for (int i = 1; i <= rows_; ++i) {
    if (in_band(i, 0)) g_[index(i, 0)] = open + (i - 1) * ext;
  }
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= cols_; ++j) {
      if (!in_band(i, j)) continue;
      const int s = gp.gp_substitution_matrix[a[j - 1]][b[i - 1]];
      // The forbidden diagonal closes H only; a gap may still cross it through G.
      h_[index(i, j)] =
          j - i == forbidden ? kMinusInfinity : s + std::max(H(i - 1, j - 1), G(i - 1, j - 1));
      g_[index(i, j)] =
          std::max({G(i - 1, j) + ext, G(i, j - 1) + ext, H(i, j - 1) + open, H(i - 1, j) + open});
    }
  }
}

int FullMatrixDp::end_score() const { return std::max(H(rows_, cols_), G(rows_, cols_)); }

// Stays at kMinusInfinity when either sequence is empty.
int FullMatrixDp::best_h() const {
  int best = kMinusInfinity;
  for (int i = 1; i <= rows_; ++i) {
    for (int j = 1; j <= cols_; ++j) best = std::max(best, H(i, j));
  }
  return best;
}

}  // namespace zelk::test
