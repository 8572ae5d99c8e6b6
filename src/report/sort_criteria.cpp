#include "report/sort_criteria.hpp"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace zelk {
namespace {

// 1000 - num x 1000 / den, truncating; 64-bit products so long alignments
// cannot overflow. A zero denominator cannot occur for a valid MA (both
// regions are non-empty); it gives INT_MIN rather than a division trap.
int identity_key(std::int64_t num, std::int64_t den) {
  if (den == 0) return INT_MIN;
  return static_cast<int>(1000 - num * 1000 / den);
}

}  // namespace

int truncate_to_int(float value) {
  // Both bounds are exact in float: -2^31 converts, 2^31 does not.
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return INT_MIN;
  return static_cast<int>(value);
}

int criterion_key(int criterion, const MA& m, int L) {
  const std::int64_t subst = static_cast<std::int64_t>(m.transitions) + m.transversions;
  switch (criterion) {
    case 0:
      return m.score;
    case 1:
      return truncate_to_int(m.entropy * 1000.0f);
    case 2:
      return truncate_to_int(m.mutual_information * 1000.0f);
    case 3:
      return truncate_to_int(static_cast<float>(m.score) * m.entropy);
    case 4:
      // Increasing end on the forward strand of the query chunk.
      return m.reverse != 0 ? m.left1 : L - m.right1;
    case 5:
      return INT_MAX - m.left2;
    case 6:
      return identity_key(subst + m.gap_columns,
                          static_cast<std::int64_t>(m.right2) - m.left2 + m.gap_bases1);
    case 7:
      return identity_key(subst + m.gap_bases1,
                          std::llabs(static_cast<long long>(m.right1) - m.left1));
    case 8:
      return identity_key(subst + m.gap_bases2, static_cast<std::int64_t>(m.right2) - m.left2);
    default:
      return 0;
  }
}

int SortKeys::key(const MA& m) const { return criterion_key(criterion, m, query_length(m)); }

bool SortKeys::same_block(const MA& a, const MA& b) const {
  switch (group) {
    case 4:
    case 6:
      return a.query_chunk == b.query_chunk;
    case 5:
    case 7:
      return a.chunk == b.chunk;
    case 8:
      // Blocks of one (query chunk, subject chunk) pair. Comparing the pair
      // itself rather than query_chunk + chunk x nbchunks2 keeps two
      // different pairs from ever sharing a key (and cannot overflow).
      return a.query_chunk == b.query_chunk && a.chunk == b.chunk;
    default:
      return false;
  }
}

}  // namespace zelk
