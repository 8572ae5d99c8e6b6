#include "driver/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace zelk {

OutputFile::~OutputFile() {
  if (!temporary_.empty()) {
    if (stream_ != nullptr) std::fclose(stream_);
    ::unlink(temporary_.c_str());
  }
}

bool OutputFile::open(const std::string& name) {
  if (name.empty()) {
    stream_ = stdout;
    return true;
  }
  target_ = name;
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    stream_ = std::fopen(name.c_str(), "w");
    return stream_ != nullptr;
  }
  std::string templ = name + ".zelk-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) return false;
  temporary_ = buffer.data();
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
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  return true;
}

bool OutputFile::commit() {
  bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
  if (stream_ == stdout) return ok;
  ok = std::fclose(stream_) == 0 && ok;
  stream_ = nullptr;
  if (!temporary_.empty()) {
    if (ok) ok = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  return ok;
}

}  // namespace zelk
