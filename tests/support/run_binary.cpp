#include "support/run_binary.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zelk::test {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string make_temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base != nullptr ? base : "/tmp") + "/zelk-test-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

std::string data_path(const std::string& name) { return std::string(ZELK_TEST_DATA) + "/" + name; }

std::string expected_text(const std::string& name) {
  return read_file(std::string(ZELK_TEST_EXPECTED) + "/" + name);
}

RunResult run_zelk(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& input) {
  std::vector<std::string> command{ZELK_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  return run_command(command, cwd, input);
}

RunResult run_command(const std::vector<std::string>& command, const std::string& cwd,
                      const std::string& input) {
  const std::string dir = make_temp_dir();
  const std::string in_path = dir + "/stdin", out_path = dir + "/stdout",
                    err_path = dir + "/stderr";
  write_file(in_path, input);

  // The child changes directory through a shell-free wrapper: posix_spawn has
  // no chdir action in this libc, so the binary is given absolute paths and
  // run through /bin/sh only for the cd.
  std::vector<std::string> argv_s;
  if (!cwd.empty()) argv_s = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd};
  argv_s.insert(argv_s.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  RunResult r;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  ::unlink(in_path.c_str());
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  ::rmdir(dir.c_str());
  return r;
}

std::string mask_timings(const std::string& report) {
  // Only the run-time figures of the report vary between runs: the seconds
  // and percentages of its processor-time lines and the real-time line.
  // Everything else (file names, counters, parameters) is kept. Seconds are
  // masked with their padding ("%8.2f" pads 1.50 with four spaces, 12.50
  // with three), so that a slow run masks as a quick one does; the mask
  // reads as a figure under 10 s would.
  static const std::regex kCpuLine(
      R"(^  (pre-proc\.|ch\./hit\. |chain\.   |align\.   |post-pro\.) cpu-time = )");
  static const std::regex kSeconds(R"(([fr]|total): *[0-9]+\.[0-9]+s)");
  static const std::regex kPercent(R"(\[[0-9]+%\]$)");
  static const std::regex kRealTime(R"(^     real-time spent = -?[0-9]+s$)");
  std::string out;
  std::size_t pos = 0;
  while (pos < report.size()) {
    std::size_t end = report.find('\n', pos);
    const bool has_newline = end != std::string::npos;
    if (!has_newline) end = report.size();
    std::string line = report.substr(pos, end - pos);
    if (std::regex_search(line, kCpuLine)) {
      line = std::regex_replace(line, kSeconds, "$1:    #s");
      line = std::regex_replace(line, kPercent, "[#%]");
    } else if (std::regex_match(line, kRealTime)) {
      line = "     real-time spent = #s";
    }
    out += line;
    if (has_newline) out += '\n';
    pos = end + 1;
  }
  return out;
}

std::string mask_timings_and_threads(const std::string& err) {
  static const std::regex kThreadsLine(R"(number of threads \(default [0-9]+\))");
  return std::regex_replace(mask_timings(err), kThreadsLine, "number of threads (default 1)");
}

std::vector<std::string> with_threads(const char* threads, std::vector<std::string> args) {
  args.insert(args.begin(), {"-j", threads});
  return args;
}

}  // namespace zelk::test
