// Fuzz target: the multi-FASTA reader on arbitrary bytes. CreateData must
// either succeed or end with a "* Error : " FatalError of status 1, and what
// it returns must equal a plain character-by-character reading of the same
// bytes (chunks, names, codes, counts, warnings and the error text), so a
// fault at a block boundary or in the state carried across blocks shows up.
// Bytes that start with the gzip magic are compared through their inflated
// content; a damaged gzip file must end with a file error.
#include <algorithm>
#include <array>
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"
#include "fuzz_support.hpp"
#include "input/fasta_reader.hpp"

namespace {

using zelk::fuzz::check;

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
  char buffer[4096];
  std::va_list args;
  va_start(args, f);
  const int n = std::vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  // The text may hold a NUL (the character of a warning).
  return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

struct Reference {
  std::optional<std::string> error;  // the "* Error : " text, if any
  std::string warnings;
  zelk::SequenceData data;
  std::array<int, 4> bases{};
  std::array<int, 64> words{};
};

int letter_code(unsigned char c) {
  for (int i = 0; i < zelk::kNbCodes; ++i) {
    if (static_cast<unsigned char>(zelk::code_letter[i]) == c) return i;
  }
  return -1;
}

// The reader's two passes, one character at a time.
Reference read_reference(const std::string& name, const std::string& bytes) {
  Reference r;
  long line = 1, column = 1, letters = 0, headers = 0;
  std::array<bool, 256> reported{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n' || c == '\r') {
      ++line;
      column = 1;
    } else if (c == '#' || c == ':' || c == '>') {
      if (column != 1) {
        r.error = format("* Error : file \"%s\" : invalid header char '%c' on line %ld, column %ld\n",
                         name.c_str(), c, line, column);
        return r;
      }
      while (i + 1 < bytes.size() && bytes[i + 1] != '\n' && bytes[i + 1] != '\r') ++i;
      ++i;  // the line end, if any, belongs to the header line
      ++headers;
      ++line;
    } else if (letter_code(c) >= 0) {
      ++letters;
      ++column;
    } else if (c == ' ' || c == '\t') {
      ++column;
    } else {
      if (!reported[c]) {
        reported[c] = true;
        r.warnings += format(
            "* Warning : file \"%s\" : invalid character '%c' (\"0x%2X\") on line %ld, column %ld "
            "(ignored and not reported anymore on this file)\n",
            name.c_str(), c, c, line, column);
      }
      ++column;
    }
  }
  if (letters == 0) {
    r.error = format("* Error : empty file \"%s\"\n", name.c_str());
    return r;
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(letters));
  std::vector<std::string> names(static_cast<std::size_t>(headers));
  std::vector<int> sizes(static_cast<std::size_t>(headers)), starts(static_cast<std::size_t>(headers));
  long p = 0, n = 0, d = 0;
  std::uint32_t t = 0xFC000000u;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const int code = letter_code(c);
    if (code >= 0) {
      data[static_cast<std::size_t>(p++)] = static_cast<std::uint8_t>(code);
      const int folded = code & 15;
      const int base = folded < 4 ? folded : folded == 7 ? 3 : -1;
      if (base >= 0) {
        ++r.bases[static_cast<std::size_t>(base)];
        t = ((t << 2) + static_cast<std::uint32_t>(base)) & 0xFC00003Fu;
        if ((t & 0xFC000000u) == 0) ++r.words[t];
      }
    } else if (c == '#' || c == ':' || c == '>') {
      long slot = 0;
      if (n == 0) {
        p = 0;
      } else if (d < p) {
        sizes[static_cast<std::size_t>(n - 1)] = static_cast<int>(p - d);
        slot = n;
      } else {
        slot = n - 1;
      }
      starts[static_cast<std::size_t>(slot)] = static_cast<int>(p);
      std::string chunk;
      while (i + 1 < bytes.size() && bytes[i + 1] != '\n' && bytes[i + 1] != '\r') {
        ++i;
        if (chunk.size() < zelk::kMaxChunkName) {
          chunk += bytes[i] == ' ' || bytes[i] == '\t' ? '_' : bytes[i];
        }
      }
      ++i;
      names[static_cast<std::size_t>(slot)] = chunk;
      n = slot + 1;
      d = p;
      t = 0xFC000000u;
    }
  }
  long nbchunks = n - 1;
  if (n > 0 && d < p) {
    sizes[static_cast<std::size_t>(n - 1)] = static_cast<int>(p - d);
    nbchunks = n;
  }
  zelk::SequenceData& out = r.data;
  if (nbchunks <= 0) {
    out.data = data;
    out.size = static_cast<int>(letters);
    out.nbchunks = 1;
    out.chunkname = {name};
    out.chunksize = {out.size};
    out.chunkstart = {0};
  } else {
    // Letters before the first header belong to no chunk and are left out.
    data.resize(static_cast<std::size_t>(p));
    out.data = data;
    out.size = static_cast<int>(p);
    out.nbchunks = static_cast<int>(nbchunks);
    names.resize(static_cast<std::size_t>(nbchunks));
    sizes.resize(static_cast<std::size_t>(nbchunks));
    starts.resize(static_cast<std::size_t>(nbchunks));
    out.chunkname = names;
    out.chunksize = sizes;
    out.chunkstart = starts;
  }
  return r;
}

