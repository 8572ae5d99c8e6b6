// Helpers of the reader's tests: a temporary folder, and CreateData run on a
// path with its warnings captured.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "input/fasta_reader.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {

// A temporary folder removed with everything in it.
struct TempDir {
  std::string path = make_temp_dir();
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, const std::string& content) const {
    const std::string p = path + "/" + name;
    write_file(p, content);
    return p;
  }
};

struct ReadResult {
  SequenceData seq;
  std::array<int, 4> bases{};
  std::array<int, 64> words{};
  std::string warnings;
};

// Reads `path`, capturing the warnings; counts are added to `start`.
inline ReadResult read_path(const std::string& path, std::int64_t max_letters = kMaxFileLetters,
                            ReadResult start = {}) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* warnings = open_memstream(&text, &length);
  ReadResult r = std::move(start);
  try {
    CreateData(path, r.seq, r.bases.data(), r.words.data(), warnings, max_letters);
  } catch (...) {
    std::fclose(warnings);
    std::free(text);
    throw;
  }
  std::fclose(warnings);
  r.warnings.assign(text, length);
  std::free(text);
  return r;
}

}  // namespace zelk::test
