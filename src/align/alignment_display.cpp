/*
 * Turns one MA into text by passing its pieces through a buffer of five lines. walk_MA hands the
 * pieces to DisplayWalk: stretches go straight to display_tuple, the others are traced by
 * trace_piece and replayed column by column through DisplayColumns. Both ways end in
 * display_column, which fills the shared DisplayBlock and prints it at 80 columns, so a printed
 * block can run across piece borders. display_MA flushes once more at the end for the columns left
 * over.
 */
#include "align/alignment_display.hpp"

#include <cstring>

#include "align/traced_alignment.hpp"
#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

constexpr char kLeftName[] = "display_left_alignment_SG_Border_noflush()";
constexpr char kBetweenName[] = "display_alignment_SG_Border_noflush()";
constexpr char kRightName[] = "display_right_alignment_SG_Border_noflush()";

inline char letter(std::uint8_t code) { return code_letter[code & 31]; }

// Puts "|label" at column k of a ruler when the column holds a base whose
// label is a multiple of 10 and the mark (columns k to k + digits) ends by
// column 79; otherwise a space, unless the digits of an earlier mark are
// already there.
void ruler_column(char* ruler, int k, char c, long label) {
  // A gap column arrives with label 0, itself a multiple of 10, so the test for '-' is what keeps
  // "|0" out of the ruler.
  if (c != '-' && label % 10 == 0) {
    char mark[24];
    const int len = std::snprintf(mark, sizeof mark, "|%ld", label);
    // Label 120 gives "|120", four characters: at column 76 it ends at 79 and is written, at
    // column 77 it would end at 80 and is left out.
    if (k + len - 1 <= kDisplayColumns - 1) {
      std::memcpy(ruler + k, mark, static_cast<std::size_t>(len));
      return;
    }
  }
  // Zero means not yet written. Digits of an earlier mark stay, which works only because
  // display_flush zeroes the lines.
  if (ruler[k] == 0) ruler[k] = ' ';
}

// Ends a ruler at column n; a mark whose digits run past it is removed
// whole, together with the space in front of it.
void end_ruler(char* ruler, int n) {
  // This branch is for blocks of fewer than 80 columns, since ruler_column lets no mark pass
  // column 79. With n = 5 and "|120" at column 3, ruler[5] is '2'; p goes back from 4 to the space
  // at 2, and the line ends there.
  if (ruler[n] != 0 && ruler[n] != ' ') {
    int p = n - 1;
    while (p > 0 && ruler[p] != ' ') --p;
    ruler[p] = 0;  // column 0 when no space stands before the mark
  } else {
    ruler[n] = 0;
  }
}

struct DisplayColumns {
  DisplayBlock& b;
  const DisplayLabels& labels;
  const std::uint8_t* first;
  const std::uint8_t* second;

  void aligned(int u, int w) {
    display_column(b, letter(first[u]), labels.first(u), middle_symbol(first[u], second[w]),
                   letter(second[w]), DisplayLabels::second(w));
  }
  void gap1(int u, bool /*opening*/) {
    display_column(b, letter(first[u]), labels.first(u), ' ', '-', 0);
  }
  void gap2(int w, bool /*opening*/) {
    display_column(b, '-', 0, ' ', letter(second[w]), DisplayLabels::second(w));
  }
};

void display_piece(const Parameters& gp, PieceKind kind, const char* name, DisplayBlock& b,
                   const DisplayLabels& labels, const std::uint8_t* first, int p1, int l1,
                   const std::uint8_t* second, int p2, int l2) {
  const PieceTrace trace = trace_piece(gp, kind, first, p1, l1, second, p2, l2, name, name, b.log);
  DisplayColumns columns{b, labels, first, second};
  walk_piece(trace, name, columns, b.log);
}

struct DisplayWalk {
  const Parameters& gp;
  DisplayBlock& b;
  const DisplayLabels& labels;
  const std::uint8_t* first;
  const std::uint8_t* second;

  void left(int p1, int l1, int p2, int l2) {
    display_left_alignment_SG_Border_noflush(gp, b, labels, first, p1, l1, second, p2, l2);
  }
  void stretch(int u, int w, int length) { display_tuple(b, labels, first, u, second, w, length); }
  void between(int p1, int l1, int p2, int l2) {
    display_alignment_SG_Border_noflush(gp, b, labels, first, p1, l1, second, p2, l2);
  }
  void right(int p1, int l1, int p2, int l2) {
    display_right_alignment_SG_Border_noflush(gp, b, labels, first, p1, l1, second, p2, l2);
  }
};

}  // namespace

