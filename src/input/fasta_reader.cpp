// Multi-FASTA reader. Two passes over the content in 1 MiB blocks (the file
// itself, or its decompressed gzip form: input/byte_source.hpp); each pass is
// a small state machine that carries its state (inside a header line or not,
// line and column, chunk bookkeeping) across block boundaries, so the result
// does not depend on where a block ends.
//
// Sizes and counters are 64-bit while reading: the letter limit is checked
// after the first pass, before anything is allocated, and the second pass
// refuses a file whose content no longer matches what the first pass saw.
#include "input/fasta_reader.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"
#include "input/byte_source.hpp"

namespace zelk {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

enum ByteClass : std::uint8_t { kOther, kLetter, kLineEnd, kHeaderStart, kBlank };

struct ByteTables {
  std::array<std::uint8_t, 256> cls{};
  std::array<std::uint8_t, 256> code{};  // nucleotide code of a letter
};

constexpr ByteTables make_byte_tables() {
  ByteTables t{};
  for (int i = 0; i < kNbCodes; ++i) {
    const auto c = static_cast<unsigned char>(code_letter[i]);
    t.cls[c] = kLetter;
    t.code[c] = static_cast<std::uint8_t>(i);
  }
  t.cls['\n'] = t.cls['\r'] = kLineEnd;
  t.cls['>'] = t.cls['#'] = t.cls[':'] = kHeaderStart;
  t.cls[' '] = t.cls['\t'] = kBlank;
  return t;
}

constexpr ByteTables kBytes = make_byte_tables();

// Base counted in the composition and the trinucleotides: A C G T and U
// (as T) in either case; -1 for the ambiguity codes, which are passed over.
constexpr std::array<std::int8_t, kNbCodes> kCountedBase{
    0, 1, 2, 3, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1,
    0, 1, 2, 3, -1, -1, -1, 3, -1, -1, -1, -1, -1, -1, -1, -1};

// Trinucleotide state: the top six bits mark missing bases, the low six hold
// the last three bases (16 x first + 4 x second + third).
constexpr std::uint32_t kWordMissing = 0xFC000000u;
constexpr std::uint32_t kWordKeep = 0xFC00003Fu;

// Calls consume(block, length) for every block of the content, from the
// source's current position to its end.
template <class Consume>
void read_blocks(ByteSource& source, std::vector<unsigned char>& buffer, Consume&& consume) {
  for (;;) {
    const std::size_t n = source.read(buffer.data(), buffer.size());
    if (n == 0) return;
    consume(buffer.data(), n);
  }
}

[[noreturn]] void file_changed(const std::string& name) {
  file_error("* Error : file \"%s\" changed while it was being read\n", name.c_str());
}

// First pass: validation, warnings, letter and header counts.
struct FirstPass {
  const std::string& name;
  std::FILE* warnings;
  long line = 1;
  long column = 1;
  std::int64_t letters = 0;
  std::int64_t headers = 0;
  bool in_header = false;
  std::array<bool, 256> reported{};

  void consume(const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
      if (in_header) {
        while (i < n && b[i] != '\n' && b[i] != '\r') ++i;
        if (i == n) return;
        ++i;  // the line end closes the header line; column stays 1
        ++line;
        in_header = false;
        continue;
      }
      // Runs of letters are the bulk of a file: count them in one go.
      std::size_t j = i;
      while (j < n && kBytes.cls[b[j]] == kLetter) ++j;
      letters += static_cast<std::int64_t>(j - i);
      column += static_cast<long>(j - i);
      i = j;
      if (i == n) return;
      const unsigned char c = b[i++];
      switch (kBytes.cls[c]) {
        case kBlank:
          ++column;
          break;
        case kLineEnd:
          ++line;
          column = 1;
          break;
        case kHeaderStart:
          if (column != 1) {
            file_error("* Error : file \"%s\" : invalid header char '%c' on line %ld, column %ld\n",
                       name.c_str(), c, line, column);
          }
          ++headers;
          in_header = true;
          break;
        default:
          if (!reported[c]) {
            reported[c] = true;
            std::fprintf(warnings,
                         "* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on line "
                         "%ld, column %ld (ignored and not reported anymore on this file)\n",
                         name.c_str(), c, static_cast<unsigned>(c), line, column);
          }
          ++column;
          break;
      }
    }
  }
};

// Second pass: codes, chunk table, counts. p is the write position, n the
// number of chunk slots in use, d the start of the current chunk.
struct SecondPass {
  SequenceData& out;
  const std::string& name;
  std::int64_t expected_letters;
  std::int64_t expected_headers;
  std::int64_t table_size;
  std::int64_t p = 0;
  std::int64_t n = 0;
  std::int64_t d = 0;
  std::int64_t slot = 0;
  std::int64_t stored = 0;
  std::int64_t headers = 0;
  std::uint32_t word = kWordMissing;
  bool in_header = false;
  std::string chunk_name{};
  std::array<std::int64_t, 4> bases{};
  std::array<std::int64_t, 64> words{};

  void start_header() {
    if (++headers > expected_headers) file_changed(name);
    if (n == 0) {
      p = 0;  // letters before the first header are given up
      slot = 0;
    } else if (d < p) {
      out.chunksize[n - 1] = static_cast<int>(p - d);
      slot = n;
    } else {
      slot = n - 1;  // the previous header has no letters: reuse its slot
    }
    if (slot >= table_size) file_changed(name);
    out.chunkstart[slot] = static_cast<int>(p);
    n = slot + 1;
    d = p;
    word = kWordMissing;
    in_header = true;
    chunk_name.clear();
  }

