// Plain, buffered and gzip byte sources of the multi-FASTA reader.
//
// A regular file is read in place and rewound with fseek. Anything else (the
// standard input "-", a pipe, a FIFO, a process substitution, a terminal)
// cannot go back, so it is read once, whole, into memory and both passes
// read that copy. The gzip source inflates whichever raw source lies below
// it, so a compressed pipe is buffered compressed.
//
// The gzip source drives inflate itself rather than gzread: gzread takes a
// truncated member for a short file and skips whatever follows the last
// member, and both would shorten a sequence without a word. Here every
// member must end with a valid CRC-32 and length, and the byte after a
// member must start another member or be the end of the file.
#include "input/byte_source.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/fatal.hpp"

namespace zelk {

void file_error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  fatal_error(std::move(text));
}

namespace {

constexpr unsigned char kGzipMagic0 = 0x1f;
constexpr unsigned char kGzipMagic1 = 0x8b;
constexpr std::size_t kCompressedBlock = std::size_t{1} << 18;
constexpr std::size_t kStreamBlock = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void read_failure(const std::string& name, int error) {
  file_error("* Error : unable to read \"%s\": errno = %d \n", name.c_str(), error);
}

// Repositions `f` to its first byte; a pipe or a terminal cannot be.
void rewind_file(std::FILE* f, const std::string& name) {
  errno = 0;
  if (std::fseek(f, 0, SEEK_SET) != 0) {
    file_error("* Error : unable to rewind \"%s\": errno = %d \n", name.c_str(), errno);
  }
  std::clearerr(f);
}

// Reads up to `capacity` bytes; fewer only at the end of the file.
std::size_t read_file(std::FILE* f, const std::string& name, unsigned char* buffer,
                      std::size_t capacity) {
  errno = 0;
  const std::size_t n = std::fread(buffer, 1, capacity, f);
  if (n < capacity && std::ferror(f) != 0) read_failure(name, errno);
  return n;
}

class PlainSource final : public ByteSource {
 public:
  PlainSource(FileHandle file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    return read_file(file_.get(), name_, buffer, capacity);
  }

  void rewind() override { rewind_file(file_.get(), name_); }

 private:
  FileHandle file_;
  std::string name_;
};

// The whole content of a stream that cannot be rewound, read once.
class BufferedSource final : public ByteSource {
 public:
  BufferedSource(std::FILE* f, const std::string& name) {
    std::size_t size = 0;
    for (;;) {
      if (content_.size() - size < kStreamBlock) {
        try {
          content_.resize(size + kStreamBlock);  // the capacity grows geometrically
        } catch (const std::bad_alloc&) {
          allocation_failure("input", "CreateData()");
        }
      }
      const std::size_t n = read_file(f, name, content_.data() + size, content_.size() - size);
      if (n == 0) break;
      size += n;
    }
    content_.resize(size);
  }

  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, content_.size() - position_);
    if (n > 0) std::memcpy(buffer, content_.data() + position_, n);
    position_ += n;
    return n;
  }

  void rewind() override { position_ = 0; }

 private:
  std::vector<unsigned char> content_;
  std::size_t position_ = 0;
};

class GzipSource final : public ByteSource {
 public:
  GzipSource(std::unique_ptr<ByteSource> raw, std::string name)
      : raw_(std::move(raw)), name_(std::move(name)) {
    input_ = allocate_or_fail("input", "CreateData()",
                              [] { return std::vector<unsigned char>(kCompressedBlock); });
    // 15 + 16: a zlib window of 32 KiB, gzip header and trailer expected.
    if (inflateInit2(&stream_, 15 + 16) != Z_OK) allocation_failure("inflate", "CreateData()");
    stream_.next_in = input_.data();
    stream_.avail_in = 0;
  }

  ~GzipSource() override { inflateEnd(&stream_); }
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  std::size_t read(unsigned char* buffer, std::size_t capacity) override {
    // avail_out is 32-bit; a short count is fine mid-content only when the
    // caller asked for more than 4 GiB, which the reader never does.
    const auto want = static_cast<uInt>(std::min<std::size_t>(capacity, UINT_MAX));
    stream_.next_out = buffer;
    stream_.avail_out = want;
    while (stream_.avail_out > 0 && !finished_) {
      if (!in_member_) {
        start_member();
        continue;
      }
      if (stream_.avail_in == 0 && !refill(0)) {
        file_error("* Error : file \"%s\" : truncated gzip data\n", name_.c_str());
      }
      const int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        in_member_ = false;
      } else if (status == Z_MEM_ERROR) {
        allocation_failure("inflate", "CreateData()");
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        corrupt(stream_.msg != nullptr ? stream_.msg : "invalid data");
      }
    }
    return want - stream_.avail_out;
  }

  void rewind() override {
    raw_->rewind();
    stream_.next_in = input_.data();
    stream_.avail_in = 0;
    in_member_ = false;
    finished_ = false;
  }

 private:
  [[noreturn]] void corrupt(const char* why) {
    file_error("* Error : file \"%s\" : corrupt gzip data (%s)\n", name_.c_str(), why);
  }

  // Between members: the content ends here, or the next bytes are the
  // header of another member.
  void start_member() {
    while (stream_.avail_in < 2 && refill(stream_.avail_in)) {
    }
    if (stream_.avail_in == 0) {
      finished_ = true;
      return;
    }
    if (stream_.avail_in < 2 || stream_.next_in[0] != kGzipMagic0 ||
        stream_.next_in[1] != kGzipMagic1) {
      corrupt("data after the last member is not a gzip member");
    }
    inflateReset(&stream_);
    in_member_ = true;
  }

  // Keeps the `keep` unread input bytes, moved to the start of the buffer,
  // and reads more after them. False at the end of the file.
  bool refill(std::size_t keep) {
    if (keep > 0) std::memmove(input_.data(), stream_.next_in, keep);
    const std::size_t n = raw_->read(input_.data() + keep, input_.size() - keep);
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(keep + n);
    return n > 0;
  }

  std::unique_ptr<ByteSource> raw_;
  std::string name_;
  std::vector<unsigned char> input_;
  z_stream stream_{};
  bool in_member_ = false;  // inside a member: more output or its trailer to come
  bool finished_ = false;   // every member read, end of file reached
};

}  // namespace

std::unique_ptr<ByteSource> open_byte_source(const std::string& name) {
  std::unique_ptr<ByteSource> raw;
  if (name == kStandardInput) {
    raw = std::make_unique<BufferedSource>(stdin, name);
  } else {
    errno = 0;
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
      file_error("* Error : unable to open \"%s\": errno = %d \n", name.c_str(), errno);
    }
    FileHandle file(f);
    struct stat st {};
    const bool known = ::fstat(::fileno(f), &st) == 0;
    // A directory opens but cannot be read: report it as a file that cannot be opened.
    if (known && S_ISDIR(st.st_mode)) {
      file_error("* Error : unable to open \"%s\": errno = %d \n", name.c_str(), EISDIR);
    }
    std::setvbuf(f, nullptr, _IONBF, 0);  // blocks go straight into the callers' buffers
    if (known && S_ISREG(st.st_mode)) {
      raw = std::make_unique<PlainSource>(std::move(file), name);
    } else {
      raw = std::make_unique<BufferedSource>(f, name);
    }
  }
  unsigned char head[2]{};
  const std::size_t head_size = raw->read(head, sizeof head);
  raw->rewind();
  if (head_size == 2 && head[0] == kGzipMagic0 && head[1] == kGzipMagic1) {
    return std::make_unique<GzipSource>(std::move(raw), name);
  }
  return raw;
}

}  // namespace zelk
