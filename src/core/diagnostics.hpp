// The diagnostics sink: where a stage writes what is not a result (progress
// dots, warnings, stage messages, dumps). Stages never write to the global
// stream; they write to the sink of the worker they run on. The serial run
// gives every worker the standard error stream; a unit of a parallel search
// keeps its text in a TextBuffer of its own, which the driver writes out in
// the serial order, while its dots go straight to the terminal so that they
// keep moving as the work advances.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace zelk {

struct feature;

struct Diagnostics {
  std::FILE* text = nullptr;  // warnings, stage messages, dumps: in the serial order
  std::FILE* dots = nullptr;  // progress dots: as the work advances

  // Both to one stream (the serial run: the standard error stream).
  static Diagnostics to(std::FILE* stream) { return {stream, stream}; }
};

// A stream that keeps what is written to it in memory (open_memstream). The
// stream writes its buffer's address and size into the state it was opened
// with, so the state lives on the heap and a move keeps it in place.
class TextBuffer {
 public:
  // Starts again with an empty text and returns the stream to write to.
  std::FILE* open();
  // What was written since open(); empty before it.
  std::string_view text();
  // Writes the text to `out` and flushes it.
  void write_to(std::FILE* out);

 private:
  struct Stream {
    std::FILE* file = nullptr;
    char* data = nullptr;
    std::size_t size = 0;
    ~Stream();
  };
  std::unique_ptr<Stream> stream_;
};

// Draws the dots due at `position` of `length` on f's sink, up to
// f.dots_limit (f.dots counts those drawn).
void PrintDots(double position, double length, feature& f);

}  // namespace zelk
