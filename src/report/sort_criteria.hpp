// The sort keys of an MA: the nine criteria (higher keys come first) and the
// chunk blocks of the sort groups. A key is an int; the radix sort looks at
// its bits 30 to 0 only.
#pragma once

#include "core/ma.hpp"

namespace zelk {

// What a key needs besides the MA: the criterion (0 to 8), the chunk group
// (4 to 8, or -1 for none), and the query chunk length L of criterion 4,
// either from the chunk sizes of the first file (indexed by query_chunk) or,
// when those are not at hand, one length for every MA (a strand's own
// query_size).
struct SortKeys {
  int criterion = 0;
  int group = -1;
  const int* chunksize1 = nullptr;
  int query_size = 0;

  int query_length(const MA& m) const {
    return chunksize1 != nullptr ? chunksize1[m.query_chunk] : query_size;
  }
  int key(const MA& m) const;
  // True when b belongs to the same block as a under the chunk group.
  bool same_block(const MA& a, const MA& b) const;
};

// Truncation towards zero of a single-precision value; NaN and values out of
// the int range give INT_MIN (what the x86-64 conversion yields), without the
// undefined behaviour of a plain cast.
int truncate_to_int(float value);

// Key of m under criterion c (0 to 8); L is the length of m's query chunk.
int criterion_key(int criterion, const MA& m, int L);

}  // namespace zelk
