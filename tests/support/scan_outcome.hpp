// Helpers for the tests that run a scanner with helper features (several
// threads) against the scanner alone: mutated copies of sequences, the
// parameters they use, and everything a scan leaves in its feature, taken
// out for comparison.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "driver/unit_figures.hpp"
#include "support/output_parsers.hpp"

namespace zelk::test {

// A copy of s with `percent` % substitutions, 1 % deletions and 1 % insertions.
inline std::string mutated(std::mt19937& rng, const std::string& s, unsigned percent) {
  static const char kBases[] = "ACGT";
  std::string out;
  for (char c : s) {
    const unsigned r = rng() % 100;
    if (r == 0) continue;                            // deletion
    if (r == 1) out += kBases[rng() % 4];            // insertion
    out += r < 2 + percent ? kBases[rng() % 4] : c;  // substitution
  }
  return out;
}

// gp with match 5 / mismatch -4 for every pair of codes.
inline Parameters with_match_mismatch(Parameters gp) {
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      gp.gp_substitution_matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          a == b ? 5 : -4;
    }
  }
  gp.gp_max_abs_cost = 5;
  return gp;
}

struct ScanOutcome {
  std::vector<std::vector<int>> mas;  // fields, then end, diag, size of each tuple
  std::array<int, kNbUnitCounters> counters{};
  int min_score = 0;
  int chunk = 0;
  int dots = 0;
  std::string text;
};

// Runs scan(f, helpers) on a feature with `helpers` helper features
// (min_score, reverse and query_chunk set, 80 dots allowed, its text in a
// buffer and its dots in a scratch file) and returns what it left.
template <class Scan>
ScanOutcome run_scan_with_helpers(int helpers, int min_score, int reverse, Scan&& scan) {
  std::vector<std::unique_ptr<feature>> keep;  // the MAs live in these pools
  keep.emplace_back(InitFeature());
  feature& f = *keep.front();
  f.dots = 0;
  f.dots_limit = 80;
  f.min_score = min_score;
  f.reverse = reverse;
  f.query_chunk = 3;
  std::vector<feature*> helper_features;
  for (int h = 0; h < helpers; ++h) {
    keep.emplace_back(InitFeature());
    helper_features.push_back(keep.back().get());
  }
  TextBuffer log;
  std::FILE* const dots = std::tmpfile();
  std::FILE* const text = log.open();
  f.diagnostics = {text, dots};
  scan(f, helper_features);
  // The helpers' sinks were the strand's only while they ran.
  EXPECT_EQ(f.diagnostics.text, text);
  EXPECT_EQ(f.diagnostics.dots, dots);
  ScanOutcome o;
  for (const MA* m = f.MA_first; m != nullptr; m = m->next) {
    std::vector<int> v{m->left1, m->left2, m->right1,      m->right2,
                       m->score, m->chunk, m->query_chunk, m->reverse};
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) {
      v.insert(v.end(), {t->end, t->diag, t->size});
    }
    o.mas.push_back(v);
  }
  if (f.MA_last != nullptr) {
    EXPECT_EQ(f.MA_last->next, nullptr);
  }
  for (int k = 0; k < kNbUnitCounters; ++k) o.counters[k] = f.*kUnitCounters[k];
  o.min_score = f.min_score;
  o.chunk = f.chunk;
  o.dots = f.dots;
  EXPECT_EQ(std::ftell(dots), f.dots);  // one byte a dot, all on the dots stream
  std::fclose(dots);
  o.text = std::string(log.text());
  return o;
}

inline void expect_same_outcome(const ScanOutcome& many, const ScanOutcome& one) {
  EXPECT_EQ(many.mas, one.mas);
  EXPECT_EQ(many.counters, one.counters);
  EXPECT_EQ(many.min_score, one.min_score);
  EXPECT_EQ(many.chunk, one.chunk);
  EXPECT_EQ(many.dots, one.dots);
  EXPECT_EQ(many.text, one.text);
}

}  // namespace zelk::test
