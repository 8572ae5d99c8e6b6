// --dotplot on real runs: the results stay byte for byte the same; the
// picture is well-formed SVG (read back by Python's XML parser through
// tests/support/svg_marks.py) whose marks are exactly the run's PSL
// alignments mapped to pixels and merged as documented; errors and failed
// runs leave no picture; and Chromium, when installed, draws both colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "report/dotplot_svg.hpp"
#include "support/output_parsers.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

namespace fs = std::filesystem;

// The trailing slash is part of the value, since script names are appended directly.
const std::string kSupport = std::string(ZELK_SOURCE_DIR) + "/tests/support/";
const std::string kExample1 = std::string(ZELK_SOURCE_DIR) + "/data/example1.fa";
const std::string kExample2 = std::string(ZELK_SOURCE_DIR) + "/data/example2.fa";

// The shell's exit status tells whether the command is found, and both output streams are thrown
// away. The name is pasted into the shell line as it is, so pass a plain command name.
bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and the test would go on.
#define REQUIRE_PYTHON() \
  if (!have("python3")) GTEST_SKIP() << "python3 is not installed"

// Owns a fresh temporary folder and deletes it with its content at the end of the scope, also when
// a failed ASSERT returns early. Hand it on by reference, as rendered_colours does, because the
// destructor of a copy would delete the folder while it is still in use.
struct Dir {
  std::string path = make_temp_dir();
  ~Dir() { fs::remove_all(path); }
  // Lists bare names of the direct entries. The order of a directory iterator is unspecified, so
  // compare the result only when at most one entry is expected, or sort it first.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename());
    return out;
  }
};

// A mark as the tests compare it: strand, then the two ends in picture pixels.
using Mark = std::tuple<char, long, long, long, long>;

// The frame is the plotting area in picture pixels, with y growing downwards as in SVG. The marks
// use the same coordinates, so they already include left and top.
struct Svg {
  long left = 0, top = 0, width = 0, height = 0;
  std::vector<Mark> marks;  // document order
};

// Expects the script to print the word frame with four numbers, then a strand letter and four
// numbers for each mark. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value. After a failure the caller still gets an Svg, possibly without marks.
Svg read_svg(const std::string& path) {
  const RunResult r = run_command({"python3", kSupport + "svg_marks.py", path});
  EXPECT_EQ(r.status, 0) << r.err;
  Svg svg;
  std::istringstream in(r.out);
  std::string word;
  in >> word >> svg.left >> svg.top >> svg.width >> svg.height;
  EXPECT_EQ(word, "frame");
  char strand = 0;
  long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  while (in >> strand >> x0 >> y0 >> x1 >> y1) svg.marks.emplace_back(strand, x0, y0, x1, y1);
  return svg;
}

// The chunks of a file laid end to end: name -> (start, length).
struct Layout {
  // Offsets count from 0: chunks of 100 and 50 letters start at 0 and 100, and the total is 150.
  // The name is the key, so the names within one file must differ for the offsets to hold.
  std::map<std::string, long> start;
  long total = 0;
};

// With only = 0 all records are laid out. Otherwise only is the number of one record counted from
// 1, as for -S: with 3, the third record starts at 0 and its length is the total, so it fills the
// axis.
Layout layout_of(const std::string& fasta, int only = 0) {
  Layout l;
  int k = 0;
  for (const FastaRecord& r : read_fasta(fasta)) {
    if (++k != only && only != 0) continue;
    l.start[r.name] = l.total;
    l.total += static_cast<long>(r.letters.size());
  }
  return l;
}

