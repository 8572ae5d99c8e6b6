// Small builders shared by the tests of the statistics, the alignment text
// and the PSL blocks: sequences from letters, a default scoring system, and
// MAs assembled by hand from tuples of a feature's pool.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/feature.hpp"
#include "core/nucleotide_code.hpp"
#include "core/parameters.hpp"

namespace zelk::test {

inline std::vector<std::uint8_t> encode(std::string_view letters) {
  std::vector<std::uint8_t> codes;
  for (char c : letters) {
    const char* p = std::strchr(code_letter, c);
    codes.push_back(static_cast<std::uint8_t>(p - code_letter));
  }
  return codes;
}

// The matrix of the default costs (match 5, transition -3, transversion -4,
// other -4), built here so that these tests do not depend on the matrix
// builder: A C G T R Y in both cases are scored (purine with purine is a
// transition), U scores as T, every other pair the "other" cost.
inline Parameters scoring(int open = -16, int extend = -4, int delta = 2) {
  Parameters gp;
  gp.gp_gap_open = open;
  gp.gp_gap_extend = extend;
  gp.gp_delta = delta;
  auto folded = [](int c) { return (c & 15) == 7 ? 3 : (c & 15); };
  auto scored = [](int c) { return c <= 5; };
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      const int a = folded(i);
      const int b = folded(j);
      int cell = -4;
      if (scored(a) && scored(b)) cell = a == b ? 5 : (a % 2 == b % 2 ? -3 : -4);
      gp.gp_substitution_matrix[i][j] = cell;
    }
  }
  return gp;
}

struct TupleAt {
  int start1;  // first-sequence offset of the first letter
  int start2;  // second-sequence offset of the first letter
  int size;
};

// An MA over [left1, right1) x [left2, right2) whose chain holds the given
// tuples (true diagonals), its tuples taken from f's pool. Not linked into
// f's list.
inline MA* make_MA(feature& f, int left1, int left2, int right1, int right2,
                   const std::vector<TupleAt>& tuples, int score = 100, int reverse = 0) {
  MA* ma = f.ma_pool.alloc("ma", "CreateMA()");
  ma->left1 = left1;
  ma->left2 = left2;
  ma->right1 = right1;
  ma->right2 = right2;
  ma->score = score;
  ma->reverse = static_cast<std::uint8_t>(reverse);
  tuple** link = &ma->tuples;
  for (const TupleAt& t : tuples) {
    tuple* made = f.store.new_tuple(t.start2 + t.size, t.start2 - t.start1, t.size);
    *link = made;
    link = &made->next;
  }
  return ma;
}

// Appends ma to f's MA list.
inline void append_MA(feature& f, MA* ma) {
  if (f.MA_last != nullptr) {
    f.MA_last->next = ma;
  } else {
    f.MA_first = ma;
  }
  f.MA_last = ma;
}

// Runs writer(stream) on a memory stream and returns what it wrote; the
// stream is released even when the writer throws.
template <class Writer>
std::string capture_stream(Writer&& writer) {
  struct Memory {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = nullptr;
    ~Memory() {
      if (out != nullptr) std::fclose(out);
      std::free(data);
    }
  } m;
  m.out = open_memstream(&m.data, &m.size);
  writer(m.out);
  std::fclose(m.out);
  m.out = nullptr;
  return std::string(m.data, m.size);
}

}  // namespace zelk::test