// The content of a gzip file (every member in turn), or nothing when it is
// damaged: truncated, failing its checks, or followed by bytes that are not
// another member.
std::optional<std::string> gunzip(const std::string& in) {
  z_stream s{};
  if (inflateInit2(&s, 15 + 16) != Z_OK) zelk::fuzz::fail("inflateInit2");
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  std::string out;
  std::optional<std::string> result;
  unsigned char buffer[65536];
  for (;;) {
    s.next_out = buffer;
    s.avail_out = sizeof buffer;
    const int r = inflate(&s, Z_NO_FLUSH);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - s.avail_out);
    if (r == Z_STREAM_END) {
      if (s.avail_in == 0) {
        result = out;
        break;
      }
      inflateReset(&s);
      continue;
    }
    if (r != Z_OK && r != Z_BUF_ERROR) break;
    if (s.avail_in == 0 && s.avail_out != 0) break;  // truncated
    if (r == Z_BUF_ERROR && s.avail_out != 0) break;
  }
  inflateEnd(&s);
  return result;
}

std::FILE* g_warnings = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const std::string path = zelk::fuzz::scratch_dir() + "/in.fa";
  const std::string input(reinterpret_cast<const char*>(bytes), size);
  zelk::fuzz::write_file(path, input);
  if (g_warnings == nullptr) g_warnings = std::tmpfile();
  std::rewind(g_warnings);

  zelk::SequenceData got;
  std::array<int, 4> bases{};
  std::array<int, 64> words{};
  std::optional<std::string> error;
  try {
    zelk::CreateData(path, got, bases.data(), words.data(), g_warnings, zelk::kMaxFileLetters);
  } catch (const zelk::FatalError& e) {
    check(e.status == 1, "reader error with a status other than 1", e.message);
    error = e.message;
  }
  std::fflush(g_warnings);
  const long written = std::ftell(g_warnings);
  std::string warnings(static_cast<std::size_t>(written > 0 ? written : 0), '\0');
  std::rewind(g_warnings);
  if (!warnings.empty() && std::fread(warnings.data(), 1, warnings.size(), g_warnings) == 0) {
    zelk::fuzz::fail("cannot read the warnings back");
  }
  // Only the bytes written by this call count: cut what an earlier, longer
  // call left behind.
  std::rewind(g_warnings);
  if (::ftruncate(::fileno(g_warnings), 0) != 0) zelk::fuzz::fail("ftruncate");

  std::string content = input;
  if (size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
    const std::optional<std::string> inflated = gunzip(input);
    if (!inflated) {
      check(error.has_value() && error->rfind("* Error : file \"", 0) == 0,
            "a damaged gzip file was read", error.value_or("(no error)"));
      return 0;
    }
    content = *inflated;
  }
  const Reference want = read_reference(path, content);
  check(error == want.error, "error text differs",
        "got: " + error.value_or("(none)") + "want: " + want.error.value_or("(none)"));
  check(warnings == want.warnings, "warnings differ", warnings + "---\n" + want.warnings);
  if (error) return 0;

  check(got.size == want.data.size, "size differs");
  check(got.data == want.data.data, "codes differ");
  check(got.nbchunks == want.data.nbchunks, "chunk count differs");
  check(got.chunkname == want.data.chunkname, "chunk names differ");
  check(got.chunksize == want.data.chunksize, "chunk sizes differ");
  check(got.chunkstart == want.data.chunkstart, "chunk starts differ");
  check(got.chunkword.size() == got.chunkname.size(), "one word per chunk");
  for (const std::string& word : got.chunkword) {
    check(!word.empty() && word.find_first_of(" \t") == std::string::npos, "chunk word");
  }
  check(bases == want.bases, "base counts differ");
  check(words == want.words, "trinucleotide counts differ");
  // The invariants every later stage relies on.
  check(got.nbchunks >= 1 && got.data.size() == static_cast<std::size_t>(got.size), "table sizes");
  long end = 0;
  for (int k = 0; k < got.nbchunks; ++k) {
    check(got.chunksize[k] >= 1 && got.chunkstart[k] == end, "chunk layout");
    end += got.chunksize[k];
  }
  check(end == got.size, "chunks do not cover the data");
  for (const std::uint8_t c : got.data) check(c < zelk::kNbCodes, "code out of range");
  return 0;
}
