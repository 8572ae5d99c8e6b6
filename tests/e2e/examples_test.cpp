// The recipe in examples/ that splits a comparison by query chunk gives the
// same alignments as the chunk runs it is made of, in chunk order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

std::string without_header_lines(const std::string& text) {
  std::string kept;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text[pos] != '#') kept.append(text, pos, end - pos);
    pos = end;
  }
  return kept;
}

TEST(Examples, SplitByChunkJoinsTheChunkRunsInOrder) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GNU parallel is not installed";
  }
  const std::string src = ZELK_SOURCE_DIR;
  const std::string q = src + "/data/example1.fa", s = src + "/data/example2.fa";
  const std::string out = make_temp_dir() + "/split.txt";
  const std::string cmd = "ZELK='" + std::string(ZELK_BINARY) + "' '" + src +
                          "/examples/split_by_chunk.sh' '" + q + "' '" + s + "' '" + out +
                          "' -d 2";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  RunResult first = run_zelk({"-S", "1", "-d", "2", q, s});
  RunResult second = run_zelk({"-S", "2", "-d", "2", q, s});
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(second.status, 0);
  const std::string joined = read_file(out);
  EXPECT_EQ(joined, first.out + without_header_lines(second.out));
  EXPECT_EQ(joined.rfind("# Fields:", 0), 0u);
}

}  // namespace
}  // namespace zelk::test
