#include "report/dotplot_picture.hpp"

#include <algorithm>

#include "report/result_output.hpp"

namespace zelk {
namespace {

// Room around the frame: the title, scale and legend lines above; tick
// labels, chunk spans and names below and at the left.
constexpr int kMarginLeft = 120;
constexpr int kMarginRight = 24;
constexpr int kMarginTop = 76;
constexpr int kMarginBottom = 76;

// Axis position of each chunk of a file, -1 for the chunks not on the axis.
std::vector<long> lay_out(const SequenceData& s, int only, Axis& axis) {
  std::vector<long> start(static_cast<std::size_t>(s.nbchunks), -1);
  for (int k = 0; k < s.nbchunks; ++k) {
    if (only >= 0 && k != only) continue;
    start[static_cast<std::size_t>(k)] = axis.total;
    add_axis_chunk(axis, s.chunkword[static_cast<std::size_t>(k)],
                   s.chunksize[static_cast<std::size_t>(k)]);
  }
  return start;
}

}  // namespace

DotplotFrame dotplot_frame(int width, int height) {
  return DotplotFrame{kMarginLeft, kMarginTop, std::max(1, width - kMarginLeft - kMarginRight),
                      std::max(1, height - kMarginTop - kMarginBottom)};
}

DotplotPicture dotplot_picture(const Parameters& gp, const RunState& gv, const MA* first) {
  DotplotPicture p;
  p.width = gp.gp_dotplot_width;
  p.height = gp.gp_dotplot_height;
  p.shade_by_identity = gp.gp_dotplot_identity != 0;
  p.x_file = gp.gp_filenames[0];
  if (gp.gp_nb_files == 2) p.y_file = gp.gp_filenames[1];
  const DotplotFrame f = dotplot_frame(p.width, p.height);
  p.x.pixels = f.width;
  p.y.pixels = f.height;
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  const std::vector<long> x_start = lay_out(s1, gp.gp_selected_chunk - 1, p.x);
  const std::vector<long> y_start = lay_out(s2, -1, p.y);

  std::vector<DotplotSegment> segments;
  int count = 0;
  for (const MA* m = first; m != nullptr && count < gp.gp_output_limit; m = m->next, ++count) {
    const long qx = x_start[static_cast<std::size_t>(m->query_chunk)];
    const long sy = y_start[static_cast<std::size_t>(m->chunk)];
    DotplotSegment s;
    s.reverse = m->reverse != 0;
    if (s.reverse) {
      // [left1, right1) lies on the reverse complement: on the forward chunk
      // the alignment runs from L - left1 down to L - right1.
      const long L = s1.chunksize[static_cast<std::size_t>(m->query_chunk)];
      s.x0 = qx + L - m->left1;
      s.x1 = qx + L - m->right1;
    } else {
      s.x0 = qx + m->left1;
      s.x1 = qx + m->right1;
    }
    s.y0 = sy + m->left2;
    s.y1 = sy + m->right2;
    s.identity = identity_percent(*m);
    segments.push_back(s);
  }
  p.alignments = static_cast<long>(segments.size());
  p.marks = merge_marks(segments, p.x, p.y);
  return p;
}

}  // namespace zelk
