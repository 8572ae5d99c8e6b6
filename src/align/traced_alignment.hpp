// The traced alignment of one piece of an MA, shared by the statistics, the
// alignment text and the PSL blocks, so that the three describe the same
// alignment. An MA is walked as: the left piece (from left1/left2 to the
// first tuple), each tuple's ungapped stretch, the gapped piece between each
// tuple and the next, and the right piece (from the last tuple to
// right1/right2).
//
// Sequence "1" is the query chunk as searched (the reverse complement chunk
// for a reverse MA), the matrix row; sequence "2" is the MA's chunk of the
// second file, the matrix column. All offsets are 0-based within those chunks.
//
// Cells (i, j) count i symbols of sequence 2 and j of sequence 1 from the
// piece's start (for the left piece: backwards from the first tuple). H ends
// in an aligned pair, G in a gap on either side (one gap state):
//   H(0,0) = 0, G(0,0) = open - extend, H(0,j) = H(i,0) = -inf,
//   G(0,j) = open + (j-1) extend, G(i,0) = open + (i-1) extend,
//   H(i,j) = S(j, i) + max(H(i-1,j-1), G(i-1,j-1)),
//   G(i,j) = max(G(i-1,j) + extend, G(i,j-1) + extend,
//                H(i,j-1) + open, H(i-1,j) + open),
// over the band of diagonals d = j - i in [dlo, dhi], -inf elsewhere, and
// H = -inf on a cell that would align a symbol with itself.
#pragma once

#include <cstdint>

#include "core/fatal.hpp"
#include "core/ma.hpp"
#include "core/parameters.hpp"

namespace zelk {

// Operation codes of a traced column.
//   1 aligned pair, previous state H     2 aligned pair, previous state G
//   3 sequence-1 symbol against a gap, opening its run (previous state H)
//   4 sequence-2 symbol against a gap, opening its run (previous state H)
//   5 sequence-1 symbol against a gap, extending a run (previous state G)
//   6 sequence-2 symbol against a gap, extending a run (previous state G)
enum : std::uint8_t {
  kOpAlignedFromH = 1,
  kOpAlignedFromG = 2,
  kOpGap1Open = 3,
  kOpGap2Open = 4,
  kOpGap1Extend = 5,
  kOpGap2Extend = 6,
};

enum class PieceKind : std::uint8_t {
  kLeft,     // offsets are the piece's ends; aligned backwards; band -(delta+1)..delta+1
  kBetween,  // offsets are the starts; band holds both diagonal 0 and l1 - l2
  kRight,    // offsets are the starts; band -(delta+1)..delta+1
};

// The traced operations of a piece, in alignment order (from the piece's
// start along both sequences). start1/start2 are the sequence offsets of the
// first operation's symbols. After a traceback warning only the operations
// found before it are listed: for the left piece (traced from the MA's start)
// a prefix of the piece, for the others (traced from the piece's end) a
// suffix, with start1/start2 where that suffix begins.
struct PieceTrace {
  const std::uint8_t* ops = nullptr;  // valid until the next trace_piece
  int count = 0;
  int start1 = 0;
  int start2 = 0;
  int warning = 0;  // 0, or the number of the warning that stopped the traceback
};

// Fills the band tables of the piece and traces it back. `routine` names the
// piece routine in the warnings ("<routine> 1" in state H, "<routine> 2" in
// state G, each written at most once); `list_function` is the function named
// when the operation list cannot be allocated (variable "bk"). The tables and
// the list live in one workspace that grows and never shrinks. Warnings go
// to `log`.
PieceTrace trace_piece(const Parameters& gp, PieceKind kind, const std::uint8_t* s1, int p1, int l1,
                       const std::uint8_t* s2, int p2, int l2, const char* routine,
                       const char* list_function, std::FILE* log);

// Writes "<routine> <number>" as a warning on `log`.
void piece_warning(std::FILE* log, const char* routine, int number);

// Calls v.aligned(u, w), v.gap1(u, opening) or v.gap2(w, opening) for each
// operation of the trace in alignment order, with u and w the sequence-1 and
// sequence-2 offsets of the column's symbols. An operation code outside 1..6
// writes warning 3 of `routine` on `log` and stops the walk.
template <class Visitor>
void walk_piece(const PieceTrace& trace, const char* routine, Visitor& v, std::FILE* log) {
  int u = trace.start1;
  int w = trace.start2;
  for (int k = 0; k < trace.count; ++k) {
    switch (trace.ops[k]) {
      case kOpAlignedFromH:
      case kOpAlignedFromG:
        v.aligned(u++, w++);
        break;
      case kOpGap1Open:
      case kOpGap1Extend:
        v.gap1(u++, trace.ops[k] == kOpGap1Open);
        break;
      case kOpGap2Open:
      case kOpGap2Extend:
        v.gap2(w++, trace.ops[k] == kOpGap2Open);
        break;
      default:
        piece_warning(log, routine, 3);
        return;
    }
  }
}

// Walks the parts of an MA in alignment order:
//   v.left(p1, l1, p2, l2)     left piece, offsets are its ends (first tuple's start);
//                              only when both lengths are above 0
//   v.stretch(u, w, length)    each tuple's ungapped stretch
//   v.between(p1, l1, p2, l2)  the piece between two tuples, offsets its starts,
//                              even with lengths of 0
//   v.right(p1, l1, p2, l2)    right piece, offsets its starts; only when both
//                              lengths are above 0
// A piece between tuples that overlap (a negative length) is skipped: there is
// nothing between them to align.
template <class Visitor>
void walk_MA(const MA& ma, Visitor& v) {
  const tuple* t = ma.tuples;
  if (t == nullptr) return;
  {
    const int start1 = t->end - t->size - t->diag;
    const int start2 = t->end - t->size;
    const int len1 = start1 - ma.left1;
    const int len2 = start2 - ma.left2;
    if (len1 > 0 && len2 > 0) v.left(start1, len1, start2, len2);
  }
  for (;;) {
    v.stretch(t->end - t->size - t->diag, t->end - t->size, t->size);
    const tuple* n = t->next;
    if (n == nullptr) break;
    const int end1 = t->end - t->diag;
    const int end2 = t->end;
    const int len1 = n->end - n->size - n->diag - end1;
    const int len2 = n->end - n->size - end2;
    if (len1 >= 0 && len2 >= 0) v.between(end1, len1, end2, len2);
    t = n;
  }
  const int end1 = t->end - t->diag;
  const int end2 = t->end;
  const int len1 = ma.right1 - end1;
  const int len2 = ma.right2 - end2;
  if (len1 > 0 && len2 > 0) v.right(end1, len1, end2, len2);
}

// Folds a code for comparisons: lowercase to uppercase, U to T.
inline int fold_code(std::uint8_t code) {
  const int c = code & 15;
  return c == 7 ? 3 : c;
}

}  // namespace zelk
