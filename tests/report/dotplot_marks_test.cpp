// Merging of the dot plot's marks: alignments of one strand whose two ends
// fall in the same two pixels are one mark; all others keep their own.
#include "report/dotplot_marks.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zelk {
namespace {

// 10 bp per pixel on both axes: 100 pixels for 1000 bp.
struct TenBpPerPixel {
  Axis x;
  Axis y;
  TenBpPerPixel() {
    x.pixels = y.pixels = 100;
    add_axis_chunk(x, "q", 1000);
    add_axis_chunk(y, "s", 1000);
  }
};

DotplotSegment segment(long x0, long y0, long x1, long y1, bool reverse, double identity) {
  return DotplotSegment{x0, y0, x1, y1, reverse, identity};
}

TEST(DotplotMarks, EndsAreRoundedToWholePixels) {
  const TenBpPerPixel axes;
  const std::vector<DotplotMark> marks =
      merge_marks({segment(0, 14, 996, 1000, false, 80), segment(655, 100, 344, 402, true, 70)},
                  axes.x, axes.y);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].x0, 0);
  EXPECT_EQ(marks[0].y0, 1);
  EXPECT_EQ(marks[0].x1, 100);
  EXPECT_EQ(marks[0].y1, 100);
  EXPECT_FALSE(marks[0].reverse);
  EXPECT_EQ(marks[1].x0, 66);  // 65.5 rounds away from zero
  EXPECT_EQ(marks[1].x1, 34);
  EXPECT_EQ(marks[1].y0, 10);
  EXPECT_EQ(marks[1].y1, 40);
  EXPECT_TRUE(marks[1].reverse);
}

TEST(DotplotMarks, AlignmentsWhoseEndsShareTwoPixelsAreOneMark) {
  const TenBpPerPixel axes;
  const std::vector<DotplotMark> marks = merge_marks(
      {
          segment(100, 200, 300, 400, false, 71),  // mark 0
          segment(103, 198, 304, 401, false, 93),  // same pixels: into mark 0
          segment(103, 198, 304, 401, true, 99),   // other strand: mark 1
          segment(100, 200, 316, 400, false, 50),  // one end a pixel away: mark 2
          segment(96, 204, 296, 404, false, 60),   // same pixels again: into mark 0
      },
      axes.x, axes.y);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].alignments, 3);
  EXPECT_DOUBLE_EQ(marks[0].identity, 93);  // the highest of the three
  EXPECT_EQ(marks[0].x0, 10);               // the first one's pixels
  EXPECT_TRUE(marks[1].reverse);
  EXPECT_EQ(marks[1].alignments, 1);
  EXPECT_EQ(marks[2].x1, 32);
  EXPECT_EQ(marks[2].alignments, 1);
}

TEST(DotplotMarks, ManyShortAlignmentsInOnePixelAreOneDot) {
  const TenBpPerPixel axes;
  std::vector<DotplotSegment> segments;
  for (long k = 0; k < 100000; ++k) {
    segments.push_back(segment(501 + k % 3, 502, 503, 503 + k % 2, false, 75));
  }
  const std::vector<DotplotMark> marks = merge_marks(segments, axes.x, axes.y);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].alignments, 100000);
  EXPECT_EQ(marks[0].x0, marks[0].x1);
  EXPECT_EQ(marks[0].y0, marks[0].y1);
}

TEST(DotplotMarks, DotsSideBySideOnARowAreOneRun) {
  const std::vector<DotRun> runs =
      join_dots({{5, 2}, {3, 2}, {4, 2}, {7, 2}, {4, 1}, {8, 9}, {6, 9}});
  ASSERT_EQ(runs.size(), 5u);
  const auto is = [](const DotRun& r, int x, int y, int length) {
    return r.x == x && r.y == y && r.length == length;
  };
  EXPECT_TRUE(is(runs[0], 4, 1, 1));
  EXPECT_TRUE(is(runs[1], 3, 2, 3));
  EXPECT_TRUE(is(runs[2], 7, 2, 1));  // a gap of one pixel starts a new run
  EXPECT_TRUE(is(runs[3], 6, 9, 1));
  EXPECT_TRUE(is(runs[4], 8, 9, 1));
  EXPECT_TRUE(join_dots({}).empty());
}

}  // namespace
}  // namespace zelk
