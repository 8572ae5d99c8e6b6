#include "report/dotplot_layout.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zelk {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kEllipsis[] = "\xE2\x80\xA6";     // U+2026

// Length of the well-formed UTF-8 character at text[i] that XML 1.0 allows
// (no C0 control but tab, no U+FFFE or U+FFFF), 0 when there is none.
std::size_t character_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return b >= 0x20 || b == '\t' ? 1 : 0;
  std::size_t n = 0;
  unsigned long cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

// The text cut into its characters, each a valid one or U+FFFD.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = character_length(text, i);
    out.push_back(n == 0 ? std::string_view(kReplacement) : text.substr(i, n));
    i += n == 0 ? 1 : n;
  }
  return out;
}

std::string join(const std::vector<std::string_view>& chars, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k < to; ++k) s += chars[k];
  return s;
}

std::string format_value(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3g %s", value, unit);
  return text;
}

}  // namespace

void add_axis_chunk(Axis& axis, std::string name, long length) {
  axis.chunks.push_back(AxisChunk{std::move(name), axis.total, length});
  axis.total += length;
}

long tick_step(const Axis& axis, double min_gap) {
  if (axis.total <= 0 || axis.pixels <= 0) return 1;
  const double needed = min_gap * axis.bp_per_pixel();
  // Past the whole axis any step gives no tick; stop there.
  for (long power = 1; power <= axis.total; power *= 10) {
    for (const long m : {1L, 2L, 5L}) {
      if (static_cast<double>(m * power) >= needed) return m * power;
    }
  }
  return axis.total + 1;
}

std::vector<Tick> axis_ticks(const Axis& axis, double min_gap) {
  long step = tick_step(axis, min_gap);
  // Chunks all shorter than the step would get no tick at all: take the
  // largest round step that still falls inside the longest chunk.
  long longest = 0;
  for (const AxisChunk& c : axis.chunks) longest = std::max(longest, c.length);
  while (step > 1 && step >= longest) {
    long power = 1;
    while (power * 10 <= step) power *= 10;
    const long m = step / power;  // 1, 2 or 5
    step = m == 5 ? 2 * power : m == 2 ? power : power / 2;
  }
  long largest = 0;
  for (const AxisChunk& c : axis.chunks) {
    if (c.length > step) largest = std::max(largest, (c.length - 1) / step * step);
  }
  int unit_digits = 0;  // the unit is 10^unit_digits bp
  const char* name = "bp";
  if (largest >= 1000000) {
    unit_digits = 6;
    name = "Mb";
  } else if (largest >= 1000) {
    unit_digits = 3;
    name = "kb";
  }
  // As many decimals as the step needs in that unit (a step of 500 bp
  // labels Mb ticks with 4 decimals).
  int step_digits = 0;
  for (long s = step; s % 10 == 0; s /= 10) ++step_digits;
  const int decimals = std::max(0, unit_digits - step_digits);
  double unit = 1;
  for (int k = 0; k < unit_digits; ++k) unit *= 10;
  std::vector<Tick> ticks;
  for (const AxisChunk& c : axis.chunks) {
    // Chunks of a few pixels get none (the smaller step would crowd
    // thousands of short contigs with ticks).
    if (axis.to_pixel(c.length) < min_gap / 2) continue;
    for (long at = step; at < c.length; at += step) {
      char label[64];
      std::snprintf(label, sizeof label, "%.*f %s", decimals, static_cast<double>(at) / unit, name);
      ticks.push_back(Tick{axis.to_pixel(c.start + at), label});
    }
  }
  return ticks;
}

std::string format_length(double bp) {
  if (bp >= 1e6) return format_value(bp / 1e6, "Mb");
  if (bp >= 1e3) return format_value(bp / 1e3, "kb");
  return format_value(bp, "bp");
}

std::string shorten_label(std::string_view text, int max_chars, bool keep_end) {
  const std::vector<std::string_view> chars = characters(text);
  const std::size_t n = chars.size();
  if (max_chars >= 0 && n <= static_cast<std::size_t>(max_chars)) return join(chars, 0, n);
  if (max_chars < 2) return "";
  const auto kept = static_cast<std::size_t>(max_chars - 1);
  if (keep_end) return kEllipsis + join(chars, n - kept, n);
  return join(chars, 0, kept) + kEllipsis;
}

int label_length(std::string_view text) { return static_cast<int>(characters(text).size()); }

}  // namespace zelk
