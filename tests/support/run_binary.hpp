// Runs the built zelk binary with arguments and captures what it writes.
// End-to-end tests compare these captures with expected texts.
#pragma once

#include <string>
#include <vector>

namespace zelk::test {

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs ZELK_BINARY with `args` (argv[1..]) in directory `cwd` (empty: the
// current one), with `input` on its standard input.
RunResult run_zelk(const std::vector<std::string>& args, const std::string& cwd = "",
                   const std::string& input = "");

// The same for any program: command[0] is a path or a name looked up in PATH.
RunResult run_command(const std::vector<std::string>& command, const std::string& cwd = "",
                      const std::string& input = "");

// Path of a fixture in tests/e2e/data, and the text of an expected file in
// tests/e2e/expected.
std::string data_path(const std::string& name);
std::string expected_text(const std::string& name);

// Reads a whole file; writes a whole file.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();

// Replaces the run-time figures of the run report (processor and elapsed
// times, processor-time shares) with "#", padding included, so reports
// compare across runs whatever the width of their times.
std::string mask_timings(const std::string& report);

// Standard error of a run made comparable across -j: the timings masked and
// the usage text's thread default (which -j sets) read as 1.
std::string mask_timings_and_threads(const std::string& err);

// args with "-j threads" in front.
std::vector<std::string> with_threads(const char* threads, std::vector<std::string> args);

}  // namespace zelk::test
