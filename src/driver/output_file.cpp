#include "driver/output_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "driver/signal_cleanup.hpp"

namespace zelk {
namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Links in /proc (/dev/stdout, /dev/fd/N) name open descriptors, not files:
// what they point to must be written through them.
bool in_proc(const std::string& link) {
  const std::string folder = folder_of(link);
  char resolved[PATH_MAX];
  if (::realpath(folder.empty() ? "." : folder.c_str(), resolved) == nullptr) return true;
  const std::string real = resolved;
  return real == "/proc" || real.rfind("/proc/", 0) == 0;
}

// Follows the symbolic links from `name` to the file that a write through
// it reaches (which may not exist yet). Returns false for a chain through
// /proc, a loop or an unreadable link: such a name is written directly.
bool follow_links(const std::string& name, std::string& final_name) {
  std::string path = name;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      final_name = path;
      return true;
    }
    if (in_proc(path)) return false;
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer)) return false;
    const std::string link(buffer, static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : folder_of(path) + link;
  }
  return false;
}

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the whole of `from` into the existing file `to` in place, so that
// every hard link of `to` sees the new text.
bool copy_into(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat st {};
  bool ok = out >= 0 && ::fstat(in, &st) == 0;
  // Reserve the room before the first byte changes: a full disk fails here
  // and leaves the file as it was (where the file system can reserve).
  if (ok && st.st_size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, st.st_size) != 0) {
    ok = errno == EOPNOTSUPP || errno == ENOSYS;
  }
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = write_all(out, buffer, static_cast<std::size_t>(n));
  }
  if (ok) ok = ::ftruncate(out, st.st_size) == 0;
  if (out >= 0 && ::close(out) != 0) ok = false;
  ::close(in);
  return ok;
}

}  // namespace

OutputFile::~OutputFile() {
  if (stream_ != nullptr && stream_ != stdout && temporary_.empty()) std::fclose(stream_);
  discard_temporary();
}

void OutputFile::discard_temporary() {
  if (temporary_.empty()) return;
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  ::unlink(temporary_.c_str());
  unregister_temporary(cleanup_slot_);
  cleanup_slot_ = -1;
  temporary_.clear();
}

bool OutputFile::open(const std::string& name) {
  if (name.empty()) {
    stream_ = stdout;
    return true;
  }
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if ((exists && !S_ISREG(st.st_mode)) || !follow_links(name, target_)) {
    target_ = name;
    stream_ = std::fopen(name.c_str(), "w");
    return stream_ != nullptr;
  }
  copy_into_target_ = exists && st.st_nlink > 1;
  std::string templ = target_ + ".zelk-XXXXXX";
  const int fd = make_registered_temporary(templ, &cleanup_slot_);
  if (fd < 0) return false;
  temporary_ = templ;
  // Give the result the permissions a plain creation would have given it.
  mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  if (!exists) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd, mode);
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    ::close(fd);
    discard_temporary();
    return false;
  }
  return true;
}

bool OutputFile::finish() {
  if (finished_) return ok_;
  finished_ = true;
  ok_ = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  if (stream_ == stdout) return ok_;
  ok_ = std::fclose(stream_) == 0 && ok_;
  stream_ = nullptr;
  if (!ok_) discard_temporary();
  return ok_;
}

bool OutputFile::commit() {
  if (!finish()) return false;
  if (temporary_.empty()) return true;
  const bool ok = copy_into_target_ ? copy_into(temporary_, target_)
                                    : std::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (ok && !copy_into_target_) {
    // Renamed: nothing left to remove.
    unregister_temporary(cleanup_slot_);
    cleanup_slot_ = -1;
    temporary_.clear();
  }
  discard_temporary();
  return ok;
}

}  // namespace zelk
