/*
 * Keeps a stage's text in a memory stream until it is copied out, while progress dots go straight
 * to their sink.
 */
#include "core/diagnostics.hpp"

#include <stdio.h>

#include <cstdlib>

#include "core/fatal.hpp"
#include "core/feature.hpp"

namespace zelk {

TextBuffer::Stream::~Stream() {
  // Closing comes first, as it may still write to the buffer, which is ours to free.
  if (file != nullptr) std::fclose(file);
  std::free(data);
}

std::FILE* TextBuffer::open() {
  stream_ = std::make_unique<Stream>();
  stream_->file = open_memstream(&stream_->data, &stream_->size);
  if (stream_->file == nullptr) allocation_failure("stderr", "TextBuffer::open()");
  return stream_->file;
}

std::string_view TextBuffer::text() {
  if (stream_ == nullptr) return {};
  // open_memstream brings data and size up to date only on a flush or close.
  std::fflush(stream_->file);
  return {stream_->data, stream_->size};
}

void TextBuffer::write_to(std::FILE* out) {
  const std::string_view t = text();
  std::fwrite(t.data(), 1, t.size(), out);
  std::fflush(out);
}

void PrintDots(double position, double length, feature& f) {
  const int limit = f.dots_limit;
  // With length 1000, limit 50 and position 100, dots are drawn until f.dots reaches 5.
  while (length * f.dots < limit * position && f.dots < limit) {
    std::fputc('.', f.diagnostics.dots);
    std::fflush(f.diagnostics.dots);
    ++f.dots;
  }
}

}  // namespace zelk
