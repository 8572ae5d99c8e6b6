// The seed index of one query chunk (one strand) for one pattern: for every
// key, the positions of the query windows with that key, in increasing order.
// A stored position is the window start plus the pattern's span (just past
// the window's last letter), so that subtracting it from the same kind of
// position on the other sequence gives a diagonal directly.
#pragma once

#include <cstdint>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"

namespace zelk {

// Offsets per key plus one positions array. With n = 2^weight keys, the
// positions of key u are listcompress[first[u] .. first[u + 1]); first[n] is
// the number of stored positions; listcompress has one spare entry at its end.
struct SeedIndex {
  std::vector<int> first;
  std::vector<int> listcompress;

  const int* begin_of(int key) const {
    return listcompress.data() + first[static_cast<std::size_t>(key)];
  }
  const int* end_of(int key) const {
    return listcompress.data() + first[static_cast<std::size_t>(key) + 1];
  }
};

// Builds the index of pattern `pattern` (gp_motif, gp_seeds_span,
// gp_seeds_bitweight) over query[0 .. len). Keys of homopolymer windows
// (weights of 12 bits and more) and of two-letter windows (16 bits and more)
// are never indexed; over-represented keys are trimmed by count classes under
// gp_trim, and each trimmed key adds 1 to f.nb_keys_removed. Windows covering
// a letter marked in gp.code_masked are skipped. A pattern longer than the
// chunk gives an empty index.
void CreateKeyList(const Parameters& gp, const std::uint8_t* query, int len, int pattern,
                   SeedIndex& index, feature& f);

}  // namespace zelk