char middle_symbol(std::uint8_t x, std::uint8_t y) {
  const int fx = fold_code(x);
  const int fy = fold_code(y);
  if (fx == fy) return '|';
  // Transition pairs differ in bit 1 alone; count_pair in the statistics uses the same test.
  return (fx ^ fy) == 2 ? ':' : '.';
}

void display_column(DisplayBlock& b, char c1, long label1, char mid, char c2, long label2) {
  const int k = b.gv_line_length;
  ruler_column(b.gv_line_ruler1, k, c1, label1);
  ruler_column(b.gv_line_ruler2, k, c2, label2);
  b.gv_line_seq1[k] = c1;
  b.gv_line_mid[k] = mid;
  b.gv_line_seq2[k] = c2;
  ++b.gv_line_length;
  // The 80th column prints the block at once and the next call starts again at column 0. As long
  // as columns are added only here, k stays below 80 and index 80 is free for the terminating
  // zero.
  if (k == kDisplayColumns - 1) display_flush(b);
}

void display_flush(DisplayBlock& b) {
  const int n = b.gv_line_length;
  // An MA whose column count is a multiple of 80 has nothing left at the final flush; without this
  // test an empty block would be printed.
  if (n < 1) return;
  end_ruler(b.gv_line_ruler1, n);
  end_ruler(b.gv_line_ruler2, n);
  b.gv_line_seq1[n] = 0;
  b.gv_line_mid[n] = 0;
  b.gv_line_seq2[n] = 0;
  std::fprintf(b.out, "%s\n%s\n%s\n%s\n%s\n\n", b.gv_line_ruler1, b.gv_line_seq1, b.gv_line_mid,
               b.gv_line_seq2, b.gv_line_ruler2);
  b.gv_line_length = 0;
  for (char* line :
       {b.gv_line_ruler1, b.gv_line_seq1, b.gv_line_mid, b.gv_line_seq2, b.gv_line_ruler2}) {
    // Clears 81 bytes, the terminator at column 80 included. Old ruler characters would otherwise
    // look to ruler_column like digits of an earlier mark and stay in the next block.
    std::memset(line, 0, kDisplayColumns + 1);
  }
}

void display_tuple(DisplayBlock& b, const DisplayLabels& labels, const std::uint8_t* first, int u,
                   const std::uint8_t* second, int w, int length) {
  DisplayColumns columns{b, labels, first, second};
  for (int k = 0; k < length; ++k) columns.aligned(u + k, w + k);
}

void display_left_alignment_SG_Border_noflush(const Parameters& gp, DisplayBlock& b,
                                              const DisplayLabels& labels,
                                              const std::uint8_t* first, int p1, int l1,
                                              const std::uint8_t* second, int p2, int l2) {
  display_piece(gp, PieceKind::kLeft, kLeftName, b, labels, first, p1, l1, second, p2, l2);
}

void display_alignment_SG_Border_noflush(const Parameters& gp, DisplayBlock& b,
                                         const DisplayLabels& labels, const std::uint8_t* first,
                                         int p1, int l1, const std::uint8_t* second, int p2,
                                         int l2) {
  display_piece(gp, PieceKind::kBetween, kBetweenName, b, labels, first, p1, l1, second, p2, l2);
}

void display_right_alignment_SG_Border_noflush(const Parameters& gp, DisplayBlock& b,
                                               const DisplayLabels& labels,
                                               const std::uint8_t* first, int p1, int l1,
                                               const std::uint8_t* second, int p2, int l2) {
  display_piece(gp, PieceKind::kRight, kRightName, b, labels, first, p1, l1, second, p2, l2);
}

void display_MA(const Parameters& gp, std::FILE* out, std::FILE* log, const std::uint8_t* first,
                const std::uint8_t* second, const MA& ma, int query_chunk_size) {
  DisplayBlock block;
  block.out = out;
  block.log = log;
  DisplayLabels labels;
  // With a query chunk of 1000, offset 990 is labelled 1000 - 990 = 10 on a reverse MA and 991 on
  // a forward one, so reverse labels fall along the line.
  labels.reverse = ma.reverse;
  labels.query_size = query_chunk_size;
  DisplayWalk walk{gp, block, labels, first, second};
  walk_MA(ma, walk);
  display_flush(block);
}

}  // namespace zelk
