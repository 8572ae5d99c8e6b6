// The search end to end: a query with a region planted (about 20 %
// substitutions, one deletion) in the subject on the forward strand and
// another planted reverse-complemented must come out as one alignment each,
// on the right strand and in the right places.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

struct LightRow {  // one line of the light tabular mode, 1-based inclusive
  long qstart, qend, sstart, send, qlen, slen;
  char strand;
};

std::vector<LightRow> parse_light(const std::string& text) {
  std::vector<LightRow> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    LightRow r{};
    fields >> r.qstart >> r.qend >> r.sstart >> r.send >> r.qlen >> r.slen >> r.strand;
    if (fields) rows.push_back(r);
  }
  return rows;
}

long overlap(long a1, long a2, long b1, long b2) {  // inclusive ranges
  return std::max(0L, std::min(a2, b2) - std::max(a1, b1) + 1);
}

// True when some row of the strand covers at least half of both planted ranges.
bool found(const std::vector<LightRow>& rows, char strand, long q1, long q2, long s1, long s2) {
  for (const LightRow& r : rows) {
    if (r.strand != strand) continue;
    if (2 * overlap(r.qstart, r.qend, q1, q2) >= q2 - q1 + 1 &&
        2 * overlap(r.sstart, r.send, s1, s2) >= s2 - s1 + 1) {
      return true;
    }
  }
  return false;
}

TEST(Search, FindsPlantedCopiesOnBothStrands) {
  RunResult r = run_zelk({"-d", "3", data_path("planted_query.fa"), data_path("planted_subject.fa")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<LightRow> rows = parse_light(r.out);
  // Planted by tests/e2e/data/make_planted.py: query [1001,1400] at subject
  // [501,897] forward; query [2001,2400] reverse-complemented at [2501,2900].
  EXPECT_TRUE(found(rows, 'f', 1001, 1400, 501, 897)) << r.out;
  EXPECT_TRUE(found(rows, 'r', 2001, 2400, 2501, 2900)) << r.out;
  for (const LightRow& row : rows) {
    EXPECT_LE(1, row.qstart);
    EXPECT_LE(row.qend, 3000);
    EXPECT_LE(1, row.sstart);
    EXPECT_LE(row.send, 4000);
    EXPECT_EQ(row.qlen, row.qend - row.qstart + 1);
    EXPECT_EQ(row.slen, row.send - row.sstart + 1);
  }
}

}  // namespace
}  // namespace zelk::test
