// Alignment acceptance. A closed run of tuples is extended on both sides
// (quick estimates when both sequences leave a full hit window of room, the
// banded X-drop otherwise), tested against min_score and the trinucleotide
// entropy of both regions, and only then, for survivors, extended exactly and
// turned into an MA.
#include "seeds/alignment_acceptance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "align/quick_lanes.hpp"
#include "align/xdrop.hpp"
#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"
#include "seeds/tuple_coordinates.hpp"

namespace zelk {
namespace {

// One side's extension: its score and the new region boundary.
struct SideExtension {
  int score = 0;
  int q = 0;
  int o = 0;
};

// The most an exact side extension over rooms of l1 and l2 letters can
// score: at most min(l1, l2) aligned pairs, none above the largest absolute
// score of the matrix, and gaps that cost. With a gap score above 0 there is
// no such bound.
long long exact_side_reach(const Parameters& gp, int l1, int l2) {
  if (gp.gp_gap_open > 0 || gp.gp_gap_extend > 0) return std::numeric_limits<int>::max();
  return static_cast<long long>(std::min(l1, l2)) * gp.gp_max_abs_cost;
}

double entropy_from_counts(const int* freq, int words, int n) {
  if (n < 1) return 0;
  double h = 0;
  for (int c = 0; c < words; ++c) {
    if (freq[c] == 0) continue;
    const double p = static_cast<double>(freq[c]) / n;
    h += -p * std::log(p);
  }
  return h / std::log(2.0);
}

// The region [start, end) and the letter at its end, cut at the end of the
// chunk's letters: a region that reaches the chunk end has no letter there.
double region_entropy(const std::uint8_t* letters, int start, int end, int size) {
  const int length = std::min(end - start + 1, size - start);
  return Entropy(letters, start, length, 3);
}

}  // namespace

double Entropy(const std::uint8_t* letters, int start, int length, int k) {
  const int n = length - k + 1;
  // The table has 4^k counts: words of more than 12 letters are not supported.
  if (k < 1 || k > 12 || n < 1) return 0;
  const int words = 1 << (2 * k);
  const int mask = words - 1;
  // Trinucleotides (the one size the program uses) need no heap table.
  std::array<int, 64> small{};
  std::vector<int> large;
  int* freq = small.data();
  if (words > static_cast<int>(small.size())) {
    allocate_or_fail("freq", "Entropy()", [&] {
      large.assign(words, 0);
      return 0;
    });
    freq = large.data();
  }
  int code = 0;
  for (int i = 0; i < k - 1; ++i) code = (code * 4 + code_base[letters[start + i]]) & mask;
  for (int w = 0; w < n; ++w) {
    code = (code * 4 + code_base[letters[start + w + k - 1]]) & mask;
    ++freq[code];
  }
  return entropy_from_counts(freq, words, n);
}

void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f, quick_lanes::BaseScores& scores) {
  const int D = f.diag_offset;
  const int qs = tuple_qstart(*F, D);
  const int os = tuple_ostart(*F);
  const int qe = tuple_qend(*E, D);
  const int oe = tuple_oend(*E);
  const int W = gp.gp_hit_window;
  // Rooms; a negative one (a tuple reaching outside its chunk) counts as none.
  const int lq = std::max(0, std::min(qs, W));
  const int lo = std::max(0, std::min(os, W));
  const int rq = std::min(std::max(query_size - qe, 0), W);
  const int ro = std::min(std::max(other_size - oe, 0), W);
  const int X = gp.gp_xdrop;

  auto exact_left = [&] {
    SideExtension e{0, qs, os};
    left_alignment_SG_score_Border(gp, query, qs, lq, other, os, lo, X, &e.score, &e.q, &e.o,
                                   f.buffer01);
    return e;
  };
  auto exact_right = [&] {
    SideExtension e{0, qe, oe};
    right_alignment_SG_score_Border(gp, query, qe, rq, other, oe, ro, X, &e.score, &e.q, &e.o,
                                    f.buffer01);
    return e;
  };

  const bool quick_left = lq == W && lo == W;
  const bool quick_right = rq == W && ro == W;
  SideExtension left{0, qs, os};
  if (quick_left) {
    left_alignment_quick_score_bounded(gp, query, qs, lq, query_size, other, os, lo, other_size, X,
                                       &left.score, &left.q, &left.o, scores);
  }
  SideExtension right{0, qe, oe};
  if (quick_right) {
    right_alignment_quick_score_bounded(gp, query, qe, rq, query_size, other, oe, ro, other_size, X,
                                        &right.score, &right.q, &right.o, scores);
  }
  // An exact side (a room shorter than the window, near a chunk's end) costs
  // several quick ones; it is run only while its best reach, added to what
  // is known, could still pass the score test, which a chain that cannot
  // pass fails all the same.
  auto reject = [&] { FreeTuples(f.store, L, prev, F, E); };
  auto cannot_pass = [&](long long left_score, long long right_score) {
    return static_cast<long long>(s) + left_score + right_score <= f.min_score;
  };
  const long long right_reach = quick_right ? right.score : exact_side_reach(gp, rq, ro);
  if (!quick_left) {
    if (cannot_pass(exact_side_reach(gp, lq, lo), right_reach)) return reject();
    left = exact_left();
  }
  if (!quick_right) {
    if (cannot_pass(left.score, right_reach)) return reject();
    right = exact_right();
  }

  if (cannot_pass(left.score, right.score)) return reject();
  const double hq = region_entropy(query, left.q, right.q, query_size);
  if (hq <= gp.gp_entropy_min) return reject();
  const double ho = region_entropy(other, left.o, right.o, other_size);
  if (ho <= gp.gp_entropy_min) return reject();

  // Survivors carry the exact extensions' scores and ends.
  if (quick_left) left = exact_left();
  if (quick_right) right = exact_right();
  const int score = s + left.score + right.score;
  CreateMA(left.q, left.o, right.q, right.o, L, prev, F, E, score, std::min(hq, ho), f);
}

void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f) {
  quick_lanes::BaseScores scores;
  CloseChain(gp, L, prev, F, E, s, query, query_size, other, other_size, f, scores);
}

}  // namespace zelk