  // chunk_name holds the header text as read; the stored name has its
  // blanks and tabs turned into '_', the word is cut at the first one.
  void end_header() {
    in_header = false;
    out.chunkword[slot] = chunk_word(chunk_name, static_cast<int>(slot));
    for (char& c : chunk_name) {
      if (c == ' ' || c == '\t') c = '_';
    }
    out.chunkname[slot] = allocate_or_fail("chunkname[j]", "CreateData()",
                                           [&] { return std::string(chunk_name); });
  }

  void consume(const unsigned char* b, std::size_t len) {
    std::uint8_t* data = out.data.data();
    std::size_t i = 0;
    while (i < len) {
      if (in_header) {
        for (; i < len && b[i] != '\n' && b[i] != '\r'; ++i) {
          if (chunk_name.size() < kMaxChunkName) chunk_name.push_back(static_cast<char>(b[i]));
        }
        if (i == len) return;
        ++i;
        end_header();
        continue;
      }
      std::size_t j = i;
      while (j < len && kBytes.cls[b[j]] == kLetter) ++j;
      if (j > i) {
        const auto run = static_cast<std::int64_t>(j - i);
        if (run > expected_letters - stored) file_changed(name);
        stored += run;
        std::uint8_t* dst = data + p;
        p += run;
        std::uint32_t w = word;
        for (; i < j; ++i) {
          const std::uint8_t code = kBytes.code[b[i]];
          *dst++ = code;
          const int base = kCountedBase[code];
          if (base >= 0) {
            ++bases[static_cast<std::size_t>(base)];
            w = ((w << 2) + static_cast<std::uint32_t>(base)) & kWordKeep;
            if ((w & kWordMissing) == 0) ++words[w];
          }
        }
        word = w;
        if (i == len) return;
      }
      if (kBytes.cls[b[i++]] == kHeaderStart) start_header();
    }
  }
};

}  // namespace

void CreateData(const std::string& filename, SequenceData& out, int* composition,
                int* trinucleotides, std::FILE* warnings, std::int64_t max_letters) {
  const std::unique_ptr<ByteSource> file = open_byte_source(filename);
  std::vector<unsigned char> buffer(kBlockSize);

  FirstPass first{filename, warnings};
  read_blocks(*file, buffer, [&](const unsigned char* b, std::size_t n) { first.consume(b, n); });
  if (first.letters > max_letters) {
    file_error("* Error : file \"%s\" is too large\n", filename.c_str());
  }
  if (first.letters == 0) file_error("* Error : empty file \"%s\"\n", filename.c_str());

  file->rewind();

  const auto letters = static_cast<std::size_t>(first.letters);
  out = SequenceData{};
  out.data = allocate_or_fail("data", "CreateData()",
                              [&] { return std::vector<std::uint8_t>(letters); });
  // A slot is used by the first header and after every chunk with letters,
  // so there are never more slots than letters + 1.
  const std::int64_t table_size = std::min(first.headers, first.letters + 1);
  if (table_size > 0) {
    const auto entries = static_cast<std::size_t>(table_size);
    out.chunkname = allocate_or_fail("chunkname", "CreateData()",
                                     [&] { return std::vector<std::string>(entries); });
    out.chunksize =
        allocate_or_fail("chunksize", "CreateData()", [&] { return std::vector<int>(entries); });
    out.chunkstart =
        allocate_or_fail("chunkstart", "CreateData()", [&] { return std::vector<int>(entries); });
    out.chunkword = allocate_or_fail("chunkword", "CreateData()",
                                     [&] { return std::vector<std::string>(entries); });
  }

  SecondPass second{out, filename, first.letters, first.headers, table_size};
  second.chunk_name.reserve(kMaxChunkName);
  read_blocks(*file, buffer, [&](const unsigned char* b, std::size_t n) { second.consume(b, n); });
  if (second.in_header) second.end_header();
  if (second.stored != first.letters || second.headers != first.headers) file_changed(filename);

  std::int64_t nbchunks = second.n - 1;  // a last header without letters is dropped
  if (second.n > 0 && second.d < second.p) {
    out.chunksize[second.n - 1] = static_cast<int>(second.p - second.d);
    nbchunks = second.n;
  }
  if (nbchunks <= 0) {
    // No chunk with letters after a header: the whole file is one chunk,
    // and every letter is still in place since nothing was written after
    // the first header.
    out.size = static_cast<int>(first.letters);
    out.nbchunks = 1;
    out.chunkname.assign(1, filename);
    out.chunkword.assign(1, chunk_word(filename, 0));
    out.chunksize.assign(1, out.size);
    out.chunkstart.assign(1, 0);
  } else {
    // Letters before the first header belong to no chunk: they are left out
    // of data and size, so that size is the sum of the chunk sizes.
    out.size = static_cast<int>(second.p);
    out.data.resize(static_cast<std::size_t>(second.p));
    out.nbchunks = static_cast<int>(nbchunks);
    out.chunkname.resize(static_cast<std::size_t>(nbchunks));
    out.chunkword.resize(static_cast<std::size_t>(nbchunks));
    out.chunksize.resize(static_cast<std::size_t>(nbchunks));
    out.chunkstart.resize(static_cast<std::size_t>(nbchunks));
  }

  for (int i = 0; i < 4; ++i) composition[i] += static_cast<int>(second.bases[i]);
  for (int i = 0; i < 64; ++i) trinucleotides[i] += static_cast<int>(second.words[i]);
}

}  // namespace zelk
