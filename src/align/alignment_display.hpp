// The alignment text of output mode 1: five-line blocks of 80 columns (a
// ruler of sequence-1 positions, sequence 1 with gaps, the match symbols,
// sequence 2 with gaps, a ruler of sequence-2 positions), each followed by an
// empty line. The pieces are aligned exactly as the statistics align them.
//
// Sequence 1 is the query chunk as searched (the reverse complement chunk for
// a reverse MA), sequence 2 the MA's chunk of the second file. Labels are
// 1-based: offset + 1 on sequence 2 and on a forward sequence 1; on a reverse
// sequence 1 the query chunk size minus the offset, the forward-strand
// position of the base.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/ma.hpp"
#include "core/parameters.hpp"

namespace zelk {

// first: the query chunk as searched (reverse complement chunk for a reverse
// MA); second: the MA's chunk of the second file; query_chunk_size: the
// length of the MA's query chunk (gv_chunksize1 of its query_chunk), which
// labels the positions of a reverse MA. Warnings of the piece routines go
// to `log`.
void display_MA(const Parameters& gp, std::FILE* out, std::FILE* log, const std::uint8_t* first,
                const std::uint8_t* second, const MA& ma, int query_chunk_size);

inline constexpr int kDisplayColumns = 80;
inline constexpr int kDisplayBuffer = 84;

// The block being filled: five lines of up to 80 columns, zero beyond the
// columns written, the stream it is flushed to and the one its warnings go to.
struct DisplayBlock {
  std::FILE* out = nullptr;
  std::FILE* log = nullptr;
  char gv_line_ruler1[kDisplayBuffer]{};
  char gv_line_seq1[kDisplayBuffer]{};
  char gv_line_mid[kDisplayBuffer]{};
  char gv_line_seq2[kDisplayBuffer]{};
  char gv_line_ruler2[kDisplayBuffer]{};
  int gv_line_length = 0;
};

// How sequence-1 offsets become labels.
struct DisplayLabels {
  int reverse = 0;
  int query_size = 0;
  long first(int u) const { return reverse ? static_cast<long>(query_size) - u : u + 1L; }
  static long second(int w) { return w + 1L; }
};

// '|' identical after folding case and U to T, ':' a transition, '.' any
// other substitution.
char middle_symbol(std::uint8_t x, std::uint8_t y);

// Appends one column; a ruler gets "|label" when the character is not '-',
// the label is a multiple of 10 and the mark fits in the 80 columns. Flushes
// once the block holds 80 columns.
void display_column(DisplayBlock& b, char c1, long label1, char mid, char c2, long label2);

// Writes the buffered block, if any (a ruler mark that runs past the last
// column is cut away with the space before it), then empties the buffers.
void display_flush(DisplayBlock& b);

// One aligned column per position of first[u, u + length) against second[w, ...).
void display_tuple(DisplayBlock& b, const DisplayLabels& labels, const std::uint8_t* first, int u,
                   const std::uint8_t* second, int w, int length);

// The piece routines (offsets as in the statistics: the left piece's are its
// ends). They append their columns without flushing.
void display_left_alignment_SG_Border_noflush(const Parameters& gp, DisplayBlock& b,
                                              const DisplayLabels& labels,
                                              const std::uint8_t* first, int p1, int l1,
                                              const std::uint8_t* second, int p2, int l2);
void display_alignment_SG_Border_noflush(const Parameters& gp, DisplayBlock& b,
                                         const DisplayLabels& labels, const std::uint8_t* first,
                                         int p1, int l1, const std::uint8_t* second, int p2,
                                         int l2);
void display_right_alignment_SG_Border_noflush(const Parameters& gp, DisplayBlock& b,
                                               const DisplayLabels& labels,
                                               const std::uint8_t* first, int p1, int l1,
                                               const std::uint8_t* second, int p2, int l2);

}  // namespace zelk
