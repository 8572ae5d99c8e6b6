/*
 * Turns one MA into its list of gapless blocks and prints one property of them, picked by
 * selector. walk_MA drives a PslMAWalk, whose stretches go straight to the shared PslWalk, while
 * side and between pieces are first traced and then replayed column by column through PslColumns.
 * Since a single PslWalk lives through the whole MA, a block may run across piece borders; a gap
 * column ends it, or the final step of psl_blocks_MA.
 */
#include "align/psl_blocks.hpp"

#include "align/traced_alignment.hpp"

namespace zelk {
namespace {

constexpr char kLeftName[] = "left_alignment_SG_PSL_Border()";
constexpr char kBetweenName[] = "alignment_SG_PSL_Border_noflush()";
constexpr char kRightName[] = "right_alignment_SG_PSL_Border()";
// The operation-list messages name the routines differently from the warnings.
constexpr char kBetweenListName[] = "alignment_SG_PSL_Border()";
constexpr char kRightListName[] = "right_alignment_SG_PSL_Border_noflush()";

// Both gap kinds and the opening flag collapse into one event, because a block ends the same way
// whichever sequence has the gap.
struct PslColumns {
  PslWalk& walk;
  void aligned(int u, int w) { walk.aligned(u, w); }
  void gap1(int /*u*/, bool /*opening*/) { walk.gap(); }
  void gap2(int /*w*/, bool /*opening*/) { walk.gap(); }
};

// Nothing is closed when the piece ends: the run still open in walk carries on into whatever
// follows.
void psl_piece(const Parameters& gp, PieceKind kind, const char* name, const char* list_name,
               const std::uint8_t* first, int p1, int l1, const std::uint8_t* second, int p2,
               int l2, PslWalk& walk) {
  const PieceTrace trace =
      trace_piece(gp, kind, first, p1, l1, second, p2, l2, name, list_name, walk.log);
  PslColumns columns{walk};
  walk_piece(trace, name, columns, walk.log);
}

struct PslMAWalk {
  const Parameters& gp;
  const std::uint8_t* first;
  const std::uint8_t* second;
  PslWalk& walk;

  void left(int p1, int l1, int p2, int l2) {
    left_alignment_SG_PSL_Border(gp, first, p1, l1, second, p2, l2, walk);
  }
  void stretch(int u, int w, int length) { walk.aligned(u, w, length); }
  void between(int p1, int l1, int p2, int l2) {
    alignment_SG_PSL_Border_noflush(gp, first, p1, l1, second, p2, l2, walk);
  }
  void right(int p1, int l1, int p2, int l2) {
    right_alignment_SG_PSL_Border(gp, first, p1, l1, second, p2, l2, walk);
  }
};

}  // namespace

// Starts are taken only while size is 0, so later calls just lengthen the block. With offset 100,
// aligned(10, 4, 3) then aligned(13, 7) leaves start1 110, start2 4, size 4. A negative length
// must not get through, as it would shrink the run.
void PslWalk::aligned(int u, int w, int length) {
  if (length <= 0) return;
  if (size == 0) {
    start1 = static_cast<long>(u) + offset;
    start2 = w;
  }
  size += length;
}

void PslWalk::gap() {
  if (size == 0) return;  // a gap after a gap only moves on
  switch (selector) {
    case 1:
      std::fprintf(out, "%ld,", start1);
      break;
    case 2:
      std::fprintf(out, "%ld,", start2);
      break;
    case 3:
      std::fprintf(out, "%ld,", size);
      break;
    default:
      break;
  }
  // Counted for every selector; selector 4 prints nothing here and relies on this count at the
  // end.
  ++finished;
  size = 0;
}

void left_alignment_SG_PSL_Border(const Parameters& gp, const std::uint8_t* first, int p1, int l1,
                                  const std::uint8_t* second, int p2, int l2, PslWalk& walk) {
  psl_piece(gp, PieceKind::kLeft, kLeftName, kLeftName, first, p1, l1, second, p2, l2, walk);
}

void alignment_SG_PSL_Border_noflush(const Parameters& gp, const std::uint8_t* first, int p1,
                                     int l1, const std::uint8_t* second, int p2, int l2,
                                     PslWalk& walk) {
  psl_piece(gp, PieceKind::kBetween, kBetweenName, kBetweenListName, first, p1, l1, second, p2, l2,
            walk);
}

void right_alignment_SG_PSL_Border(const Parameters& gp, const std::uint8_t* first, int p1, int l1,
                                   const std::uint8_t* second, int p2, int l2, PslWalk& walk) {
  psl_piece(gp, PieceKind::kRight, kRightName, kRightListName, first, p1, l1, second, p2, l2, walk);
}

void psl_blocks_MA(const Parameters& gp, std::FILE* out, std::FILE* log, const std::uint8_t* first,
                   const std::uint8_t* second, int offset, const MA& ma, int selector) {
  PslWalk walk;
  walk.out = out;
  walk.log = log;
  walk.selector = selector;
  walk.offset = offset;
  walk.start1 = static_cast<long>(ma.left1) + offset;
  walk.start2 = ma.left2;
  PslMAWalk parts{gp, first, second, walk};
  walk_MA(ma, parts);
  // The last block, unless the alignment ended on a gap (then it is written).
  if (selector == 4) {
    // A run still open counts as one more: 3 aligned columns, a gap, then 5 aligned give finished
    // 1 and size 5, so 2 is printed.
    std::fprintf(out, "%ld", walk.finished + (walk.size > 0 ? 1 : 0));
  } else if (walk.size > 0) {
    // No gap column came to end the last run, so this call writes it; for the same example
    // selector 3 yields "3,5,".
    walk.gap();
  }
}

}  // namespace zelk
