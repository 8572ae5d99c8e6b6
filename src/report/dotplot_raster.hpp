// A bitmap of the dot plot's marks, for pictures with too many marks to draw
// each as a vector stroke: one pixel of the bitmap per pixel of the frame,
// written as a PNG (8-bit RGBA, transparent where nothing is drawn) that
// the SVG embeds. Its size is bounded by the frame's, however many marks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class Raster {
 public:
  Raster(int width, int height);

  // A one-pixel line between two points of the frame (x to the right, y
  // upwards, 0 to width and 0 to height as the marks have them), in the
  // colour 0xRRGGBBAA; later lines cover earlier ones.
  void line(int x0, int y0, int x1, int y1, std::uint32_t rgba);

  std::uint32_t pixel(int column, int row) const;  // row 0 at the top
  std::string png() const;

 private:
  void set(int x, int y, std::uint32_t rgba);

  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;  // rows from the top
};

// Base64 (RFC 4648, with padding), for a data: URL.
std::string base64(std::string_view bytes);

}  // namespace zelk
