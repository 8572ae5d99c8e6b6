// Where the multi-FASTA reader's bytes come from. A file whose first two
// bytes are the gzip magic (0x1f 0x8b) is decompressed through zlib, every
// member in turn (concatenated .gz files and BGZF read whole); any other file
// is read as it is. The choice is made on the content, never on the name.
//
// Both kinds read in large blocks and can go back to their first byte, which
// the reader's two passes need: a regular file is read in place, anything
// else (the standard input, named "-", pipes, FIFOs, process substitutions)
// is read once into memory first. A compressed file that is truncated, fails
// its CRC or length check, or holds bytes after its last member that are not
// a gzip member, ends the run with a "* Error : file ..." message naming the
// file (status 1): a damaged file never reads as a shorter sequence.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zelk {

// The file name that stands for the standard input.
inline constexpr char kStandardInput[] = "-";

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Copies the next bytes of the content into buffer[0..capacity) and
  // returns their number: capacity, except at the end of the content; 0
  // only when the content is exhausted.
  virtual std::size_t read(unsigned char* buffer, std::size_t capacity) = 0;
  // Goes back to the first byte of the content.
  virtual void rewind() = 0;
};

// Opens `name` (or the standard input for "-") for reading and picks the
// source by its first two bytes.
// Errors: "* Error : unable to open \"<name>\": errno = <errno> \n" (also for
// a directory), and the read errors of the sources.
std::unique_ptr<ByteSource> open_byte_source(const std::string& name);

// Throws FatalError(1, text) with a printf-formatted text.
[[noreturn]] __attribute__((format(printf, 1, 2))) void file_error(const char* format, ...);

}  // namespace zelk
