// The diagnostics sink: a unit's text stays in its own buffer, in order, its
// dots go to the dots stream, and buffers written from several threads at
// once stay apart.
#include "core/diagnostics.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
#include "core/feature.hpp"

namespace zelk {
namespace {

TEST(Diagnostics, TextGoesToTheBufferAndDotsToTheDotsStream) {
  TextBuffer log;
  EXPECT_EQ(log.text(), "");  // nothing before open()
  std::FILE* const dots = std::tmpfile();
  feature f;
  f.diagnostics = {log.open(), dots};
  f.dots_limit = 4;
  PrintDots(1, 2, f);  // half way: 2 of 4
  print_warning(f.diagnostics.text, "negative tuple size in RESOLVE_OVERLAPS");
  PrintDots(2, 2, f);
  PrintDots(2, 2, f);  // nothing more is due
  EXPECT_EQ(log.text(), "* Warning : \"negative tuple size in RESOLVE_OVERLAPS\" \n");
  EXPECT_EQ(f.dots, 4);
  std::rewind(dots);
  char drawn[8] = {};
  EXPECT_EQ(std::fread(drawn, 1, sizeof drawn, dots), 4u);
  EXPECT_EQ(std::string(drawn, 4), "....");
  std::fclose(dots);

  // open() starts again; write_to hands the text on.
  std::fputs("old", log.open());
  std::fputs("new\n", log.open());
  std::FILE* const out = std::tmpfile();
  log.write_to(out);
  std::rewind(out);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, out), 4u);
  EXPECT_EQ(std::string(text, 4), "new\n");
  std::fclose(out);

  TextBuffer moved = std::move(log);
  EXPECT_EQ(moved.text(), "new\n");
  EXPECT_EQ(log.text(), "");  // a moved-from buffer is empty
}

TEST(Diagnostics, BuffersOfConcurrentUnitsStayApart) {
  constexpr int kUnits = 4;
  constexpr int kLines = 300;
  std::vector<TextBuffer> logs(kUnits);
  std::vector<std::thread> threads;
  for (int u = 0; u < kUnits; ++u) {
    threads.emplace_back([&logs, u] {
      std::FILE* const out = logs[static_cast<std::size_t>(u)].open();
      for (int i = 0; i < kLines; ++i) std::fprintf(out, "unit %d line %d\n", u, i);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int u = 0; u < kUnits; ++u) {
    SCOPED_TRACE(u);
    std::string expected;
    for (int i = 0; i < kLines; ++i) {
      expected += "unit " + std::to_string(u) + " line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(logs[static_cast<std::size_t>(u)].text(), expected);
  }
}

}  // namespace
}  // namespace zelk
