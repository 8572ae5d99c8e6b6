// The dot plot of a run (--dotplot FILE.svg): an SVG picture of the
// alignments that the result output reports, the first file along x and the
// second along y, with the origin at the lower left, so that a forward
// alignment rises to the right and a reverse one falls. Forward and reverse
// alignments are drawn in blue and vermilion (Okabe-Ito colours, distinct
// for colour-blind readers), optionally shaded by identity; the chunk
// boundaries are grey lines, each chunk's span is marked along its axis and
// labelled with its name. The picture has a fixed size; each axis fills its
// side of the frame, and the title states both scales. The marks are vector
// strokes, or one embedded bitmap when there are very many.
#pragma once

#include <cstddef>
#include <cstdio>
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

// Writes the picture as one SVG document.
void write_dotplot_svg(std::FILE* out, const DotplotPicture& picture);

}  // namespace zelk