// The marks the documented rule makes of the PSL rows: each alignment a
// segment from its start to its end (a reverse one from the high end of its
// forward query region), ends rounded to whole pixels, one mark per strand
// and pair of end pixels.
std::vector<Mark> expected_marks(const std::vector<PslRow>& rows, const Layout& x, const Layout& y,
                                 const Svg& svg) {
  // Scales a position to the axis and rounds to the nearest pixel, halves away from zero. With a
  // total of 1000 on 500 pixels, position 333 gives 166.5 and so 167. Offsets are added before the
  // call, because rounding the chunk start and the position separately could be a pixel off.
  const auto px = [](long bp, const Layout& l, long pixels) {
    return std::lround(static_cast<double>(bp) * static_cast<double>(pixels) /
                       static_cast<double>(l.total));
  };
  std::vector<Mark> out;
  for (const char strand : {'+', '-'}) {
    std::set<Mark> seen;
    for (const PslRow& r : rows) {
      if (r.strand != strand) continue;
      // at() throws when a row names a chunk that is not in the layout. With -S, a row from
      // another query chunk would thus fail the test instead of landing at a wrong place.
      const long qx = x.start.at(r.q_name);
      const long ty = y.start.at(r.t_name);
      // The query ends swap for the reverse strand while the subject ends do not. A '-' row over
      // query 10 to 50 runs from 50 to 10 as the subject position increases, so its mark slopes
      // the other way.
      const long x0 = qx + (strand == '+' ? r.q_start : r.q_end);
      const long x1 = qx + (strand == '+' ? r.q_end : r.q_start);
      // Subject position 0 lies on the lower edge, so y is measured back from top + height. With
      // top 20, height 400 and a position halfway along, y is 20 + 400 - 200 = 220.
      const Mark m{strand == '+' ? 'f' : 'r', svg.left + px(x0, x, svg.width),
                   svg.top + svg.height - px(ty + r.t_start, y, svg.height),
                   svg.left + px(x1, x, svg.width),
                   svg.top + svg.height - px(ty + r.t_end, y, svg.height)};
      // insert reports whether the mark is new. Alignments that round to the same four end pixels
      // on the same strand therefore give one mark.
      if (seen.insert(m).second) out.push_back(m);
    }
  }
  return out;
}

// Each case runs twice, without and with --dotplot. The PSL rows of the plain run are turned into
// expected marks by expected_marks, independently of the drawing code, and compared with the marks
// read back from the picture.
TEST(DotplotE2E, MarksAreTheReportedAlignmentsMappedToPixels) {
  REQUIRE_PYTHON();
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> options;
    // Must repeat the value given to -S in the options, or stay 0 when no chunk is selected, since
    // the x layout is built from it.
    int selected = 0;
  };
  const std::string pq = data_path("parallel_query.fa");
  const std::string ps = data_path("parallel_subject.fa");
  const Case kCases[] = {
      {"bundled_example", {kExample1, kExample2}, {}},
      {"several_chunks_on_each_side", {pq, ps}, {}},
      {"selected_chunk_is_the_whole_x_axis", {pq, ps}, {"-S", "3"}, 3},
      {"small_picture_merges_marks", {pq, ps}, {"--dotplot-size", "300,300"}},
      {"output_limit", {pq, ps}, {"-O", "7"}},
      {"self_comparison_of_several_chunks", {pq}, {"--dotplot-identity"}},
      {"self_comparison_of_one_chunk", {data_path("guard_self.fa")}, {}},
  };
  Dir dir;
  // Both flags gather over all the cases and are checked after the loop. A single case need not
  // contain merged marks or dots, but the set as a whole must.
  bool merged_somewhere = false;
  bool dots_somewhere = false;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.files;
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Mode 5 is the PSL output that parse_psl reads. It is added to both runs, so the plain and
    // the drawn results can be compared directly.
    args.insert(args.end(), {"-d", "5"});
    const RunResult plain = run_zelk(args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string picture = dir.path + "/plot.svg";
    args.insert(args.end(), {"--dotplot", picture});
    const RunResult drawn = run_zelk(args);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(drawn.out, plain.out);  // the results do not change

    const std::vector<PslRow> rows = parse_psl(plain.out);
    // Without rows, the comparison of marks could succeed on two empty lists.
    ASSERT_FALSE(rows.empty());
    const Svg svg = read_svg(picture);
    const Layout x = layout_of(c.files[0], c.selected);
    // back() is the second file, or the only file when it is compared with itself, in which case
    // both axes come from the same records.
    const Layout y = layout_of(c.files.back());
    std::vector<Mark> expected = expected_marks(rows, x, y, svg);
    // Dots are drawn in runs along their rows and shades split each
    // strand's marks into paths: compare the marks as sets.
    std::vector<Mark> marks = svg.marks;
    std::sort(expected.begin(), expected.end());
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(marks, expected);
    // Fewer marks than rows means that at least two alignments fell on the same pixels.
    merged_somewhere = merged_somewhere || expected.size() < rows.size();
    for (const auto& [strand, x0, y0, x1, y1] : marks) {
      dots_somewhere = dots_somewhere || (x0 == x1 && y0 == y1);
    }

    const std::string text = read_file(picture);
    // The picture states the alignments before merging and the marks after it. Ten rows of which
    // two share their pixels would read "10 alignments, 9 marks".
    const std::string counts =
        std::to_string(rows.size()) + " alignments, " + std::to_string(svg.marks.size()) + " marks";
    EXPECT_NE(text.find(counts), std::string::npos);
    // The title carries the file names as they were given on the command line, paths included.
    const std::string title = c.files.size() == 1
                                  ? c.files[0] + " against itself"
                                  : c.files[0] + " (x) against " + c.files[1] + " (y)";
    EXPECT_NE(text.find("<title>zelk dot plot: " + title + "</title>"), std::string::npos);
  }
  EXPECT_TRUE(merged_somewhere);  // the cases do exercise the merging
  EXPECT_TRUE(dots_somewhere);    // and the runs of dots
}

