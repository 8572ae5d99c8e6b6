// Helpers for the seed index and hit detection tests: letters to codes and
// to sequences of chunks, a plain letter-by-letter seed key, parameters
// holding chosen patterns, and the comparison of two chunks' tuple lists.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "core/feature.hpp"
#include "core/nucleotide_code.hpp"
#include "core/parameters.hpp"
#include "core/sequence_data.hpp"

namespace zelk::test {

inline std::vector<std::uint8_t> encode(const std::string& letters) {
  std::vector<std::uint8_t> codes;
  for (char c : letters) {
    for (int k = 0; k < kNbCodes; ++k) {
      if (code_letter[k] == c) {
        codes.push_back(static_cast<std::uint8_t>(k));
        break;
      }
    }
  }
  return codes;
}

// A sequence of the given chunks, one after another.
inline SequenceData make_data(const std::vector<std::string>& chunks) {
  SequenceData s;
  for (const std::string& c : chunks) {
    const std::vector<std::uint8_t> codes = encode(c);
    s.chunkstart.push_back(s.size);
    s.chunksize.push_back(static_cast<int>(codes.size()));
    s.chunkname.push_back("c");
    s.data.insert(s.data.end(), codes.begin(), codes.end());
    s.size += static_cast<int>(codes.size());
    ++s.nbchunks;
  }
  return s;
}

// The key of a window, straight from its definition; -1 when masked.
inline long plain_key(const Parameters& gp, const std::string& pattern, const std::uint8_t* w) {
  long key = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (gp.code_masked[w[i]] != 0) return -1;
    if (pattern[i] == '#') key = key * 4 + code_base[w[i]];
    if (pattern[i] == '@') key = key * 2 + code_base[w[i]] % 2;
  }
  return key;
}

inline int pattern_weight(const std::string& p) {
  int w = 0;
  for (char c : p) w += c == '#' ? 2 : c == '@' ? 1 : 0;
  return w;
}

// gp with the given patterns (already in increasing span order), windows
// rho 135 and delta 6, and trimming off.
inline Parameters params_with(std::initializer_list<std::string> patterns) {
  Parameters gp;
  gp.gp_nb_seeds = 0;
  gp.gp_seeds_span_min = 1 << 30;
  gp.gp_seeds_span_max = 0;
  for (const std::string& p : patterns) {
    const std::size_t k = static_cast<std::size_t>(gp.gp_nb_seeds++);
    gp.gp_motif[k] = p;
    gp.gp_seeds_span[k] = static_cast<int>(p.size());
    gp.gp_seeds_bitweight[k] = pattern_weight(p);
    if (gp.gp_seeds_span[k] < gp.gp_seeds_span_min) gp.gp_seeds_span_min = gp.gp_seeds_span[k];
    if (gp.gp_seeds_span[k] > gp.gp_seeds_span_max) gp.gp_seeds_span_max = gp.gp_seeds_span[k];
  }
  gp.gp_trim = 0;
  gp.gp_rho = 135;
  gp.gp_delta = 6;
  gp.gp_hit_window = 142;
  return gp;
}

// Random letters over "ACGT" with a few N, lowercase and R letters when asked.
inline std::string random_letters(std::mt19937& rng, int n, bool odd_letters) {
  static const char kPlain[] = "ACGT";
  static const char kOdd[] = "ACGTacgtNR";
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (odd_letters && rng() % 16 == 0) {
      s += kOdd[rng() % 10];
    } else {
      s += kPlain[rng() % 4];
    }
  }
  return s;
}

// The same hit-detection counters and the same tuple lists (end, diagonal
// and size of every tuple, in order) in a and b.
inline void expect_same_tuple_lists(const feature& a, const feature& b) {
  EXPECT_EQ(a.nb_chains_built, b.nb_chains_built);
  EXPECT_EQ(a.nb_single_hit_tests, b.nb_single_hit_tests);
  EXPECT_EQ(a.nb_single_hit_exts, b.nb_single_hit_exts);
  const tuple_list* x = a.tl_first->next;
  const tuple_list* y = b.tl_first->next;
  for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
    const tuple* s = x->tuples;
    const tuple* t = y->tuples;
    for (; s != nullptr && t != nullptr; s = s->next, t = t->next) {
      ASSERT_EQ(s->end, t->end);
      ASSERT_EQ(s->diag, t->diag);
      ASSERT_EQ(s->size, t->size);
    }
    ASSERT_EQ(s == nullptr, t == nullptr);
  }
  ASSERT_EQ(x == nullptr, y == nullptr);
}

}  // namespace zelk::test
