// Every output mode of a run agrees with its inputs and with the others:
// the mode 1 text is the input letters at the printed coordinates, its
// counts are those of its text, and modes 0, 2, 3, 4 and 5 print the same
// alignments in the same order with figures that follow from that text
// (see support/consistency_check.hpp for the list of checks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/consistency_check.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kExample1 = std::string(ZELK_SOURCE_DIR) + "/data/example1.fa";
const std::string kExample2 = std::string(ZELK_SOURCE_DIR) + "/data/example2.fa";

struct Case {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> files;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConsistencyRun run = check_consistency(c.options, c.files);
    EXPECT_FALSE(run.alignments.empty()) << "a run that finds nothing checks nothing";
    // Without grouping an MA's score is the sum of X-drop scores of real
    // paths through the band that the text is traced in, so the text, the
    // best path of each piece, rescores at least as high (grouping adds
    // estimated joins, which may be more or less). Not so when opening a gap
    // costs less than extending one: the traced tables start from the gap
    // state open - extend (a bonus at a piece's first aligned pair), while
    // the X-drop sweep starts from minus infinity, so the text may rescore
    // lower; the columns, counts and blocks still agree (checked above).
    bool grouped = true;
    bool cheap_opening = false;
    for (std::size_t i = 0; i + 1 < c.options.size(); ++i) {
      if (c.options[i] == "-w" && c.options[i + 1] == "0") grouped = false;
      if (c.options[i] == "-G" && c.options[i + 1] == "-2,-4") cheap_opening = true;
    }
    if (grouped || cheap_opening) continue;
    for (const CheckedAlignment& a : run.alignments) {
      EXPECT_GE(a.text_score, a.record.score)
          << "text rescored below its score: *(" << a.record.q_from << "-" << a.record.q_to << ")("
          << a.record.s_from << "-" << a.record.s_to << ") " << a.record.strand;
    }
  }
}

TEST(Consistency, BundledExample) {
  const std::vector<std::string> pair = {kExample1, kExample2};
  run_cases({
      {"defaults", {}, pair},
      {"no grouping", {"-w", "0"}, pair},
      {"open smaller than extension", {"-G", "-2,-4"}, pair},
      {"open smaller than extension, no grouping", {"-G", "-2,-4", "-w", "0"}, pair},
      {"forward only", {"-r", "0"}, pair},
      {"reverse only", {"-r", "1"}, pair},
      {"second chunk", {"-S", "2"}, pair},
      {"single hits", {"-c", "1"}, pair},
      {"lowercase masked", {"-l"}, pair},
      {"first file against itself", {}, {kExample1}},
  });
}

TEST(Consistency, PlantedPair) {
  const std::vector<std::string> pair = {data_path("consistency_query.fa"),
                                         data_path("consistency_subject.fa")};
  run_cases({
      {"defaults", {}, pair},
      {"no grouping", {"-w", "0"}, pair},
      {"open smaller than extension", {"-G", "-2,-4"}, pair},
      {"forward only", {"-r", "0"}, pair},
      {"reverse only", {"-r", "1"}, pair},
      {"first chunk", {"-S", "1"}, pair},
      {"single hits", {"-c", "1"}, pair},
      {"single hits, no grouping", {"-c", "1", "-w", "0"}, pair},
      {"lowercase masked", {"-l"}, pair},
      {"sorted by query position", {"-s", "4"}, pair},
  });
}

TEST(Consistency, OneChunkAgainstItself) {
  const std::vector<std::string> self = {data_path("consistency_self.fa")};
  run_cases({
      {"defaults", {}, self},
      {"open smaller than extension", {"-G", "-2,-4"}, self},
      {"single hits", {"-c", "1"}, self},
      {"open smaller than extension, no grouping", {"-G", "-2,-4", "-w", "0"}, self},
      {"reverse only", {"-r", "1"}, self},
  });
}

}  // namespace
}  // namespace zelk::test

namespace zelk::test {
namespace {

// The bundled example's default output and its tabular output, kept as golden
// files once they passed the checks of BundledExample above. Read by hand
// against data/example1.fa and data/example2.fa: *(6172-6134)(1770-1807) r
// (the reverse complement of ancestor_1 [6133, 6172) against descendant_2
// [1769, 1807): 28 identities, 4 transitions, 6 transversions, one gap,
// 140 - 12 - 24 - 16 = 88; rulers 6170 above the third letter, 1790 four
// columns after the gap; codon positions 3, 3, 4 of the offsets 834 to 863;
// 10! / (3! 3! 4! 3^10) = 7.11e-02; identity 100 - 2200 / 78 = 71.79),
// *(229-179)(736-787) r (35 identities, 16 substitutions, one gap: 99), and
// the first block of *(1-4505)(1-4499) f. Update them only on purpose.
TEST(Consistency, ExampleGoldenFiles) {
  const RunResult m1 = run_zelk({kExample1, kExample2});
  ASSERT_EQ(m1.status, 0) << m1.err;
  EXPECT_EQ(m1.out, expected_text("example_mode1.txt"));
  const RunResult m2 = run_zelk({"-d", "2", kExample1, kExample2});
  ASSERT_EQ(m2.status, 0) << m2.err;
  EXPECT_EQ(m2.out, expected_text("example_mode2.txt"));
}

}  // namespace
}  // namespace zelk::test
