// Geometry of the dot plot: the axes (the chunks of one file laid end to end
// in file order), their ticks in bp, kb or Mb, and the labels shortened to
// the room they have. Nothing here writes; the SVG writer draws what these
// functions lay out. Axis positions are 0-based bp counted from the start of
// the first chunk on the axis; pixel positions are counted from the frame's
// origin along the axis.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct AxisChunk {
  std::string name;  // first word of the header
  long start = 0;    // bp along the axis
  long length = 0;
};

struct Axis {
  std::vector<AxisChunk> chunks;
  long total = 0;     // sum of the chunk lengths
  double pixels = 0;  // length of the axis on the picture

  double bp_per_pixel() const { return total > 0 ? static_cast<double>(total) / pixels : 0.0; }
  // Pixel of an axis position (not rounded).
  double to_pixel(long bp) const {
    return total > 0 ? static_cast<double>(bp) * pixels / static_cast<double>(total) : 0.0;
  }
};

// Appends a chunk at the end of the axis.
void add_axis_chunk(Axis& axis, std::string name, long length);

struct Tick {
  double pixel = 0;   // along the axis
  std::string label;  // e.g. "500 bp", "2 kb", "1.5 Mb"
};

// The spacing of the ticks: the smallest 1, 2 or 5 x 10^k bp whose ticks lie
// at least min_gap pixels apart on the axis (1 for an empty axis).
long tick_step(const Axis& axis, double min_gap);

// Ticks at every multiple of the step inside each chunk, counted from the
// chunk's start (the chunk boundaries are drawn as lines of their own); when
// every chunk is shorter than the step, a smaller round step that gives the
// longest chunk a tick. Chunks narrower than min_gap / 2 pixels get none. The unit of the labels follows the largest tick of
// the axis. Labels may then lie closer than min_gap: the writer skips those
// that would overlap.
std::vector<Tick> axis_ticks(const Axis& axis, double min_gap);

// A length in bp with three significant digits in the unit that suits it:
// "870 bp", "5.2 kb", "1.25 Mb" (and "0.25 bp" below one base).
std::string format_length(double bp);

// The text as valid UTF-8 (a byte that does not start a well-formed
// character becomes U+FFFD) cut to at most max_chars characters: a longer
// text keeps its first max_chars - 1 characters and ends in "…" (U+2026), or,
// with keep_end, keeps its last ones behind a leading "…". Empty when
// max_chars is below 2 and the text does not fit.
std::string shorten_label(std::string_view text, int max_chars, bool keep_end = false);

// Number of characters (code points) of the text once made valid UTF-8.
int label_length(std::string_view text);

}  // namespace zelk
