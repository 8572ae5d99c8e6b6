// The harness itself: the binary runs, and its version line and status come back.
#include <gtest/gtest.h>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

TEST(Harness, RunsTheBinaryAndCapturesItsStreams) {
  RunResult r = run_zelk({"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "version 1.14\n");
}

}  // namespace
}  // namespace zelk::test