TEST(DotplotE2E, SelfComparisonDrawsTheMainDiagonalsTheRunReports) {
  REQUIRE_PYTHON();
  // With several chunks each chunk is compared with itself, diagonal included.
  Dir dir;
  const std::string fasta = data_path("parallel_query.fa");
  const std::string picture = dir.path + "/self.svg";
  const RunResult r = run_zelk({fasta, "-d", "5", "--dotplot", picture});
  ASSERT_EQ(r.status, 0) << r.err;
  const Svg svg = read_svg(picture);
  const std::set<Mark> marks(svg.marks.begin(), svg.marks.end());
  const Layout l = layout_of(fasta);
  int diagonals = 0;
  for (const PslRow& row : parse_psl(r.out)) {
    // Keeps only forward alignments that cover a whole chunk against itself, from 0 to its full
    // size on both sides. Shorter repeats inside a chunk are passed over.
    if (row.q_name != row.t_name || row.q_start != 0 || row.q_end != row.q_size ||
        row.t_start != 0 || row.t_end != row.t_size || row.strand != '+') {
      continue;
    }
    ++diagonals;
    const long from = l.start.at(row.q_name);
    // One layout serves both axes because the file is compared with itself. Only the number of
    // pixels differs.
    const auto px = [&](long bp, long pixels) {
      return std::lround(static_cast<double>(bp) * static_cast<double>(pixels) /
                         static_cast<double>(l.total));
    };
    const long bottom = svg.top + svg.height;
    // A chunk that starts at from must have its diagonal between (from, from) and (from + q_size,
    // from + q_size), mapped to pixels. With chunks of 100 and 50 letters, the second diagonal
    // runs from 100 to 150 on both axes.
    EXPECT_EQ(marks.count(Mark{'f', svg.left + px(from, svg.width), bottom - px(from, svg.height),
                               svg.left + px(from + row.q_size, svg.width),
                               bottom - px(from + row.q_size, svg.height)}),
              1u)
        << row.q_name;
  }
  // The loop would check nothing if no row qualified, so the number of diagonals for this input is
  // fixed too.
  EXPECT_EQ(diagonals, 7);
}

