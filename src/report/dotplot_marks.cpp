/*
 * Reduces alignments to what is drawn on the pixel grid. merge_marks rounds segment ends and folds
 * those with equal keys into one mark, while join_dots separately turns single-pixel dots into
 * horizontal strokes.
 */
#include "report/dotplot_marks.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zelk {
namespace {

// Pixels are below 2^15 (the picture is at most 20000 pixels wide), so a
// mark's key packs its strand and its four pixel coordinates:
// reverse << 60 | x0 << 45 | y0 << 30 | x1 << 15 | y1.
constexpr int kPixelBits = 15;
constexpr int kMaxPixel = (1 << kPixelBits) - 1;

int pixel_of(const Axis& axis, long bp) {
  const long p = std::lround(axis.to_pixel(bp));
  // The clamp keeps each coordinate non-negative and within 15 bits; otherwise it would spill into
  // its neighbours in the key.
  return static_cast<int>(std::clamp(p, 0L, static_cast<long>(kMaxPixel)));
}

std::uint64_t key_of(const DotplotMark& m) {
  std::uint64_t key = m.reverse ? 1 : 0;
  for (const int v : {m.x0, m.y0, m.x1, m.y1})
    key = key << kPixelBits | static_cast<std::uint64_t>(v);
  return key;
}

}  // namespace

std::vector<DotplotMark> merge_marks(const std::vector<DotplotSegment>& segments, const Axis& x,
                                     const Axis& y) {
  std::vector<DotplotMark> marks;
  std::unordered_map<std::uint64_t, std::size_t> index;  // key -> position in marks
  index.reserve(segments.size());
  for (const DotplotSegment& s : segments) {
    DotplotMark m;
    m.x0 = pixel_of(x, s.x0);
    m.y0 = pixel_of(y, s.y0);
    m.x1 = pixel_of(x, s.x1);
    m.y1 = pixel_of(y, s.y1);
    m.reverse = s.reverse;
    m.identity = s.identity;
    // marks.size() is the position the mark takes if its key is new; try_emplace leaves an
    // existing entry alone. Positions stay valid when the vector reallocates, which pointers would
    // not.
    const auto [it, added] = index.try_emplace(key_of(m), marks.size());
    if (added) {
      marks.push_back(m);
    } else {
      DotplotMark& kept = marks[it->second];
      kept.identity = std::max(kept.identity, m.identity);
      ++kept.alignments;
    }
  }
  return marks;
}

std::vector<DotRun> join_dots(std::vector<std::pair<int, int>> dots) {
  // The runs below look only at the last one made, so dots of a row must arrive together and from
  // left to right.
  std::sort(dots.begin(), dots.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  std::vector<DotRun> runs;
  for (const auto& [x, y] : dots) {
    // Dots at x = 3, 4 and 6 on one row give a run of length 2 at 3 and another of length 1 at 6.
    // A repeated dot would start a new run, hence the need for distinct ones.
    if (!runs.empty() && runs.back().y == y && runs.back().x + runs.back().length == x) {
      ++runs.back().length;
    } else {
      runs.push_back(DotRun{x, y, 1});
    }
  }
  return runs;
}

}  // namespace zelk
