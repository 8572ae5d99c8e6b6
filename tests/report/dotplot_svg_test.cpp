// The dot plot of a small hand-made result list: two query chunks (q1 of
// 100 bp, q2 of 20 bp) along x, two subject chunks (s1 of 50 bp, s2 of 30 bp)
// along y, a picture sized for 4 pixels per base on both axes so that every
// end lands on a whole pixel.
#include "report/dotplot_svg.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zelk {
namespace {

struct DotplotFixture {
  Parameters gp;
  RunState gv;
  MA forward;  // q1 [10, 30) against s2 [5, 25)
  MA reverse;  // q2 [2, 8) on the reverse strand against s1 [0, 6)

  DotplotFixture() {
    gp.gp_nb_files = 2;
    gp.gp_filenames = {"query.fa", "subject.fa"};
    const DotplotFrame margins = dotplot_frame(1000, 1000);
    gp.gp_dotplot_width = 1000 - margins.width + 120 * 4;
    gp.gp_dotplot_height = 1000 - margins.height + 80 * 4;
    SequenceData& s1 = gv.file1;
    s1.chunkname = {"q1_first", "q2"};
    s1.chunkword = {"q1", "q2"};
    s1.chunksize = {100, 20};
    s1.chunkstart = {0, 100};
    s1.nbchunks = 2;
    SequenceData& s2 = gv.file2;
    s2.chunkname = {"s<1>&\"'", "s2"};
    s2.chunkword = s2.chunkname;
    s2.chunksize = {50, 30};
    s2.chunkstart = {0, 50};
    s2.nbchunks = 2;
    forward.left1 = 10;
    forward.right1 = 30;
    forward.left2 = 5;
    forward.right2 = 25;
    forward.chunk = 1;
    forward.next = &reverse;
    reverse.left1 = 2;
    reverse.right1 = 8;
    reverse.left2 = 0;
    reverse.right2 = 6;
    reverse.query_chunk = 1;
    reverse.reverse = 1;
    reverse.transitions = 3;  // identity 100 - 100 x 2 x 3 / 12 = 50
  }

