// Reverse complement and lowercase masking.
#include "input/reverse_complement.hpp"

#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"

namespace zelk {

std::vector<std::uint8_t> CreateDataReverseComplement(const SequenceData& seq) {
  std::vector<std::uint8_t> rev =
      allocate_or_fail("data_rev", "CreateDataReverseComplement()",
                       [&] { return std::vector<std::uint8_t>(static_cast<std::size_t>(seq.size)); });
  const std::uint8_t* data = seq.data.data();
  for (int k = 0; k < seq.nbchunks; ++k) {
    const int len = seq.chunksize[k];
    // An empty chunk is skipped before dst is formed, because len - 1 would place it one position
    // before the chunk's start.
    if (len < 1) continue;
    const std::uint8_t* src = data + seq.chunkstart[k];
    std::uint8_t* dst = rev.data() + seq.chunkstart[k] + (len - 1);  // walks backwards
    // For a chunk of length 4 at offset 10, the letter at 10 lands at 13 and the one at 13 lands
    // at 10.
    for (int i = 0; i < len; ++i) dst[-i] = code_complement[src[i]];
  }
  return rev;
}

void ApplyLowercaseMasking(Parameters& gp) {
  if (gp.gp_lowercase != 1) return;
  // Entries are only ever set here, so codes masked earlier stay masked.
  for (int code = kLowercaseBit; code < kNbCodes; ++code) gp.code_masked[code] = 1;
}

}  // namespace zelk
