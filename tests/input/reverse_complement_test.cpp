// Reverse complement chunk by chunk (same offsets, case kept) and the -l
// masking of the lowercase codes.
#include "input/reverse_complement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

// A SequenceData whose chunks are the given letter strings, back to back.
SequenceData make_sequence(const std::vector<std::string>& chunks) {
  SequenceData s;
  const std::string letters = code_letter;
  for (const std::string& c : chunks) {
    s.chunkname.push_back("c");
    s.chunkstart.push_back(s.size);
    s.chunksize.push_back(static_cast<int>(c.size()));
    for (char l : c) s.data.push_back(static_cast<std::uint8_t>(letters.find(l)));
    s.size += static_cast<int>(c.size());
  }
  s.nbchunks = static_cast<int>(chunks.size());
  return s;
}

std::string letters_of(const std::vector<std::uint8_t>& codes) {
  std::string out;
  for (std::uint8_t c : codes) out += code_letter[c];
  return out;
}

TEST(ReverseComplement, EachChunkIsReversedInPlaceOfItself) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string expected;
  };
  const Case kCases[] = {
      {"n_is_its_own_complement", {"ACGTN"}, "NACGT"},
      {"case_is_kept", {"aaCG"}, "CGtt"},
      {"one_letter", {"G"}, "C"},
      {"two_chunks_keep_their_offsets", {"AAC", "GG"}, "GTTCC"},
      {"u_k_and_v", {"UuKVk"}, "wBWaA"},
      {"every_code",
       {"ACGTRYNUKWSMVHDBacgtrynukwsmvhdb"},
       "vhdbsmkwanryacgtVHDBSMKWANRYACGT"},
      {"three_chunks_of_different_lengths", {"ACGTA", "c", "TTG"}, "TACGTgCAA"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(letters_of(CreateDataReverseComplement(make_sequence(c.chunks))), c.expected);
  }
}

TEST(ReverseComplement, PositionsOutsideEveryChunkStayZero) {
  // The reader leaves letters before the first header out of every chunk.
  SequenceData s;
  s.data = {1, 1, 0, 2};  // C C A G, only "AG" is a chunk
  s.size = 4;
  s.nbchunks = 1;
  s.chunkname = {"x"};
  s.chunksize = {2};
  s.chunkstart = {2};
  EXPECT_EQ(CreateDataReverseComplement(s), (std::vector<std::uint8_t>{0, 0, 1, 3}));
}

TEST(LowercaseMasking, MasksTheLowercaseCodesOnlyWhenAsked) {
  // Masked before -l: N (6) and K W S M V H D B (8 to 15), in both cases.
  const std::array<std::uint8_t, 32> kDefault{0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                              0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::array<std::uint8_t, 32> kLowercase{0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                                                1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  Parameters without;
  ApplyLowercaseMasking(without);
  EXPECT_EQ(without.code_masked, kDefault);
  Parameters with;
  with.gp_lowercase = 1;
  ApplyLowercaseMasking(with);
  EXPECT_EQ(with.code_masked, kLowercase);
}

}  // namespace
}  // namespace zelk
