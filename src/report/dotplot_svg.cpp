#include "report/dotplot_svg.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "report/dotplot_raster.hpp"

namespace zelk {
namespace {

constexpr int kHeadingLeft = 12;                   // the scale and legend lines start here
constexpr double kTickGap = 64;                    // least distance between two labelled ticks
constexpr double kLabelChar = 6.6;                 // width of one character of an 11 px label
constexpr double kTitleChar = 7.8;                 // the same at 16 px
constexpr const char* kForwardColour = "#0072B2";  // Okabe-Ito blue
constexpr const char* kReverseColour = "#D55E00";  // Okabe-Ito vermilion
constexpr std::uint32_t kForwardRgb = 0x0072B2;
constexpr std::uint32_t kReverseRgb = 0xD55E00;

// Identity shades: the lower bound of each class and its opacity.
constexpr double kShadeFloor[] = {0, 60, 70, 80, 90};
constexpr double kShadeOpacity[] = {0.25, 0.4, 0.55, 0.75, 1.0};
constexpr int kNbShades = 5;

int shade_of(double identity) {
  int k = 0;
  while (k + 1 < kNbShades && identity >= kShadeFloor[k + 1]) ++k;
  return k;
}

// Text for an XML text node or attribute: valid characters, markup escaped.
std::string xml_text(std::string_view text) {
  const std::string clean = shorten_label(text, label_length(text));
  std::string out;
  for (const char c : clean) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

int max_chars(double room, double char_width) {
  return static_cast<int>(std::floor(room / char_width));
}

// A file name in at most `room` characters: the whole path, else its last
// component, else the end of that.
std::string fit_file_name(const std::string& path, int room) {
  if (label_length(path) <= room) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return shorten_label(base, std::max(room, 2), true);
}

// "X (x) against Y (y)" or "X against itself" in at most `room` characters.
std::string compared_files(const DotplotPicture& p, int room) {
  if (p.y_file.empty()) {
    const std::string tail = " against itself";
    return fit_file_name(p.x_file, room - static_cast<int>(tail.size())) + tail;
  }
  const std::string middle = " (x) against ";
  const std::string tail = " (y)";
  const int each = (room - static_cast<int>(middle.size() + tail.size())) / 2;
  return fit_file_name(p.x_file, each) + middle + fit_file_name(p.y_file, each) + tail;
}

constexpr char kTitlePrefix[] = "zelk dot plot: ";

// The heading above the frame: on a narrow picture the prefix goes first,
// then the folders of the file names.
std::string heading_of(const DotplotPicture& p) {
  const int room = max_chars(p.width - 20, kTitleChar);
  const std::string whole = kTitlePrefix + compared_files(p, std::numeric_limits<int>::max() / 2);
  if (label_length(whole) <= room) return whole;
  return compared_files(p, room);
}

// The title, the scales and the legend above the frame.
void write_heading(std::FILE* out, const DotplotPicture& p) {
  std::fprintf(out, "<text x=\"%d\" y=\"24\" font-size=\"16\" text-anchor=\"middle\">%s</text>\n",
               p.width / 2, xml_text(heading_of(p)).c_str());

  const std::string scale = "x: 1 px = " + format_length(p.x.bp_per_pixel()) +
                            ", y: 1 px = " + format_length(p.y.bp_per_pixel()) + "; " +
                            std::to_string(p.alignments) + " alignments, " +
                            std::to_string(p.marks.size()) + " marks" +
                            (p.marks.size() > p.max_vector_marks ? " (as a bitmap)" : "");
  std::fprintf(out, "<text x=\"%d\" y=\"44\" font-size=\"12\">%s</text>\n", kHeadingLeft,
               xml_text(scale).c_str());

  // Legend: a sample of each colour, then the identity shades from the
  // lightest to the darkest.
  std::fprintf(out, "<g font-size=\"12\" stroke-width=\"3\">\n");
  int x = kHeadingLeft;
  for (const bool reverse : {false, true}) {
    std::fprintf(out, "<path d=\"M%d 58h20\" stroke=\"%s\"/>", x,
                 reverse ? kReverseColour : kForwardColour);
    std::fprintf(out, "<text x=\"%d\" y=\"62\">%s</text>\n", x + 26,
                 reverse ? "reverse" : "forward");
    x += 86;
  }
  if (p.shade_by_identity) {
    std::fprintf(out, "<text x=\"%d\" y=\"62\">identity &lt;%.0f%%</text>", x, kShadeFloor[1]);
    x += 88;
    for (int k = 0; k < kNbShades; ++k) {
      std::fprintf(out, "<path d=\"M%d 58h12\" stroke=\"%s\" stroke-opacity=\"%.2f\"/>", x,
                   kForwardColour, kShadeOpacity[k]);
      x += 16;
    }
    std::fprintf(out, "<text x=\"%d\" y=\"62\">%.0f%% and above</text>\n", x + 2,
                 kShadeFloor[kNbShades - 1]);
  }
  std::fprintf(out, "</g>\n");
}

// Chunk boundaries inside the frame, one line per pixel at most.
void write_boundaries(std::FILE* out, const DotplotPicture& p, const DotplotFrame& f) {
  std::fprintf(out, "<path stroke=\"#c8c8c8\" stroke-width=\"1\" d=\"");
  long last = 0;
  for (const AxisChunk& c : p.x.chunks) {
    const long px = std::lround(p.x.to_pixel(c.start));
    if (px <= last || px >= f.width) continue;
    std::fprintf(out, "M%ld %dV%d", f.left + px, f.top, f.bottom());
    last = px;
  }
  last = 0;
  for (const AxisChunk& c : p.y.chunks) {
    const long px = std::lround(p.y.to_pixel(c.start));
    if (px <= last || px >= f.height) continue;
    std::fprintf(out, "M%d %ldH%d", f.left, f.bottom() - px, f.left + f.width);
    last = px;
  }
  std::fprintf(out, "\"/>\n");
}

// Ticks and their labels, the span of each chunk and its name.
void write_x_axis(std::FILE* out, const Axis& axis, const DotplotFrame& f) {
  const std::vector<Tick> ticks = axis_ticks(axis, kTickGap);
  const int b = f.bottom();
  std::fprintf(out, "<path stroke=\"#000000\" d=\"");
  for (const Tick& t : ticks) std::fprintf(out, "M%.1f %dv5", f.left + t.pixel, b);
  std::fprintf(out, "\"/>\n<g font-size=\"11\" text-anchor=\"middle\">\n");
  double last_end = -1e9;  // right end of the last label written
  for (const Tick& t : ticks) {
    const double half = label_length(t.label) * kLabelChar / 2;
    if (t.pixel - half < last_end + 4) continue;  // it would overlap
    last_end = t.pixel + half;
    std::fprintf(out, "<text x=\"%.1f\" y=\"%d\">%s</text>\n", f.left + t.pixel, b + 18,
                 xml_text(t.label).c_str());
  }
  for (const AxisChunk& c : axis.chunks) {
    const double from = axis.to_pixel(c.start);
    const double to = axis.to_pixel(c.start + c.length);
    if (to - from < 3) continue;
    std::fprintf(out, "<path stroke=\"#606060\" d=\"M%.1f %dH%.1fM%.1f %dv6M%.1f %dv6\"/>",
                 f.left + from + 1, b + 32, f.left + to - 1, f.left + from + 1, b + 29,
                 f.left + to - 1, b + 29);
    const std::string name = shorten_label(c.name, max_chars(to - from, kLabelChar));
    if (!name.empty()) {
      std::fprintf(out, "<text x=\"%.1f\" y=\"%d\">%s</text>", f.left + (from + to) / 2, b + 50,
                   xml_text(name).c_str());
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "</g>\n");
}

void write_y_axis(std::FILE* out, const Axis& axis, const DotplotFrame& f) {
  const std::vector<Tick> ticks = axis_ticks(axis, kTickGap);
  const int b = f.bottom();
  std::fprintf(out, "<path stroke=\"#000000\" d=\"");
  for (const Tick& t : ticks) std::fprintf(out, "M%d %.1fh-5", f.left, b - t.pixel);
  std::fprintf(out, "\"/>\n<g font-size=\"11\" text-anchor=\"end\">\n");
  double last = -1e9;  // the last label written
  for (const Tick& t : ticks) {
    if (t.pixel < last + 13) continue;  // it would overlap
    last = t.pixel;
    std::fprintf(out, "<text x=\"%d\" y=\"%.1f\">%s</text>\n", f.left - 8, b - t.pixel + 4,
                 xml_text(t.label).c_str());
  }
  std::fprintf(out, "</g>\n<g font-size=\"11\" text-anchor=\"middle\">\n");
  const int bar = f.left - 66;
  for (const AxisChunk& c : axis.chunks) {
    const double from = axis.to_pixel(c.start);
    const double to = axis.to_pixel(c.start + c.length);
    if (to - from < 3) continue;
    std::fprintf(out, "<path stroke=\"#606060\" d=\"M%d %.1fV%.1fM%d %.1fh6M%d %.1fh6\"/>", bar,
                 b - from - 1, b - to + 1, bar - 3, b - from - 1, bar - 3, b - to + 1);
    const std::string name = shorten_label(c.name, max_chars(to - from, kLabelChar));
    if (!name.empty()) {
      const double mid = b - (from + to) / 2;
      std::fprintf(out, "<text x=\"%d\" y=\"%.1f\" transform=\"rotate(-90 %d %.1f)\">%s</text>",
                   bar - 8, mid, bar - 8, mid, xml_text(name).c_str());
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "</g>\n");
}

// Calls draw(reverse, shade, marks) for each strand (forward first) and
// identity shade (lightest first) with the marks it holds, in their order.
template <typename Draw>
void for_each_group(const DotplotPicture& p, Draw draw) {
  const int shades = p.shade_by_identity ? kNbShades : 1;
  for (const bool reverse : {false, true}) {
    for (int k = 0; k < shades; ++k) {
      std::vector<const DotplotMark*> group;
      for (const DotplotMark& m : p.marks) {
        if (m.reverse == reverse && (!p.shade_by_identity || shade_of(m.identity) == k)) {
          group.push_back(&m);
        }
      }
      if (!group.empty()) draw(reverse, k, group);
    }
  }
}

// One path per strand (and per identity shade), in picture pixels:
// "Mx0 y0Lx1 y1" for each mark that spans pixels, then "Mx yhN" for each run
// of N + 1 dots side by side on a row (join_dots).
void write_paths(std::FILE* out, const DotplotPicture& p, const DotplotFrame& f) {
  std::fprintf(out,
               "<g fill=\"none\" stroke-width=\"1.5\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\">\n");
  const int b = f.bottom();
  for_each_group(p, [&](bool reverse, int shade, const std::vector<const DotplotMark*>& group) {
    std::fprintf(out, "<path class=\"%s\" stroke=\"%s\"", reverse ? "reverse" : "forward",
                 reverse ? kReverseColour : kForwardColour);
    if (p.shade_by_identity) std::fprintf(out, " stroke-opacity=\"%.2f\"", kShadeOpacity[shade]);
    std::fprintf(out, " d=\"");
    std::vector<std::pair<int, int>> dots;
    for (const DotplotMark* m : group) {
      if (m->x0 == m->x1 && m->y0 == m->y1) {
        dots.emplace_back(m->x0, m->y0);
      } else {
        std::fprintf(out, "M%d %dL%d %d", f.left + m->x0, b - m->y0, f.left + m->x1, b - m->y1);
      }
    }
    for (const DotRun& r : join_dots(std::move(dots))) {
      std::fprintf(out, "M%d %dh%d", f.left + r.x, b - r.y, r.length - 1);
    }
    std::fprintf(out, "\"/>\n");
  });
  std::fprintf(out, "</g>\n");
}

// Too many marks for strokes: one bitmap of the frame, in the same colours
// and order.
void write_bitmap(std::FILE* out, const DotplotPicture& p, const DotplotFrame& f) {
  Raster raster(f.width, f.height);
  for_each_group(p, [&](bool reverse, int shade, const std::vector<const DotplotMark*>& group) {
    const std::uint32_t alpha =
        p.shade_by_identity ? static_cast<std::uint32_t>(std::lround(255 * kShadeOpacity[shade]))
                            : 255;
    const std::uint32_t rgba = (reverse ? kReverseRgb : kForwardRgb) << 8 | alpha;
    for (const DotplotMark* m : group) raster.line(m->x0, m->y0, m->x1, m->y1, rgba);
  });
  std::fprintf(out,
               "<image class=\"marks\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
               "preserveAspectRatio=\"none\" image-rendering=\"pixelated\" "
               "xlink:href=\"data:image/png;base64,",
               f.left, f.top, f.width, f.height);
  std::fputs(base64(raster.png()).c_str(), out);
  std::fprintf(out, "\"/>\n");
}

}  // namespace

void write_dotplot_svg(std::FILE* out, const DotplotPicture& p) {
  const DotplotFrame f = dotplot_frame(p.width, p.height);
  std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  std::fprintf(
      out,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
      "width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\">\n",
      p.width, p.height, p.width, p.height);
  const std::string title = kTitlePrefix + compared_files(p, std::numeric_limits<int>::max() / 2);
  std::fprintf(out, "<title>%s</title>\n", xml_text(title).c_str());
  std::fprintf(out, "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", p.width, p.height);
  write_heading(out, p);
  write_boundaries(out, p, f);
  write_x_axis(out, p.x, f);
  write_y_axis(out, p.y, f);
  if (p.marks.size() > p.max_vector_marks) {
    write_bitmap(out, p, f);
  } else {
    write_paths(out, p, f);
  }
  std::fprintf(out,
               "<rect class=\"frame\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" "
               "stroke=\"#000000\"/>\n",
               f.left, f.top, f.width, f.height);
  std::fprintf(out, "</svg>\n");
}

}  // namespace zelk