  std::string svg(const DotplotPicture& p) const {
    char* text = nullptr;
    std::size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    write_dotplot_svg(out, p);
    std::fclose(out);
    std::string s(text, length);
    std::free(text);
    return s;
  }
};

TEST(DotplotPicture, AlignmentsRunFromStartToEndOnTheForwardStrandCoordinates) {
  const DotplotFixture f;
  const DotplotPicture p = dotplot_picture(f.gp, f.gv, &f.forward);
  ASSERT_EQ(p.x.chunks.size(), 2u);
  EXPECT_EQ(p.x.chunks[0].name, "q1");  // the first word of the header
  EXPECT_EQ(p.x.total, 120);
  EXPECT_EQ(p.y.total, 80);
  EXPECT_DOUBLE_EQ(p.x.bp_per_pixel(), 0.25);
  EXPECT_DOUBLE_EQ(p.y.bp_per_pixel(), 0.25);
  EXPECT_EQ(p.alignments, 2);
  ASSERT_EQ(p.marks.size(), 2u);
  const DotplotMark& fw = p.marks[0];
  EXPECT_FALSE(fw.reverse);
  EXPECT_EQ(fw.x0, 10 * 4);
  EXPECT_EQ(fw.x1, 30 * 4);
  EXPECT_EQ(fw.y0, (50 + 5) * 4);  // s2 follows s1 on the y axis
  EXPECT_EQ(fw.y1, (50 + 25) * 4);
  EXPECT_DOUBLE_EQ(fw.identity, 100);
  // On the forward strand the reverse alignment pairs q2's 18th base (its
  // high end) with s1's first one, and runs down to q2's 12th base.
  const DotplotMark& rv = p.marks[1];
  EXPECT_TRUE(rv.reverse);
  EXPECT_EQ(rv.x0, (100 + 20 - 2) * 4);
  EXPECT_EQ(rv.x1, (100 + 20 - 8) * 4);
  EXPECT_EQ(rv.y0, 0);
  EXPECT_EQ(rv.y1, 6 * 4);
  EXPECT_DOUBLE_EQ(rv.identity, 50);
}

TEST(DotplotPicture, DrawsWhatTheResultOutputReports) {
  DotplotFixture f;
  f.gp.gp_output_limit = 1;
  EXPECT_EQ(dotplot_picture(f.gp, f.gv, &f.forward).marks.size(), 1u);

  // -S 2: only q2 was searched, so it is the whole x axis.
  f.gp.gp_output_limit = 1000000;
  f.gp.gp_selected_chunk = 2;
  const DotplotPicture p = dotplot_picture(f.gp, f.gv, &f.reverse);
  ASSERT_EQ(p.x.chunks.size(), 1u);
  EXPECT_EQ(p.x.total, 20);
  ASSERT_EQ(p.marks.size(), 1u);
  EXPECT_DOUBLE_EQ(p.x.to_pixel(18), p.marks[0].x0);

  EXPECT_TRUE(dotplot_picture(f.gp, f.gv, nullptr).marks.empty());
}

TEST(DotplotSvg, MarksAreOnePathPerStrandInPicturePixels) {
  const DotplotFixture f;
  const std::string svg = f.svg(dotplot_picture(f.gp, f.gv, &f.forward));
  const DotplotFrame frame = dotplot_frame(f.gp.gp_dotplot_width, f.gp.gp_dotplot_height);
  const int b = frame.bottom();
  const std::string forward = "<path class=\"forward\" stroke=\"#0072B2\" d=\"M" +
                              std::to_string(frame.left + 40) + " " + std::to_string(b - 220) +
                              "L" + std::to_string(frame.left + 120) + " " +
                              std::to_string(b - 300) + "\"/>";
  EXPECT_NE(svg.find(forward), std::string::npos) << svg;
  EXPECT_NE(svg.find("<path class=\"reverse\" stroke=\"#D55E00\" d=\"M"), std::string::npos);
  EXPECT_NE(svg.find("query.fa (x) against subject.fa (y)"), std::string::npos);
  EXPECT_NE(svg.find("2 alignments, 2 marks"), std::string::npos);
  // Names are escaped; an unnamed legend sample never leaks raw markup.
  EXPECT_NE(svg.find("s&lt;1&gt;&amp;&quot;&apos;"), std::string::npos);
  EXPECT_EQ(svg.find("s<1>"), std::string::npos);
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST(DotplotSvg, IdentityShadesSplitTheMarksByOpacity) {
  DotplotFixture f;
  f.gp.gp_dotplot_identity = 1;
  const std::string svg = f.svg(dotplot_picture(f.gp, f.gv, &f.forward));
  EXPECT_NE(svg.find("class=\"forward\" stroke=\"#0072B2\" stroke-opacity=\"1.00\""),
            std::string::npos);
  EXPECT_NE(svg.find("class=\"reverse\" stroke=\"#D55E00\" stroke-opacity=\"0.25\""),
            std::string::npos);
  EXPECT_NE(svg.find("&lt;60%"), std::string::npos);
}

TEST(DotplotSvg, TooManyMarksAreOneEmbeddedBitmap) {
  const DotplotFixture f;
  DotplotPicture p = dotplot_picture(f.gp, f.gv, &f.forward);
  p.max_vector_marks = 1;
  const std::string svg = f.svg(p);
  const DotplotFrame frame = dotplot_frame(p.width, p.height);
  const std::string image = "<image class=\"marks\" x=\"" + std::to_string(frame.left) + "\" y=\"" +
                            std::to_string(frame.top) + "\" width=\"" +
                            std::to_string(frame.width) + "\" height=\"" +
                            std::to_string(frame.height) + "\"";
  EXPECT_NE(svg.find(image), std::string::npos);
  EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
  EXPECT_EQ(svg.find("class=\"forward\""), std::string::npos);
  EXPECT_NE(svg.find("2 alignments, 2 marks (as a bitmap)"), std::string::npos);
}

TEST(DotplotSvg, SelfComparisonSaysSo) {
  DotplotFixture f;
  f.gp.gp_nb_files = 1;
  f.gv.seq2 = &f.gv.file1;
  const std::string svg = f.svg(dotplot_picture(f.gp, f.gv, nullptr));
  EXPECT_NE(svg.find("zelk dot plot: query.fa against itself"), std::string::npos);
  EXPECT_NE(svg.find("0 alignments, 0 marks"), std::string::npos);
}

}  // namespace
}  // namespace zelk
