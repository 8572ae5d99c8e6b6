/*
 * Builds an MA's alignment as a list of runs and counts its columns. walk_MA passes the pieces to
 * PathWalk, which traces them or takes them as aligned stretches and feeds a single PathBuilder.
 * The builder's position (u, w) carries over from piece to piece and decides what is filled in or
 * dropped. alignment_path then trims the end to the MA's region and fills what is missing there;
 * count_path reads the finished runs.
 */
#include "align/alignment_path.hpp"

#include <algorithm>

#include "align/traced_alignment.hpp"
#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

constexpr char kLeftName[] = "path_left_alignment_SG_Border()";
constexpr char kBetweenName[] = "path_alignment_SG_Border()";
constexpr char kRightName[] = "path_right_alignment_SG_Border()";

constexpr std::uint8_t kCodeN = 6;

// Appends columns while keeping (u, w), the offsets of the next letters.
struct PathBuilder {
  AlignmentPath& path;
  long u;
  long w;

  void push(ColumnKind kind, long length) {
    if (length <= 0) return;
    // Merging with the last run keeps neighbouring runs of different kinds, also where two pieces
    // meet.
    if (!path.runs.empty() && path.runs.back().kind == kind) {
      path.runs.back().length += length;
    } else {
      path.runs.push_back({kind, length});
    }
    if (kind != ColumnKind::kSecondOnly) u += length;
    if (kind != ColumnKind::kFirstOnly) w += length;
  }

  // Letters skipped before (u1, w1) become gap columns.
  void reach(long u1, long w1) {
    push(ColumnKind::kFirstOnly, u1 - u);
    push(ColumnKind::kSecondOnly, w1 - w);
  }

  // `length` aligned columns from (u1, w1); those before (u, w) are dropped.
  void aligned_from(long u1, long w1, long length) {
    // From (u, w) = (105, 203), a stretch of 20 at (100, 200) gives behind = max(5, 3) = 5. It
    // then starts at (105, 205) with 15 columns, and reach adds two kSecondOnly columns for
    // letters 203 and 204. Moving both offsets by the same amount keeps the stretch on its
    // diagonal.
    const long behind = std::max(u - u1, w - w1);
    if (behind > 0) {
      u1 += behind;
      w1 += behind;
      length -= behind;
    }
    if (length <= 0) return;
    reach(u1, w1);
    push(ColumnKind::kAligned, length);
  }

  void aligned(int u1, int w1) { aligned_from(u1, w1, 1); }
  void gap1(int u1, bool /*opening*/) {
    if (u1 < u) return;
    reach(u1, w);
    push(ColumnKind::kFirstOnly, 1);
  }
  void gap2(int w1, bool /*opening*/) {
    if (w1 < w) return;
    reach(u, w1);
    push(ColumnKind::kSecondOnly, 1);
  }
};

struct PathWalk {
  const Parameters& gp;
  const std::uint8_t* first;
  const std::uint8_t* second;
  PathBuilder& b;
  std::FILE* log;

  void piece(PieceKind kind, const char* name, int p1, int l1, int p2, int l2) {
    const PieceTrace trace = trace_piece(gp, kind, first, p1, l1, second, p2, l2, name, name, log);
    walk_piece(trace, name, b, log);
  }
  void left(int p1, int l1, int p2, int l2) { piece(PieceKind::kLeft, kLeftName, p1, l1, p2, l2); }
  void stretch(int u, int w, int length) { b.aligned_from(u, w, length); }
  void between(int p1, int l1, int p2, int l2) {
    piece(PieceKind::kBetween, kBetweenName, p1, l1, p2, l2);
  }
  void right(int p1, int l1, int p2, int l2) {
    piece(PieceKind::kRight, kRightName, p1, l1, p2, l2);
  }
};

}  // namespace

AlignmentPath alignment_path(const Parameters& gp, const std::uint8_t* first,
                             const std::uint8_t* second, const MA& ma, std::FILE* log) {
  AlignmentPath path;
  path.start1 = ma.left1;
  path.start2 = ma.left2;
  PathBuilder builder{path, ma.left1, ma.left2};
  PathWalk walk{gp, first, second, builder, log};
  walk_MA(ma, walk);
  // Columns traced past the region's end cannot be shown within it: drop
  // them from the end (a run that uses only a side within the region goes
  // whole, to come back as the gap filling that side).
  while (builder.u > ma.right1 || builder.w > ma.right2) {
    ColumnRun& last = path.runs.back();
    const bool uses1 = last.kind != ColumnKind::kSecondOnly;
    const bool uses2 = last.kind != ColumnKind::kFirstOnly;
    // Say both ends are 100, the builder is at (102, 100) and the runs end in 50 aligned and 3
    // kSecondOnly columns. In the first pass over is 0 and all 3 go, giving (102, 97); the second
    // cuts 2 aligned columns, giving (100, 95). The final reach then adds 5 kSecondOnly columns.
    const long over =
        std::max(uses1 ? builder.u - ma.right1 : 0, uses2 ? builder.w - ma.right2 : 0);
    const long cut = over > 0 ? std::min(last.length, over) : last.length;
    last.length -= cut;
    if (uses1) builder.u -= cut;
    if (uses2) builder.w -= cut;
    // An emptied run has to go: cutting it again would remove nothing and the loop would not end.
    if (last.length == 0) path.runs.pop_back();
  }
  builder.reach(ma.right1, ma.right2);
  return path;
}

PairClass classify_pair(std::uint8_t code1, std::uint8_t code2) {
  // N is tested first, so N against N counts as kN and not as a match.
  if ((code1 & 15) == kCodeN || (code2 & 15) == kCodeN) return PairClass::kN;
  return fold_code(code1) == fold_code(code2) ? PairClass::kMatch : PairClass::kMismatch;
}

PathCounts count_path(const AlignmentPath& path, const std::uint8_t* first,
                      const std::uint8_t* second) {
  PathCounts c;
  // Starting from kAligned makes a gap in the very first column count as an opening. A kFirstOnly
  // run directly followed by a kSecondOnly run counts as two.
  ColumnKind previous = ColumnKind::kAligned;
  for_each_column(path, [&](ColumnKind kind, long u, long w) {
    ++c.columns;
    if (kind == ColumnKind::kAligned) {
      switch (classify_pair(first[u], second[w])) {
        case PairClass::kMatch:
          ++c.matches;
          if (((first[u] | second[w]) & kLowercaseBit) != 0) ++c.lowercase_matches;
          break;
        case PairClass::kMismatch:
          ++c.mismatches;
          break;
        case PairClass::kN:
          ++c.n_columns;
          break;
      }
    } else {
      ++(kind == ColumnKind::kFirstOnly ? c.first_gap_bases : c.second_gap_bases);
      if (kind != previous) ++c.gap_openings;
    }
    previous = kind;
  });
  return c;
}

}  // namespace zelk
