// The multi-FASTA reader: one file into one SequenceData (letters as
// nucleotide codes, back to back, and the chunk table), plus its base and
// trinucleotide counts.
//
// The file is read twice in large blocks: the first pass validates it and
// counts letters and header lines, the second stores the codes and builds
// the chunk table. A header line starts with '>', '#' or ':' at column 1;
// its name is the rest of the line with blanks and tabs turned into '_',
// at most 1024 characters. Chunks without letters are dropped; a file that
// ends up without a chunk is one chunk named by the file name.
//
// A gzip file (known by its first two bytes, whatever its name; one or more
// members, so BGZF too) is read as its decompressed content: every message,
// table and count is the one the uncompressed file gives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/sequence_data.hpp"

namespace zelk {

// Largest number of letters a file may hold (sizes and offsets are int).
inline constexpr std::int64_t kMaxFileLetters = 2147483647;

// Longest chunk name kept; the rest of a header line is dropped.
inline constexpr std::size_t kMaxChunkName = 1024;

// Reads one multi-FASTA file into `out` and adds its base counts (A C G T,
// U as T) to composition[0..4) and its trinucleotide counts to
// trinucleotides[0..64). File errors, a truncated or corrupt gzip file
// among them, end the run with their "* Error : " message and status 1. The
// invalid-character warnings go to `warnings`; a file of more than
// max_letters letters is refused (a smaller limit is for tests).
void CreateData(const std::string& filename, SequenceData& out, int* composition,
                int* trinucleotides, std::FILE* warnings,
                std::int64_t max_letters = kMaxFileLetters);

}  // namespace zelk
