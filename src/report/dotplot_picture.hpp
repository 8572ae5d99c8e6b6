// The dot plot of a run as a picture to draw: its size, the two axes (the
// query chunks searched along x, every chunk of the second file along y),
// and the merged marks of the alignments that the result output reports.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "report/dotplot_layout.hpp"
#include "report/dotplot_marks.hpp"

namespace zelk {

// The frame of the marks inside a picture of width x height pixels: the
// room left by the title above, the chunk labels below and at the left.
struct DotplotFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int bottom() const { return top + height; }
};
DotplotFrame dotplot_frame(int width, int height);

// Above this many marks, the marks are drawn as one bitmap of the frame
// embedded in the SVG (a PNG of one pixel per frame pixel), so that the
// file stays small and quick to open however dense the plot.
inline constexpr std::size_t kMaxVectorMarks = 50000;

struct DotplotPicture {
  int width = 0;
  int height = 0;
  std::string x_file;  // the first file's name
  std::string y_file;  // the second file's name (empty: a self comparison)
  Axis x;              // its pixels the frame's width
  Axis y;              // its pixels the frame's height
  std::vector<DotplotMark> marks;
  long alignments = 0;  // alignments behind the marks
  bool shade_by_identity = false;
  std::size_t max_vector_marks = kMaxVectorMarks;
};

// The picture of the alignments of the result list that result_output
// writes (at most gp_output_limit of them from `first`), on the query
// chunks searched (all, or the -S chunk) and all chunks of the second file.
DotplotPicture dotplot_picture(const Parameters& gp, const RunState& gv, const MA* first);

}  // namespace zelk
