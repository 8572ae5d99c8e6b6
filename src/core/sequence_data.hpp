// One multi-FASTA file in memory (a "dna_file"): the letters of all chunks
// back to back as nucleotide codes, and the chunk table. Offsets are 0-based;
// chunkstart[k + 1] = chunkstart[k] + chunksize[k].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct SequenceData {
  std::vector<std::uint8_t> data;  // size entries, one code per letter
  int size = 0;
  int nbchunks = 0;
  std::vector<std::string> chunkname;  // the header text, blanks and tabs turned into '_'
  // The first word of each header, as samtools, BLAST and minimap2 name a
  // sequence (see chunk_word); the standard output formats use it.
  std::vector<std::string> chunkword;
  std::vector<int> chunksize;
  std::vector<int> chunkstart;
};

// The first word of a header text: from its first character that is no
// blank or tab up to the next blank or tab. Empty when there is none.
inline std::string_view header_first_word(std::string_view header) {
  const std::size_t begin = header.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = header.find_first_of(" \t", begin);
  return header.substr(begin, end == std::string_view::npos ? end : end - begin);
}

// The name of chunk k (0-based) in the standard formats: the first word of
// its header, or "chunk<k+1>" when the header holds no word.
inline std::string chunk_word(std::string_view header, int k) {
  const std::string_view word = header_first_word(header);
  return word.empty() ? "chunk" + std::to_string(k + 1) : std::string(word);
}

}  // namespace zelk
