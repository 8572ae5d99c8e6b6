// The dot plot's geometry: tick spacing and labels, lengths in their units,
// and labels cut to their room as valid UTF-8.
#include "report/dotplot_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

Axis axis_of(std::vector<long> lengths, double pixels) {
  Axis axis;
  axis.pixels = pixels;
  for (const long n : lengths) add_axis_chunk(axis, "c" + std::to_string(n), n);
  return axis;
}

TEST(DotplotLayout, ChunksAreLaidEndToEnd) {
  const Axis axis = axis_of({100, 300, 600}, 500);
  ASSERT_EQ(axis.chunks.size(), 3u);
  EXPECT_EQ(axis.chunks[1].start, 100);
  EXPECT_EQ(axis.chunks[2].start, 400);
  EXPECT_EQ(axis.total, 1000);
  EXPECT_DOUBLE_EQ(axis.to_pixel(400), 200.0);
  EXPECT_DOUBLE_EQ(axis.bp_per_pixel(), 2.0);
}

TEST(DotplotLayout, TickStepIsTheSmallestRoundStepThatLeavesTheGap) {
  struct Case {
    long total;
    double pixels;
    long step;
  };
  const Case kCases[] = {
      {1000, 1000, 100},          // 64 bp needed
      {12000, 856, 1000},         // 897 bp needed
      {5'000'000, 856, 500'000},  // 373832 bp needed
      {30, 856, 5},               // 2.2 bp needed
      {1, 856, 1},
      {50, 20, 51},  // the gap is longer than the axis: no tick
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(tick_step(axis_of({c.total}, c.pixels), 64), c.step);
  }
}

TEST(DotplotLayout, TicksRestartInEachChunkAndTakeTheUnitOfTheLargest) {
  // Step 1000 bp: chunk 1 has ticks at 1, 2 and 3 kb, chunk 2 at 1 kb.
  const Axis axis = axis_of({3500, 1500}, 320);
  const std::vector<Tick> ticks = axis_ticks(axis, 60);
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_EQ(ticks[0].label, "1 kb");
  EXPECT_EQ(ticks[2].label, "3 kb");
  EXPECT_EQ(ticks[3].label, "1 kb");
  EXPECT_DOUBLE_EQ(ticks[3].pixel, axis.to_pixel(4500));

  // A step of 200 kb on a 1.2 Mb chunk: Mb with one decimal.
  const std::vector<Tick> mb = axis_ticks(axis_of({1'200'000}, 500), 64);
  ASSERT_EQ(mb.size(), 5u);
  EXPECT_EQ(mb[0].label, "0.2 Mb");
  EXPECT_EQ(mb[4].label, "1.0 Mb");

  const std::vector<Tick> bp = axis_ticks(axis_of({450}, 300), 64);
  ASSERT_EQ(bp.size(), 4u);
  EXPECT_EQ(bp[3].label, "400 bp");
  EXPECT_EQ(axis_ticks(axis_of({10}, 300), 64).size(), 1u);  // at 5 bp

  // Every chunk shorter than the 2 kb step: the step falls to 500 bp.
  const std::vector<Tick> small = axis_ticks(axis_of({900, 800}, 100), 64);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[0].label, "500 bp");
  EXPECT_DOUBLE_EQ(small[1].pixel, axis_of({900, 800}, 100).to_pixel(1400));

  // Thousands of short contigs beside one long chunk: only the long one.
  std::vector<long> contigs(5000, 600);
  contigs.push_back(200000);
  const std::vector<Tick> crowd = axis_ticks(axis_of(contigs, 1000), 64);
  EXPECT_LE(crowd.size(), 10u);
  EXPECT_FALSE(crowd.empty());
  EXPECT_TRUE(axis_ticks(axis_of({1}, 300), 64).empty());
}

TEST(DotplotLayout, LengthsUseTheUnitThatSuitsThem) {
  EXPECT_EQ(format_length(870), "870 bp");
  EXPECT_EQ(format_length(5210), "5.21 kb");
  EXPECT_EQ(format_length(1'250'000), "1.25 Mb");
  EXPECT_EQ(format_length(0.25), "0.25 bp");
}

TEST(DotplotLayout, LabelsAreCutToTheirRoomAsValidUtf8) {
  struct Case {
    const char* name;
    std::string text;
    int room;
    bool keep_end;
    std::string label;
  };
  const Case kCases[] = {
      {"fits", "chr1", 4, false, "chr1"},
      {"cut_with_an_ellipsis", "chromosome", 5, false, "chro\xE2\x80\xA6"},
      {"cut_keeping_the_end", "data/genome.fa", 10, true, "\xE2\x80\xA6genome.fa"},
      {"no_room", "chromosome", 1, false, ""},
      {"multibyte_characters_count_once", "\xC3\xA9t\xC3\xA9", 3, false, "\xC3\xA9t\xC3\xA9"},
      {"multibyte_characters_are_never_split", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, false,
       "\xC3\xA9\xE2\x80\xA6"},
      {"invalid_bytes_become_replacement_characters", "a\xFF\xC3", 3, false,
       "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong_and_surrogate_forms_are_invalid", "\xC0\xAF\xED\xA0\x80", 10, false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"control_characters_xml_refuses",
       std::string("a\x01"
                   "b"),
       5, false,
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shorten_label(c.text, c.room, c.keep_end), c.label);
  }
  EXPECT_EQ(label_length("\xC3\xA9t\xC3\xA9"), 3);
}

}  // namespace
}  // namespace zelk
