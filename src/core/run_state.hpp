// Run state (the gv_ values): what the driver learns and builds during one
// run, grouped in one record that the driver owns. Stages that only read it
// take it by const reference.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

#include "core/direct_table.hpp"
#include "core/feature.hpp"
#include "core/sequence_data.hpp"

namespace zelk {

using BaseFrequencies = std::array<std::array<double, 4>, 2>;   // [file][A C G T]
using PairProbabilities = std::array<std::array<double, 4>, 4>;  // [first base][second base]

struct RunState {
  // The two files; with one file both point to the same data.
  SequenceData file1;
  SequenceData file2;
  const SequenceData* seq1 = &file1;  // gv_data1, gv_size1, gv_nbchunks1, gv_chunk*1
  const SequenceData* seq2 = &file2;  // gv_data2, ...
  std::vector<std::uint8_t> gv_data_rev;  // reverse complement of the first file, same chunk offsets

  std::array<int, 8> gv_base_counts{};    // A C G T of the first file, then of the second
  std::array<int, 128> gv_word_counts{};  // 64 trinucleotide counts of each file
  DirectTable<double> gv_word_probabilities;  // 64 x 64
  BaseFrequencies gv_base_frequencies{};
  PairProbabilities gv_pair_probabilities{};

  std::vector<int> gv_dots;
  std::array<int, 6> gv_progress_counters{};
  std::vector<int> gv_delta_shift;

  std::time_t gv_time = 0;  // start of the search; elapsed seconds before the report
  int gv_chunk_current = 0;
  int gv_chunk_end = 0;
  std::array<feature*, 4> gv_features{};  // two pairs: forward, reverse
  int gv_pair = 0;
  MA* gv_result_first = nullptr;
  MA* gv_result_last = nullptr;
};

}  // namespace zelk