TEST(DotplotE2E, ResultFileIsTheSameWithOrWithoutThePicture) {
  Dir dir;
  const std::string plain = dir.path + "/plain.txt";
  const std::string drawn = dir.path + "/drawn.txt";
  ASSERT_EQ(run_zelk({kExample1, kExample2, "-o", plain}).status, 0);
  // This run sends its results to a file as well, which is why its standard output must be empty.
  // The size is given as width,height, matching the attributes looked for below.
  const RunResult r = run_zelk({kExample1, kExample2, "-o", drawn, "--dotplot", dir.path + "/p.svg",
                                "--dotplot-size", "640,480"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(drawn), read_file(plain));
  const std::string svg = read_file(dir.path + "/p.svg");
  EXPECT_NE(svg.find("width=\"640\" height=\"480\""), std::string::npos);
}

TEST(DotplotE2E, PictureDoesNotDependOnTheThreads) {
  Dir dir;
  const std::string pq = data_path("parallel_query.fa");
  const std::string ps = data_path("parallel_subject.fa");
  // The two runs differ only in the thread count and the name of the picture. The files are then
  // compared as whole texts, so even a different order of the marks would fail.
  for (const char* threads : {"1", "4"}) {
    const RunResult r =
        run_zelk({pq, ps, "-q", "-j", threads, "--dotplot", dir.path + "/j" + threads + ".svg"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(read_file(dir.path + "/j4.svg"), read_file(dir.path + "/j1.svg"));
}

TEST(DotplotE2E, FailedRunLeavesNoPictureAndKeepsAnOldOne) {
  Dir dir;
  const std::string picture = dir.path + "/plot.svg";
  // -S 9 fails once the files are read, after the picture's temporary exists.
  const std::vector<std::string> failing = {kExample1, kExample2, "-S", "9", "--dotplot", picture};
  RunResult r = run_zelk(failing);
  EXPECT_EQ(r.status, 1);
  // An empty folder shows that the temporary was removed too, not just that plot.svg is absent.
  EXPECT_TRUE(dir.names().empty());

  write_file(picture, "old picture");
  r = run_zelk(failing);
  EXPECT_EQ(r.status, 1);
  // The same failing command now runs over an existing picture. The old file must be the only
  // entry, with its text unchanged, so the new picture may not touch the final name before the run
  // has succeeded.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"plot.svg"});
  EXPECT_EQ(read_file(picture), "old picture");
}

TEST(DotplotE2E, CommandLineErrors) {
  Dir dir;
  const std::string out = dir.path + "/out.txt";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  // The 299 is one below the smallest side accepted, as the 300,300 case above runs normally. The
  // case where the picture is the output file reaches out.txt through "..", so the two paths
  // differ as text but name the same file, and comparing the strings alone would not find the
  // clash.
  const Case kCases[] = {
      {"no_file_name", {kExample1, "--dotplot"}, "\"--dotplot\" found without filename"},
      {"size_too_small",
       {kExample1, "--dotplot-size", "299,500"},
       "\"--dotplot-size\" is followed by integers  outside the range"},
      {"size_too_large",
       {kExample1, "--dotplot-size", "500,20001"},
       "\"--dotplot-size\" is followed by integers  outside the range"},
      {"size_not_a_pair",
       {kExample1, "--dotplot-size", "800"},
       "\"--dotplot-size\" is not followed by an <int>,<int>"},
      {"picture_is_an_input",
       {kExample1, kExample2, "--dotplot", kExample2},
       "Dot plot file \"" + kExample2 + "\" is one of the input files"},
      {"picture_is_the_output_file",
       {kExample1, "-o", out, "--dotplot",
        dir.path + "/../" + fs::path(dir.path).filename().string() + "/out.txt"},
       "Dot plot file \"" + dir.path + "/../" + fs::path(dir.path).filename().string() +
           "/out.txt\" is also the output file"},
      {"folder_does_not_exist",
       {kExample1, "--dotplot", dir.path + "/missing/plot.svg"},
       "Can't create file \"" + dir.path + "/missing/plot.svg\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_zelk(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the beginning is compared, up to the usage heading.
    EXPECT_EQ(r.err.rfind("** ERROR:\n  " + c.message + "\n*  usage:\n", 0), 0u) << r.err;
  }
  // Some cases name files in this folder, out.txt among them. None may be created when the command
  // line is refused.
  EXPECT_TRUE(dir.names().empty());
}

// The README shows docs/example_dotplot.svg: it stays the picture that the
// bundled example gives.
TEST(DotplotE2E, ReadmePictureIsTheBundledExamplesPicture) {
  Dir dir;
  const std::string picture = dir.path + "/example.svg";
  // The inputs are named relative to the source folder, which is also where the run takes place.
  // The title repeats these names, so absolute paths would make the picture depend on where the
  // sources are kept.
  const RunResult r = run_zelk(
      {"data/example1.fa", "data/example2.fa", "-d", "0", "--dotplot", picture}, ZELK_SOURCE_DIR);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(picture),
            read_file(std::string(ZELK_SOURCE_DIR) + "/docs/example_dotplot.svg"));
}

// Headless Chromium's screenshot of a picture: the pixels close to the
// forward and to the reverse colour.
std::pair<long, long> rendered_colours(const std::string& chromium, const std::string& picture,
                                       const Dir& dir) {
  // The screenshot and the browser's profile are both written inside the test's folder, so they go
  // away with dir.
  const std::string shot = picture + ".png";
  // A browser that hangs fails the test instead of stalling the suite.
  std::vector<std::string> command = {"timeout",
                                      "120",
                                      chromium,
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--hide-scrollbars",
                                      "--user-data-dir=" + dir.path + "/profile",
                                      "--window-size=600,600",
                                      "--screenshot=" + shot};
  if (::geteuid() == 0) command.push_back("--no-sandbox");  // Chromium refuses root otherwise
  // The picture's path is appended to the scheme as it is, so it has to be absolute.
  command.push_back("file://" + picture);
  const RunResult browser = run_command(command);
  EXPECT_EQ(browser.status, 0) << browser.err;
  // The script's two counts are read in the order of the colours given here, forward first and
  // then reverse.
  const RunResult colours =
      run_command({"python3", kSupport + "png_colours.py", shot, "0072B2", "D55E00"});
  EXPECT_EQ(colours.status, 0) << colours.err;
  std::istringstream in(colours.out);
  // If the script prints nothing readable, the counts stay 0 and the caller's lower limits fail.
  long forward = 0, reverse = 0;
  in >> forward >> reverse;
  return {forward, reverse};
}

// Chromium renders the picture of the bundled example, and a picture whose
// marks are a bitmap; both screenshots must hold both strands' colours.
TEST(DotplotBrowser, ChromiumDrawsForwardAndReverseInTheirColours) {
  REQUIRE_PYTHON();
  std::string chromium;
  // The program goes by either name depending on the system, and the first one found is used.
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (have(name)) {
      chromium = name;
      break;
    }
  }
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  Dir dir;
  const std::string example = dir.path + "/example.svg";
  // The picture has the size of the browser window set in rendered_colours, so the screenshot
  // shows all of it.
  ASSERT_EQ(
      run_zelk({kExample1, kExample2, "--dotplot", example, "--dotplot-size", "600,600"}).status,
      0);
  const auto [forward, reverse] = rendered_colours(chromium, example, dir);
  EXPECT_GT(forward, 100);  // the long forward alignments
  EXPECT_GT(reverse, 20);   // the reverse-complemented segment

  // This picture is built by hand instead of coming from a run, which allows the limit on vector
  // marks to be set directly. The axes take their pixels from the frame that dotplot_frame
  // computes for the same 600 by 600 size, so the marks fit the plotting area.
  DotplotPicture bitmap;
  bitmap.width = bitmap.height = 600;
  const DotplotFrame frame = dotplot_frame(600, 600);
  bitmap.x.pixels = frame.width;
  bitmap.y.pixels = frame.height;
  add_axis_chunk(bitmap.x, "x", 1000);
  add_axis_chunk(bitmap.y, "y", 1000);
  // Each strand gets three parallel diagonals one pixel apart. The left and right ends are
  // exchanged for the reverse marks, so the two groups cross. The lowest end is frame.height - 1,
  // reached with k = 2.
  for (int k = 0; k < 3; ++k) {
    bitmap.marks.push_back(DotplotMark{0, k, frame.width, frame.height - 3 + k, false, 90, 1});
    bitmap.marks.push_back(DotplotMark{frame.width, k, 0, frame.height - 3 + k, true, 90, 1});
  }
  // With a limit of 0 the six marks are already too many to be drawn as vectors, which forces the
  // bitmap form.
  bitmap.max_vector_marks = 0;
  const std::string bitmap_svg = dir.path + "/bitmap.svg";
  std::FILE* out = std::fopen(bitmap_svg.c_str(), "w");
  ASSERT_NE(out, nullptr);
  write_dotplot_svg(out, bitmap);
  // Closing flushes what is still buffered, so it must come before the file is read back and shown
  // in the browser. Its result is checked because a failed write may surface only here.
  ASSERT_EQ(std::fclose(out), 0);
  // Confirms that the bitmap form was really written. Otherwise the colour counts below could pass
  // on vector marks.
  ASSERT_NE(read_file(bitmap_svg).find("data:image/png;base64,"), std::string::npos);
  const auto [bitmap_forward, bitmap_reverse] = rendered_colours(chromium, bitmap_svg, dir);
  EXPECT_GT(bitmap_forward, 500);  // three diagonals of the bitmap
  EXPECT_GT(bitmap_reverse, 500);
}

}  // namespace
}  // namespace zelk::test
