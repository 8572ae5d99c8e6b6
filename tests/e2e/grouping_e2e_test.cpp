// The grouping end to end: a copy broken by a long insertion comes out of
// the search as two alignments, which the grouping joins into one that spans
// the insertion; and a gap extension cost of 0 (no bound on the grouping
// window) runs to the end with consistent output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/consistency_check.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// tests/e2e/data/make_consistency.py: query [400, 700) is copied (about 85 %
// identity) to subject [300, 600), then 50 random letters, then query
// [700, 1000) at subject [650, 950).
constexpr long kFirstQ = 400, kSecondQ = 700, kEndQ = 1000;
constexpr long kFirstS = 300, kInsertS = 600, kSecondS = 650, kEndS = 950;

long overlap(long a1, long a2, long b1, long b2) {  // half-open ranges
  return std::max(0L, std::min(a2, b2) - std::max(a1, b1));
}

// The forward alignments that cover at least 80 % of query [q1, q2) and of
// subject [s1, s2).
std::vector<const CheckedAlignment*> covering(const ConsistencyRun& run, long q1, long q2, long s1,
                                              long s2) {
  std::vector<const CheckedAlignment*> found;
  for (const CheckedAlignment& a : run.alignments) {
    if (a.record.strand != 'f') continue;
    if (5 * overlap(a.left1, a.right1, q1, q2) >= 4 * (q2 - q1) &&
        5 * overlap(a.left2, a.right2, s1, s2) >= 4 * (s2 - s1)) {
      found.push_back(&a);
    }
  }
  return found;
}

// The forward figure of a counter line of the run report.
long forward_counter(const std::string& report, const std::string& label) {
  const std::size_t at = report.find("  # " + label);
  if (at == std::string::npos) return -1;
  return std::stol(report.substr(report.find("f:", at) + 2));
}

const std::vector<std::string> kPair = {data_path("consistency_grouping_query.fa"),
                                        data_path("consistency_grouping_subject.fa")};

TEST(GroupingE2E, LongInsertionSplitsTheCopyUnlessGrouped) {
  {
    SCOPED_TRACE("-w 0");
    const ConsistencyRun run = check_consistency({"-w", "0"}, kPair);
    const auto first = covering(run, kFirstQ, kSecondQ, kFirstS, kInsertS);
    const auto second = covering(run, kSecondQ, kEndQ, kSecondS, kEndS);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    // Neither crosses the insertion.
    EXPECT_LE(first[0]->right2, kInsertS + 10);
    EXPECT_GE(second[0]->left2, kSecondS - 10);
    EXPECT_EQ(forward_counter(run.report, "align. linked"), 0);
    EXPECT_EQ(forward_counter(run.report, "align. postpros"), 0);
  }
  {
    SCOPED_TRACE("defaults");
    const ConsistencyRun run = check_consistency({}, kPair);
    const auto first = covering(run, kFirstQ, kSecondQ, kFirstS, kInsertS);
    const auto second = covering(run, kSecondQ, kEndQ, kSecondS, kEndS);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0], second[0]) << "one alignment over both halves";
    // Its text spans the insertion: about 50 subject letters against gaps.
    EXPECT_GE(first[0]->gap_bases2, 40);
    EXPECT_LE(first[0]->gap_bases2, 60);
    EXPECT_GE(forward_counter(run.report, "align. linked"), 1);
  }
}

// With -G -16,0 a gap costs 16 whatever its length and the grouping window
// has no bound; the run ends normally and every mode agrees with the text.
TEST(GroupingE2E, FreeGapExtensionRunsToTheEnd) {
  const std::vector<std::vector<std::string>> inputs = {
      kPair,
      {data_path("consistency_query.fa"), data_path("consistency_subject.fa")},
      {std::string(ZELK_SOURCE_DIR) + "/data/example1.fa",
       std::string(ZELK_SOURCE_DIR) + "/data/example2.fa"},
  };
  for (const auto& files : inputs) {
    SCOPED_TRACE(files[0]);
    const ConsistencyRun run = check_consistency({"-G", "-16,0"}, files);
    EXPECT_FALSE(run.alignments.empty());
    EXPECT_GT(forward_counter(run.report, "grouping tests"), 0);
    EXPECT_NE(run.report.find("  gap costs (open,extend) = -16,0\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace zelk::test
