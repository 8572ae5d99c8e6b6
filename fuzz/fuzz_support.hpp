// Helpers shared by the libFuzzer targets: a private scratch folder, whole
// file reads and writes, a capture of the standard error stream, and a check
// that ends the process with a readable message (libFuzzer then keeps the
// input as a crash).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk::fuzz {

// A fresh folder, made once per process. A small watcher process removes it
// once this process has ended, however it ends: libFuzzer leaves through
// _Exit on a crash, a timeout or an interrupt, where no exit handler runs.
const std::string& scratch_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const void* bytes, std::size_t size);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);
// Names in `dir`, sorted.
std::string list_dir(const std::string& dir);

// Sanitizer reports go to a copy of the original standard error stream, so
// that the targets may redirect descriptor 2 while the program runs.
void keep_reports_on_original_stderr();

// Redirects descriptor 2 into a file for the lifetime of the object; text()
// returns what was written.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string text();

 private:
  int saved_ = -1;
  std::string path_;
};

// Writes "zelk fuzz check failed: <what>" with the detail and aborts.
[[noreturn]] void fail(const std::string& what, const std::string& detail = "");
inline void check(bool ok, const std::string& what, const std::string& detail = "") {
  if (!ok) fail(what, detail);
}
// The same, with a detail that is built only when the check fails (a
// description of the whole input and output costs far more than the check).
template <std::invocable Detail>
void check(bool ok, const std::string& what, Detail&& detail) {
  if (!ok) fail(what, detail());
}

}  // namespace zelk::fuzz
