// The alignment text: exact blocks of hand-built MAs, forward and reverse,
// rulers and their cutting rules, middle symbols, 80-column blocks.
#include "align/alignment_display.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "align/traced_fixture.hpp"
#include "core/fatal.hpp"

namespace zelk::test {
namespace {

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

class AlignmentDisplay : public ::testing::Test {
 protected:
  std::unique_ptr<feature> f{InitFeature()};
  Parameters gp = scoring();

  std::string display(const std::string& s1, const std::string& s2, const MA& ma, int query_size) {
    const auto a = encode(s1);
    const auto b = encode(s2);
    return capture_stream(
        [&](std::FILE* out) { display_MA(gp, out, stderr, a.data(), b.data(), ma, query_size); });
  }
};

// The second sequence has CG more after the fifth base and lacks GA further
// on: two pieces of lengths (0, 2) and (2, 0) between three tuples.
TEST_F(AlignmentDisplay, BlockWithGapsOnBothSides) {
  const std::string q = "GGATCACAGTCTACACTGCTCACTCCAACCCCGGCCCCTGAGTCCGAGGAGAGGG";
  const std::string s = "GGATCCGACAGTCTACACTGCTCACTCCAACCCCGGCCCCTGTCCGAGGAGAGGG";
  MA* ma = make_MA(*f, 0, 0, 55, 55, {{0, 0, 5}, {5, 7, 34}, {41, 41, 14}});
  const std::string expected =
      "           |10       |20       |30       |40       |50   \n"
      "GGATC--ACAGTCTACACTGCTCACTCCAACCCCGGCCCCTGAGTCCGAGGAGAGGG\n"
      "|||||  ||||||||||||||||||||||||||||||||||  ||||||||||||||\n"
      "GGATCCGACAGTCTACACTGCTCACTCCAACCCCGGCCCCT--GTCCGAGGAGAGGG\n"
      "         |10       |20       |30       |40         |50   \n"
      "\n";
  EXPECT_EQ(display(q, s, *ma, 55), expected);
  FreeMA(*f, ma);
}

// Left piece A/A, G against a gap, C/C; a tuple; right piece C/C, T against a
// gap, A/A. Reverse labels count down from the chunk size 17.
TEST_F(AlignmentDisplay, ForwardAndReverseLabels) {
  const std::string s1 = "TACGGTCATGCAACTAG";
  const std::string s2 = "TAGCGGTCATGCAACAG";
  const std::string body =
      "A-CGGTCATGCAACTA\n"
      "| |||||||||||| |\n"
      "AGCGGTCATGCAAC-A\n";
  const std::string ruler2 = spaces(8) + "|10" + spaces(5) + "\n";
  MA* forward = make_MA(*f, 1, 1, 16, 16, {{3, 4, 10}});
  EXPECT_EQ(display(s1, s2, *forward, 17),
            spaces(9) + "|10" + spaces(4) + "\n" + body + ruler2 + "\n");
  MA* reverse = make_MA(*f, 1, 1, 16, 16, {{3, 4, 10}}, 100, 1);
  EXPECT_EQ(display(s1, s2, *reverse, 17),
            spaces(7) + "|10" + spaces(6) + "\n" + body + ruler2 + "\n");

  // Each MA ends its own block.
  const auto a = encode(s1);
  const auto b = encode(s2);
  const std::string both = capture_stream([&](std::FILE* out) {
    display_MA(gp, out, stderr, a.data(), b.data(), *forward, 17);
    display_MA(gp, out, stderr, a.data(), b.data(), *forward, 17);
  });
  EXPECT_EQ(both, display(s1, s2, *forward, 17) + display(s1, s2, *forward, 17));
  FreeMA(*f, forward);
  FreeMA(*f, reverse);
}

// 100 identical columns: a full block whose label 80 at column 79 has no
// room, then a block of 20 whose mark 100 would run past its end and is cut
// away with the space before it.
TEST_F(AlignmentDisplay, EightyColumnBlocksAndCutRulers) {
  std::string s;
  for (int k = 0; k < 10; ++k) s += "ACGTTGCAAG";
  MA* ma = make_MA(*f, 0, 0, 100, 100, {{0, 0, 100}});
  std::string ruler = spaces(9) + "|10";
  for (int d = 2; d <= 7; ++d) ruler += spaces(7) + "|" + std::to_string(d * 10);
  ruler += spaces(8);
  ASSERT_EQ(ruler.size(), 80u);
  const std::string mid80(80, '|');
  const std::string ruler_tail = spaces(9) + "|90" + spaces(6);
  const std::string expected = ruler + "\n" + s.substr(0, 80) + "\n" + mid80 + "\n" +
                               s.substr(0, 80) + "\n" + ruler + "\n\n" + ruler_tail + "\n" +
                               s.substr(80) + "\n" + std::string(20, '|') + "\n" + s.substr(80) +
                               "\n" + ruler_tail + "\n\n";
  EXPECT_EQ(display(s, s, *ma, 100), expected);
  FreeMA(*f, ma);
}

// A reverse MA on a chunk of 77: the first base is labelled 77 and the first
// mark, 70, stands above the eighth base.
TEST_F(AlignmentDisplay, ReverseChunkOfSeventySeven) {
  std::string s;
  for (int k = 0; k < 7; ++k) s += "ACGTTGCAAGT";
  ASSERT_EQ(s.size(), 77u);
  MA* ma = make_MA(*f, 0, 0, 77, 77, {{0, 0, 77}}, 100, 1);
  std::string ruler1 = spaces(7) + "|70";
  for (int d = 6; d >= 1; --d) ruler1 += spaces(7) + "|" + std::to_string(d * 10);
  ruler1 += spaces(7);
  std::string ruler2 = spaces(9) + "|10";
  for (int d = 2; d <= 7; ++d) ruler2 += spaces(7) + "|" + std::to_string(d * 10);
  ruler2 += spaces(5);
  const std::string expected =
      ruler1 + "\n" + s + "\n" + std::string(77, '|') + "\n" + s + "\n" + ruler2 + "\n\n";
  EXPECT_EQ(display(s, s, *ma, 77), expected);
  FreeMA(*f, ma);
}

TEST_F(AlignmentDisplay, MiddleSymbolsAndLettersAsStored) {
  struct Case {
    char x, y, mid;
  };
  const Case kCases[] = {{'a', 'A', '|'}, {'U', 'T', '|'}, {'u', 't', '|'}, {'A', 'G', ':'},
                         {'C', 'T', ':'}, {'c', 'U', ':'}, {'R', 'N', ':'}, {'K', 'S', ':'},
                         {'A', 'C', '.'}, {'G', 'T', '.'}, {'N', 'A', '.'}, {'Y', 'C', '.'}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(1, c.x) + c.y);
    EXPECT_EQ(middle_symbol(encode(std::string(1, c.x))[0], encode(std::string(1, c.y))[0]), c.mid);
  }
  MA* ma = make_MA(*f, 0, 0, 5, 5, {{0, 0, 5}});
  EXPECT_EQ(display("acgUn", "ACGTA", *ma, 5), "     \nacgUn\n||||.\nACGTA\n     \n\n");
  FreeMA(*f, ma);
}

// With -G -2,-4 the piece AC against TG is two substitutions (see the
// statistics' test of the same alignment). The mark 10 at column 9 would end
// past the last column: it goes, with the space before it.
TEST_F(AlignmentDisplay, CheapOpeningPieceShowsTwoSubstitutions) {
  gp = scoring(-2, -4, 2);
  MA* ma = make_MA(*f, 0, 0, 11, 11, {{0, 0, 4}, {6, 6, 5}});
  EXPECT_EQ(display("ACGTACTACGT", "ACGTTGTACGT", *ma, 11),
            spaces(8) + "\nACGTACTACGT\n||||..|||||\nACGTTGTACGT\n" + spaces(8) + "\n\n");
  FreeMA(*f, ma);
}

TEST_F(AlignmentDisplay, FarEndOutsideTheBandWarnsWithTheDisplayNames) {
  MA* ma = make_MA(*f, 0, 0, 15, 9, {{0, 0, 8}});
  ::testing::internal::CaptureStderr();
  display("ACGTACGTTTTTTTA", "ACGTACGTA", *ma, 15);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "* Warning : \"display_right_alignment_SG_Border_noflush() 1\" \n");
  FreeMA(*f, ma);
  ma = make_MA(*f, 0, 0, 16, 9, {{8, 1, 8}});
  ::testing::internal::CaptureStderr();
  display("ATTTTTTTACGTACGT", "AACGTACGT", *ma, 16);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "* Warning : \"display_left_alignment_SG_Border_noflush() 1\" \n");
  FreeMA(*f, ma);
}

}  // namespace
}  // namespace zelk::test
