// The marks of the dot plot: each reported alignment is a segment from its
// start to its end in both coordinates, the first file along x and the
// second along y, on axes that lay the chunks end to end (dotplot_layout).
//
// Merging keeps the picture small for hundreds of thousands of alignments:
// the ends of a segment are rounded to whole pixels, and the alignments of
// one strand whose two ends fall in the same two pixels are drawn as one
// mark (the first of them in the result order, shaded by the highest
// identity among them). So a mark stands for one alignment, or for several
// whose ends lie within one pixel of each other, and no two marks of a
// strand have the same ends.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "report/dotplot_layout.hpp"

namespace zelk {

// One alignment in axis coordinates (bp): x from the start of the first
// file's axis, y from the start of the second's. A forward alignment runs
// from (x0, y0) = (query start, other start) to (x1, y1) = (query end, other
// end); a reverse one pairs the high end of its forward-strand query region
// with the other start, so x1 < x0.
struct DotplotSegment {
  long x0 = 0;
  long y0 = 0;
  long x1 = 0;
  long y1 = 0;
  bool reverse = false;
  double identity = 0;  // percent
};

// A segment in whole pixels of the frame, x to the right and y upwards from
// the frame's lower left corner.
struct DotplotMark {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool reverse = false;
  double identity = 0;  // highest identity of the alignments it stands for
  int alignments = 1;   // how many alignments it stands for
};

// The marks of the segments, in the order of their first alignments.
std::vector<DotplotMark> merge_marks(const std::vector<DotplotSegment>& segments, const Axis& x,
                                     const Axis& y);

// Dots (marks whose two ends fall in one pixel) side by side on a pixel row
// are drawn as one stroke: a dense field of short alignments, such as the
// repeats of a genome, then costs a few strokes per row, not one per dot.
struct DotRun {
  int x = 0;  // the first dot
  int y = 0;
  int length = 1;  // dots at x, x + 1, ..., x + length - 1
};

// The runs of a set of distinct dots (x, y), ordered by row, then by x.
std::vector<DotRun> join_dots(std::vector<std::pair<int, int>> dots);

}  // namespace zelk
