/*
 * Draws marks into an in-memory grid of RGBA pixels, turns the grid into PNG bytes, and encodes
 * bytes as Base64 text. Lines reach the grid through set, the one place where a mark's upward y
 * becomes a row counted from the top. png then reads the pixels back row by row, packs them with
 * zlib and wraps them in chunks.
 */
#include "report/dotplot_raster.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace zelk {
namespace {

// Most significant byte first, as PNG stores its integers; a colour 0xRRGGBBAA thus comes out as
// the bytes R, G, B, A.
void put32(std::string& out, std::uint32_t v) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
}

// One PNG chunk: length, type, data, CRC of type and data.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  const auto* bytes = reinterpret_cast<const Bytef*>(body.data());
  put32(out, static_cast<std::uint32_t>(crc32(0L, bytes, static_cast<uInt>(body.size()))));
}

}  // namespace

// Sizes below 1 become 1, so the clamps in set have a valid range and the PNG has no zero
// dimension. Pixel value 0 is fully transparent.
Raster::Raster(int width, int height)
    : width_(std::max(1, width)),
      height_(std::max(1, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0) {}

void Raster::set(int x, int y, std::uint32_t rgba) {
  // The ends of a mark may lie on the frame's far edges (x = width).
  const int column = std::clamp(x, 0, width_ - 1);
  // With 100 rows, y = 0 lands in row 99, and both y = 99 and y = 100 land in row 0.
  const int row = height_ - 1 - std::clamp(y, 0, height_ - 1);
  pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
          static_cast<std::size_t>(column)] = rgba;
}

// Bresenham's line: every step moves one pixel along the major axis.
void Raster::line(int x0, int y0, int x1, int y1, std::uint32_t rgba) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  // dy is held negative, so error balances the two axes. From (0,0) to (3,1) it starts at 3 - 1 =
  // 2, and the pixels set are (0,0), (1,0), (2,1), (3,1).
  int error = dx + dy;
  while (true) {
    set(x0, y0, rgba);
    if (x0 == x1 && y0 == y1) return;
    // Both tests use this one value, taken before error changes, so a single step can move
    // diagonally.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

std::uint32_t Raster::pixel(int column, int row) const {
  return pixels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(column)];
}

std::string Raster::png() const {
  // Rows of filter type 0 (none) and RGBA bytes.
  std::string rows;
  rows.reserve(static_cast<std::size_t>(height_) * (4 * static_cast<std::size_t>(width_) + 1));
  for (int row = 0; row < height_; ++row) {
    rows += '\0';
    for (int column = 0; column < width_; ++column) put32(rows, pixel(column, row));
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::bad_alloc();  // zlib fails here only for want of memory
  }
  // compressBound gave the worst case; compress2 has since set packed_size to the real length.
  packed.resize(packed_size);

  std::string header;
  put32(header, static_cast<std::uint32_t>(width_));
  put32(header, static_cast<std::uint32_t>(height_));
  // The explicit length keeps the zero bytes, which would otherwise end the string after two.
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace
  std::string out = "\x89PNG\r\n\x1a\n";
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", "");
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
    for (const int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  // One byte left gives two digits and "==", two give three digits and "=": "M" (0x4D) becomes
  // "TQ==".
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) {
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace zelk
