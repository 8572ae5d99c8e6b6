// The bitmap of very dense dot plots: lines of one pixel, a PNG that zlib
// reads back to the same pixels, and base64 for its data: URL.
#include "report/dotplot_raster.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace zelk {
namespace {

std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

TEST(DotplotRaster, LinesSetOnePixelPerStepWithYUpwards) {
  Raster r(10, 5);
  r.line(0, 0, 4, 4, 0x0072B2FF);  // a diagonal from the lower left corner
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(r.pixel(k, 4 - k), 0x0072B2FFu) << k;
  EXPECT_EQ(r.pixel(1, 4), 0u);
  r.line(9, 0, 6, 0, 0xD55E00FF);  // leftwards, along the bottom row
  for (int x = 6; x <= 9; ++x) EXPECT_EQ(r.pixel(x, 4), 0xD55E00FFu);
  r.line(10, 5, 10, 5, 0x11223344);  // the far corner lands on the last pixel
  EXPECT_EQ(r.pixel(9, 0), 0x11223344u);
}

TEST(DotplotRaster, PngHoldsThePixelsAsRgbaRows) {
  Raster r(3, 2);
  r.line(0, 1, 2, 1, 0xAABBCCDD);  // the top row
  const std::string png = r.png();
  ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  ASSERT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(png, 16), 3u);
  EXPECT_EQ(be32(png, 20), 2u);
  EXPECT_EQ(png.substr(24, 5), std::string("\x08\x06\x00\x00\x00", 5));
  const std::size_t idat = 8 + 25;  // after the signature and IHDR
  ASSERT_EQ(png.substr(idat + 4, 4), "IDAT");
  const std::uint32_t length = be32(png, idat);
  std::string rows(2 * (1 + 3 * 4), '\x7f');
  uLongf size = rows.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                       reinterpret_cast<const Bytef*>(png.data() + idat + 8), length),
            Z_OK);
  ASSERT_EQ(size, rows.size());
  const std::string top = std::string(1, '\0') + std::string("\xAA\xBB\xCC\xDD", 4) +
                          std::string("\xAA\xBB\xCC\xDD", 4) + std::string("\xAA\xBB\xCC\xDD", 4);
  EXPECT_EQ(rows.substr(0, 13), top);
  EXPECT_EQ(rows.substr(13), std::string(13, '\0'));
  // Each chunk's CRC covers its type and data.
  const std::string ihdr = png.substr(12, 17);
  EXPECT_EQ(be32(png, 29), crc32(0L, reinterpret_cast<const Bytef*>(ihdr.data()), 17));
  EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
}

TEST(DotplotRaster, Base64PadsTheLastGroup) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
  EXPECT_EQ(base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64(std::string("\xFF\x00\x80", 3)), "/wCA");
}

}  // namespace
}  // namespace zelk
