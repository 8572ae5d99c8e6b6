#include "fuzz_support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" void __sanitizer_set_report_fd(void* fd);

namespace zelk::fuzz {
namespace {

int g_report_fd = 2;

// Starts a shell that waits for the end of its standard input, the read end
// of a pipe whose only write end this process holds (close-on-exec, so
// children of zelk never keep it), and then removes `dir`. The kernel closes
// the write end however the process ends, SIGKILL included. The shell
// ignores the interrupts sent to the whole process group, so that it
// outlives the fuzzer it watches.
void remove_at_process_end(const std::string& dir) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string script = "trap '' INT TERM HUP; cat >/dev/null; rm -rf -- \"$1\"";
  std::vector<std::string> args{"sh", "-c", script, "zelk-fuzz-cleanup", dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (error != 0) fail("cannot start the scratch folder's cleanup");
  // ends[1] stays open, unused, for the rest of the process.
}

}  // namespace

const std::string& scratch_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr ? base : "/tmp") + "/zelk-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
    remove_at_process_end(templ);
    return templ;
  }();
  return dir;
}

std::string read_file(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return text;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

void write_file(const std::string& path, const void* bytes, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot create " + path);
  if (size > 0 && std::fwrite(bytes, 1, size, f) != size) fail("cannot write " + path);
  if (std::fclose(f) != 0) fail("cannot close " + path);
}

void write_file(const std::string& path, const std::string& text) {
  write_file(path, text.data(), text.size());
}

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string list_dir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += n + " ";
  return all;
}

void keep_reports_on_original_stderr() {
  if (g_report_fd != 2) return;
  g_report_fd = ::dup(2);
  if (g_report_fd < 0) {
    g_report_fd = 2;
    return;
  }
  ::fcntl(g_report_fd, F_SETFD, FD_CLOEXEC);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(g_report_fd)));
}

StderrCapture::StderrCapture() : path_(scratch_dir() + "/stderr.txt") {
  std::fflush(stderr);
  saved_ = ::dup(2);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (saved_ < 0 || fd < 0) fail("cannot capture the standard error stream");
  ::dup2(fd, 2);
  ::close(fd);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
}

std::string StderrCapture::text() {
  std::fflush(stderr);
  return read_file(path_);
}

void fail(const std::string& what, const std::string& detail) {
  std::string text = "zelk fuzz check failed: " + what + "\n" + detail + "\n";
  (void)!::write(g_report_fd, text.data(), text.size());
  std::abort();
}

}  // namespace zelk::fuzz
