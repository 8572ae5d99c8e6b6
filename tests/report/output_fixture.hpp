// Helpers of the result-output tests: a list of hand-made MAs and the text
// that result_output writes for them.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "core/ma.hpp"
#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "report/result_output.hpp"

namespace zelk::test {

// Appends an MA to `mas`, linked after the previous one.
inline MA* add_ma(std::deque<MA>& mas, int query_chunk, int chunk, int reverse, int left1,
                  int right1, int left2, int right2, int score) {
  MA& m = mas.emplace_back();
  m.query_chunk = query_chunk;
  m.chunk = chunk;
  m.reverse = static_cast<std::uint8_t>(reverse);
  m.left1 = left1;
  m.right1 = right1;
  m.left2 = left2;
  m.right2 = right2;
  m.score = score;
  if (mas.size() > 1) mas[mas.size() - 2].next = &m;
  return &m;
}

// What result_output writes in gp's mode for the list from `first` (its
// warnings to the standard error stream).
inline std::string output_text(const Parameters& gp, const RunState& gv, const MA* first) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  result_output(gp, gv, out, stderr, first);
  std::fclose(out);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

}  // namespace zelk::test
