// The query length of the statistics: the chunk's with -S n, the whole first
// file's with -S 0, and --query-size over both.
#include "core/parameters.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(StatisticsQueryLength, QuerySizeOverridesTheChoiceOfMinusS) {
  struct Case {
    const char* name;
    int selected_chunk, query_size;
    long expected;
  };
  const long chunk = 300;
  const long file = 1000;
  const Case kCases[] = {
      {"whole_run", 0, 0, file},
      {"selected_chunk", 2, 0, chunk},
      {"selected_chunk_with_the_whole_length", 2, 1000, file},
      {"whole_run_with_another_length", 0, 5000, 5000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parameters gp;
    gp.gp_selected_chunk = c.selected_chunk;
    gp.gp_query_size = c.query_size;
    EXPECT_EQ(statistics_query_length(gp, chunk, file), c.expected);
  }
}

}  // namespace
}  // namespace zelk
