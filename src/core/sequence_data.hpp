// One multi-FASTA file in memory (a "dna_file"): the letters of all chunks
// back to back as nucleotide codes, and the chunk table. Offsets are 0-based;
// chunkstart[k + 1] = chunkstart[k] + chunksize[k].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

struct SequenceData {
  std::vector<std::uint8_t> data;  // size entries, one code per letter
  int size = 0;
  int nbchunks = 0;
  std::vector<std::string> chunkname;
  std::vector<int> chunksize;
  std::vector<int> chunkstart;
};

}  // namespace zelk
