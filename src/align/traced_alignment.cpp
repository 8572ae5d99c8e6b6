#include "align/traced_alignment.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "align/xdrop.hpp"

namespace zelk {
namespace {

// A traced cell below this value was never reached by a real path: its
// traceback has no predecessor, whatever the arithmetic on minus infinity
// might happen to match.
constexpr int kUnreached = kMinusInfinity / 2;

// The band tables and the operation list of the piece being traced. One per
// thread for the whole run: pieces are traced one at a time and every
// consumer reads the trace before asking for the next one.
struct TraceWorkspace {
  std::vector<int> h;
  std::vector<int> g;
  std::vector<std::uint8_t> ops;
};

TraceWorkspace& workspace() {
  static thread_local TraceWorkspace w;
  return w;
}

}  // namespace

void piece_warning(std::FILE* log, const char* routine, int number) {
  const std::string text = std::string(routine) + " " + std::to_string(number);
  print_warning(log, text.c_str());
}

PieceTrace trace_piece(const Parameters& gp, PieceKind kind, const std::uint8_t* s1, int p1, int l1,
                       const std::uint8_t* s2, int p2, int l2, const char* routine,
                       const char* list_function, std::FILE* log) {
  const int reach = gp.gp_delta + 1;
  int dlo = -reach;
  int dhi = reach;
  if (kind == PieceKind::kBetween) {
    dlo = std::min(0, l1 - l2) - reach;
    dhi = std::max(0, l1 - l2) + reach;
  }
  // Storage by step t = min(i, j) and diagonal d = j - i, one pad cell of
  // minus infinity on each side of a step: cell (i, j) is at
  // t * stride + (d - dlo + 1).
  const int width = dhi - dlo + 1;
  const int stride = width + 2;
  const int steps = std::min(l1, l2);
  const std::size_t cells = static_cast<std::size_t>(steps + 1) * static_cast<std::size_t>(stride);
  const std::size_t list_size = static_cast<std::size_t>(l1) + static_cast<std::size_t>(l2) + 1;

  TraceWorkspace& ws = workspace();
  if (ws.h.size() < cells) {
    allocate_or_fail("itable", "int_directtable()", [&] {
      ws.h.resize(cells);
      ws.g.resize(cells);
      return 0;
    });
  }
  if (ws.ops.size() < list_size) {
    allocate_or_fail("bk", list_function, [&] {
      ws.ops.resize(list_size);
      return 0;
    });
  }
  int* const H = ws.h.data();
  int* const G = ws.g.data();
  std::uint8_t* const ops = ws.ops.data();

  // The j-th symbol of sequence 1 is a1[dir * j], the i-th of sequence 2
  // a2[dir * i]: forwards from the starts, backwards from the ends on the left.
  const bool backwards = kind == PieceKind::kLeft;
  const int dir = backwards ? -1 : 1;
  const std::uint8_t* const a1 = backwards ? s1 + p1 : s1 + p1 - 1;
  const std::uint8_t* const a2 = backwards ? s2 + p2 : s2 + p2 - 1;
  const auto& matrix = gp.gp_substitution_matrix;
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const int c0 = 1 - dlo;  // column of diagonal 0

  // Step 0: the first row (d >= 0) and the first column (d < 0).
  std::fill(H, H + stride, kMinusInfinity);
  std::fill(G, G + stride, kMinusInfinity);
  for (int d = dlo; d <= dhi; ++d) {
    const int c = d - dlo + 1;
    if (d == 0) {
      H[c] = 0;
      G[c] = open - ext;
    } else if ((d > 0 && d <= l1) || (d < 0 && -d <= l2)) {
      G[c] = open + ((d > 0 ? d : -d) - 1) * ext;
    }
  }

  for (int t = 1; t <= steps; ++t) {
    int* const hr = H + static_cast<std::size_t>(t) * stride;
    int* const gr = G + static_cast<std::size_t>(t) * stride;
    const int* const hprev = hr - stride;
    const int* const gprev = gr - stride;
    hr[0] = gr[0] = hr[width + 1] = gr[width + 1] = kMinusInfinity;
    // H from the same diagonal at step t - 1, that is cell (i-1, j-1).
    for (int d = dlo; d <= dhi; ++d) {
      const int c = d - dlo + 1;
      const int i = d >= 0 ? t : t - d;
      const int j = d >= 0 ? t + d : t;
      if (i > l2 || j > l1) {
        hr[c] = gr[c] = kMinusInfinity;
        continue;
      }
      const std::uint8_t* x = a1 + dir * j;
      const std::uint8_t* y = a2 + dir * i;
      hr[c] = x == y ? kMinusInfinity : matrix[*x][*y] + std::max(hprev[c], gprev[c]);
    }
    // G: diagonal 0 from step t - 1; above it the left neighbour (d - 1) is
    // at step t, below it the upper neighbour (d + 1) is at step t.
    gr[c0] = std::max(std::max(gprev[c0 + 1] + ext, gprev[c0 - 1] + ext),
                      std::max(hprev[c0 - 1] + open, hprev[c0 + 1] + open));
    for (int d = 1; d <= dhi; ++d) {
      const int c = d - dlo + 1;
      if (t + d > l1) break;  // the rest of the step lies beyond sequence 1 (already -inf)
      gr[c] = std::max(std::max(gprev[c + 1] + ext, gr[c - 1] + ext),
                       std::max(hr[c - 1] + open, hprev[c + 1] + open));
    }
    for (int d = -1; d >= dlo; --d) {
      const int c = d - dlo + 1;
      if (t - d > l2) break;  // beyond sequence 2
      gr[c] = std::max(std::max(gr[c + 1] + ext, gprev[c - 1] + ext),
                       std::max(hprev[c - 1] + open, hr[c + 1] + open));
    }
  }

  auto at = [&](const int* table, int i, int j) -> int {
    const int d = j - i;
    if (d < dlo || d > dhi || i > l2 || j > l1) return kMinusInfinity;
    return table[static_cast<std::size_t>(std::min(i, j)) * stride + (d - dlo + 1)];
  };
  auto score = [&](int i, int j) -> int { return matrix[a1[dir * j]][a2[dir * i]]; };

  // Traceback from the end cell (l2, l1) towards (0, 0). Only a piece between
  // tuples may end in a gap (the next tuple follows it). The end cells of the
  // left and right pieces are the MA's start and end, which the extensions
  // found as aligned pairs: they start in state H. G can still exceed H there
  // when the gap extension costs more than the opening, since G(0, 0) =
  // open - extend then gives aligned paths a bonus that the extension never
  // had; starting in G would end the alignment with a gap column.
  int i = l2;
  int j = l1;
  bool in_g = kind == PieceKind::kBetween && at(G, i, j) > at(H, i, j);
  int n = 0;
  int warning = 0;
  while (i > 0 && j > 0) {
    if (!in_g) {
      const int h = at(H, i, j);
      const int s = score(i, j);
      if (h > kUnreached && at(H, i - 1, j - 1) + s == h) {
        ops[n++] = kOpAlignedFromH;
      } else if (h > kUnreached && at(G, i - 1, j - 1) + s == h) {
        ops[n++] = kOpAlignedFromG;
        in_g = true;
      } else {
        warning = 1;
        break;
      }
      --i;
      --j;
    } else {
      const int g = at(G, i, j);
      if (g <= kUnreached) {
        warning = 2;
      } else if (at(H, i - 1, j) + open == g) {
        ops[n++] = kOpGap2Open;
        in_g = false;
        --i;
      } else if (at(H, i, j - 1) + open == g) {
        ops[n++] = kOpGap1Open;
        in_g = false;
        --j;
      } else if (at(G, i - 1, j) + ext == g) {
        ops[n++] = kOpGap2Extend;
        --i;
      } else if (at(G, i, j - 1) + ext == g) {
        ops[n++] = kOpGap1Extend;
        --j;
      } else {
        warning = 2;
      }
      if (warning != 0) break;
    }
  }
  if (warning == 0) {
    // The rest of the first row or column is one gap run, opened at its
    // first column in recurrence order.
    if (j > 0) {
      for (int k = 1; k < j; ++k) ops[n++] = kOpGap1Extend;
      ops[n++] = kOpGap1Open;
      j = 0;
    } else if (i > 0) {
      for (int k = 1; k < i; ++k) ops[n++] = kOpGap2Extend;
      ops[n++] = kOpGap2Open;
      i = 0;
    }
  } else {
    piece_warning(log, routine, warning);
  }

  PieceTrace trace;
  trace.ops = ops;
  trace.count = n;
  trace.warning = warning;
  if (backwards) {
    // Traced from the MA's start: the operations already run in alignment order.
    trace.start1 = p1 - l1;
    trace.start2 = p2 - l2;
  } else {
    std::reverse(ops, ops + n);
    trace.start1 = p1 + j;
    trace.start2 = p2 + i;
  }
  return trace;
}

}  // namespace zelk
