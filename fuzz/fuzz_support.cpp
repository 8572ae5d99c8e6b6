#include "fuzz_support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern "C" void __sanitizer_set_report_fd(void* fd);

namespace zelk::fuzz {
namespace {

int g_report_fd = 2;

}  // namespace

const std::string& scratch_dir() {
  // Never destroyed: the exit handler that removes the folder runs after
  // the destructors of function-local statics.
  static const std::string* const dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr ? base : "/tmp") + "/zelk-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
    auto* kept = new std::string(templ);
    std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
    return kept;
  }();
  return *dir;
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
