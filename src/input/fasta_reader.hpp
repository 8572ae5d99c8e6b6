// The multi-FASTA reader.
#pragma once

#include <string>

#include "input/sequence_data.hpp"

namespace zelk {

// Reads one multi-FASTA file into `out` and adds its base counts (A C G T,
// U as T) to composition[0..4) and its trinucleotide counts to
// trinucleotides[0..64). File errors end the run with their "* Error : "
// message and status 1.
void CreateData(const std::string& filename, SequenceData& out, int* composition,
                int* trinucleotides);

}  // namespace zelk
