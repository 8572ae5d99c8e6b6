// The scan state: what one strand of one query chunk is doing right now,
// from the scan of the other sequence through chaining to the MA list that
// grouping, the filter and the sort work on. Part of the feature.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/ma.hpp"
#include "core/tuple.hpp"

namespace zelk {

struct ScanState {
  const std::uint8_t* query = nullptr;  // start of the query chunk (forward or reverse data)
  int query_size = 0;
  int reverse = 0;      // 1 when the query is the reverse complement chunk
  int query_chunk = 0;  // index of the query chunk in the first file
  int diag_offset = 0;  // added to the diagonals of tuples in tuple lists (see core/tuple.hpp)
  int min_score = 0;    // an alignment survives only with a score strictly above
  int dots = 0;         // progress dots drawn for this strand and chunk
  int dots_limit = 0;   // dots this strand may draw for this chunk (set by the chunk loop)
  tuple_list* tl_first = nullptr;  // the head list, then the open tuple lists
  tuple_list* tl_last = nullptr;
  MA* MA_first = nullptr;  // the strand's MA list
  MA* MA_last = nullptr;
  int scan_pos = 0;             // position of the window start in the other chunk
  int chunk = 0;                // the other chunk being scanned (Assemble)
  std::clock_t last_clock = 0;  // processor time at the last accounting point

  // Sets this state up to work, on another thread, for the same query chunk
  // and strand as s (query, strand, chunk indexes, diagonal offset and
  // threshold), drawing no dots and holding no MA yet.
  void work_for(const ScanState& s) {
    query = s.query;
    query_size = s.query_size;
    reverse = s.reverse;
    query_chunk = s.query_chunk;
    chunk = s.chunk;
    diag_offset = s.diag_offset;
    min_score = s.min_score;
    dots_limit = 0;
    MA_first = MA_last = nullptr;
  }
};

}  // namespace zelk
