// The MA: one gapped local alignment between [left1, right1) of the query
// chunk (the reverse complement chunk for a reverse MA) and [left2, right2)
// of chunk `chunk` of the second sequence, both 0-based, half-open, counted
// from their chunk starts. The MA owns its chain of tuples, whose diagonals
// are true diagonals (other position minus query position). The diagonal of
// the MA, the key of the grouping, is right1 - right2.
#pragma once

#include <cstdint>

#include "core/tuple.hpp"

namespace zelk {

struct MA {
  MA* next = nullptr;
  tuple* tuples = nullptr;
  int left1 = 0;
  int left2 = 0;
  int right1 = 0;
  int right2 = 0;
  int score = 0;
  // Statistics: meaningful only once the filter has computed them.
  float entropy = 0;
  float mutual_information = 0;
  int mutations1[3] = {0, 0, 0};  // substitutions by query position mod 3
  int transitions = 0;
  int transversions = 0;
  int gap_columns = 0;
  int gap_bases1 = 0;  // query bases facing a gap
  int gap_bases2 = 0;  // second-sequence bases facing a gap
  int gap_opens1 = 0;
  int gap_opens2 = 0;
  int mutations2[3] = {0, 0, 0};  // substitutions by second-sequence position mod 3
  int query_chunk = 0;
  int chunk = 0;
  std::uint8_t reverse = 0;
};

}  // namespace zelk
