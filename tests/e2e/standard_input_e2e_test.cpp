// Inputs that cannot be rewound: "-" (the standard input) for either file,
// plain or gzip, and a FIFO named on the command line. Each is read once
// into memory and gives the results of the same bytes in a regular file; the
// command line checks a FIFO without opening it, so its writer is neither
// cut short nor left blocked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "input/gzip_fixture.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kExample1 = std::string(ZELK_SOURCE_DIR) + "/data/example1.fa";
const std::string kExample2 = std::string(ZELK_SOURCE_DIR) + "/data/example2.fa";

TEST(StandardInput, EitherFileMayBeTheStandardInput) {
  const RunResult files = run_zelk({"-q", "-d", "2", kExample1, kExample2});
  ASSERT_EQ(files.status, 0) << files.err;
  ASSERT_NE(files.out.find("ancestor_1"), std::string::npos);
  const std::string first = read_file(kExample1);
  const std::string second = read_file(kExample2);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  } kCases[] = {
      {"first", {"-", kExample2}, first},
      {"second", {kExample1, "-"}, second},
      {"gzip", {"-", kExample2}, gzip_member(first)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-q", "-d", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zelk(args, "", c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, files.out);
  }
  // One file read from the standard input is compared with itself.
  EXPECT_EQ(run_zelk({"-q", "-d", "2", "-"}, "", first).out,
            run_zelk({"-q", "-d", "2", kExample1}).out);
}

TEST(StandardInput, FifoIsReadWholeWithoutBlockingItsWriter) {
  std::signal(SIGPIPE, SIG_IGN);  // a writer cut short sees EPIPE instead of dying
  const std::string dir = make_temp_dir();
  const std::string fifo = dir + "/subject.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = read_file(kExample2);
  std::size_t sent = 0;
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    while (sent < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  const RunResult r = run_zelk({"-q", "-d", "2", kExample1, fifo});
  writer.join();
  EXPECT_EQ(sent, bytes.size()) << "the writer was cut short";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, run_zelk({"-q", "-d", "2", kExample1, kExample2}).out);
}

}  // namespace
}  // namespace zelk::test
