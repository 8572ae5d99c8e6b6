// The gap lanes' kernel, compiled once for each instruction set that sweeps
// gap lanes: xdrop_lanes.cpp includes it in one namespace per set, with
// ZELK_LANES_TARGET naming the set's target attribute, and instantiates it
// only with that set's cells (AVX2: WideCells, NarrowCells; AVX-512:
// Narrow512Cells). A cell type L gives its vector V and mask Mask types and
// the operations on them; see xdrop_lanes.cpp for the cells and the sweep's
// invariants. No include guard: included once per set.

// v, with minus infinity in the lanes where diagonal d lies outside the live
// range [lo, lo + w]: u = d - lo and span = w, both shifted by the cells'
// sign bit, so that one signed comparison tests 0 <= d - lo <= w.
template <class L, class V = typename L::V>
ZELK_LANES_TARGET inline V keep_live(V v, V u, V span, V minf) {
  return L::blend(L::gt(u, span), v, minf);
}
// keep_live(max(a, b), ...): with mask registers, one masked maximum (the G
// loops' carried term has one step less to wait for).
template <class L, class V = typename L::V>
ZELK_LANES_TARGET inline V keep_live_max(V a, V b, V u, V span, V minf) {
  if constexpr (L::kMaskRegisters) {
    return L::max_where(L::not_gt(u, span), minf, a, b);
  } else {
    return keep_live<L>(L::max(a, b), u, span, minf);
  }
}

// The lanes' live ranges [lo, hi] at a step (lo > hi where empty), from
// their bands and the letters left on each side, the union of the ranges
// that are not empty, and the lanes whose range is. base, span: the ranges
// as keep_live tests them (u = d - base); an empty range has a base beyond
// every diagonal of a band.
template <class L>
struct LiveRanges {
  typename L::V lo, hi;
  typename L::V base, span;
  int ulo, uhi;
  unsigned empty;
};
template <class L>
ZELK_LANES_TARGET inline LiveRanges<L> lane_live_ranges(const typename L::Cell* bottom,
                                             const typename L::Cell* top,
                                             const typename L::Cell* left1,
                                             const typename L::Cell* left2) {
  // Beyond the end of s1 from diagonal left1 + 1 up, of s2 from -left2 - 1 down.
  LiveRanges<L> r;
  r.lo = L::max(L::load(bottom), L::wrap_sub(L::zero(), L::load(left2)));
  r.hi = L::min(L::load(top), L::load(left1));
  const auto empty = L::gt(r.lo, r.hi);
  const auto sign = L::set1(L::kSign);
  const auto lo = L::blend(empty, r.lo, L::set1(L::kEmptyLo));
  r.base = L::xor_(lo, sign);
  r.span = L::xor_(L::zero_where(empty, L::wrap_sub(r.hi, r.lo)), sign);
  r.ulo = L::least(lo);
  r.uhi = L::greatest(L::blend(empty, r.hi, L::set1(L::kEmptyHi)));
  r.empty = L::lane_bits(empty);
  return r;
}

// The lanes' H at their edge diagonals, of this step (hc) and of the last
// (hp), taken by the H pass as it computes the rows where the cells have
// kEdgesFromRows (mask registers: a comparison and four masked moves a row
// cost less than the gathers), gathered after the pass otherwise. u_top,
// u_bottom are the edges as the pass's u counts them (d - base), so that one
// comparison a row finds the lanes whose edge is d. An edge that the pass
// does not reach lies beyond an end, where the edge test does not read it.
template <class L>
struct EdgeCells {
  typename L::V u_top, u_bottom;
  typename L::V top_hc, top_hp, bottom_hc, bottom_hp;
};

// The lanes of `wide` whose edge diagonal, unless beyond an end, has H below
// -X (vx) at this step (hc) and the last (hp).
template <class L, class V = typename L::V, class Mask = typename L::Mask>
ZELK_LANES_TARGET inline Mask edge_dies(V hc, V hp, Mask beyond, Mask wide, V vx) {
  const Mask below = L::mask_and(L::gt(vx, hc), L::gt(vx, hp));
  return L::mask_andnot(beyond, L::mask_and(wide, below));
}

// Lane l's letters c[1, n], coded as ring_letter codes them, at ring
// positions T + 1 .. T + n: a vector of letters at a time, converted at once
// and stored one by one (a lane's letters are a column of the ring).
template <class L, bool kNibble, bool kFirst>
ZELK_LANES_TARGET void put_letters(typename L::Cell* ring, int l, int T, const std::uint8_t* c, int n) {
  using Cell = typename L::Cell;
  constexpr int kN = L::kLanes;
  constexpr int kShift = kNibble ? (kFirst ? L::kCodeShift + 2 : L::kCodeShift) : (kFirst ? 5 : 0);
  const auto mask = L::set1(kNibble ? 3 : 31);
  const auto low = L::set1(kNibble && kFirst ? L::kCodeLow : 0);
  int r = (T + 1) & (kLaneRing - 1);
  for (int j = 1; j <= n; r = 0) {
    const int end = j + std::min(n - j + 1, kLaneRing - r);  // the run up to the ring's end
    Cell* p = ring + r * kN + l;
    for (; j + kN <= end; j += kN, p += kN * kN) {
      L::store_column(
          p, L::or_(L::template shl<kShift>(L::and_(L::widen(c + j), mask)), low));
    }
    for (; j < end; ++j, p += kN) *p = ring_letter<L, kNibble>(kFirst, c[j]);
  }
}

template <class L, bool kNibble, class V = typename L::V>
ZELK_LANES_TARGET inline V pair_scores(const int* M, V table, V idx) {
  if constexpr (kNibble) {
    return L::top_byte(L::shuffle(table, idx));
  } else {
    (void)table;
    return L::gather(M, idx);
  }
}

// H over diagonals [from, to] of one step: the matrix score of each lane's
// letters plus max(H, G) of its step t - 1, minus infinity outside the live
// ranges. fixed: the letters common to the run; the others are in ring row
// `row` at diagonal `from` and kDir rows further at each next diagonal (the
// run does not wrap around the ring).
template <class L, bool kNibble, int kDir, class V = typename L::V>
ZELK_LANES_TARGET inline void h_run(const int* M, V table, V fixed,
                            const typename L::Cell* ring, int row, int from, int to,
                            const LiveRanges<L>& live, const typename L::Cell* hp,
                            const typename L::Cell* gq, typename L::Cell* hc, V minf,
                            EdgeCells<L>& edges) {
  if (from > to) return;
  constexpr int kN = L::kLanes;
  const typename L::Cell* letters = ring + row * kN;  // at diagonal from
  const V one = L::set1(1);
  V u = L::wrap_sub(L::set1(from), live.base);
#pragma GCC unroll 2
  for (int d = from; d <= to; ++d, u = L::wrap_add(u, one)) {
    const int k = d * kN;
    const V idx = L::wrap_add(L::load(letters + kDir * (d - from) * kN), fixed);
    const V h_last = L::load(hp + k);
    const V h = keep_live<L>(
        L::add(pair_scores<L, kNibble>(M, table, idx), L::max(h_last, L::load(gq + k))), u,
        live.span, minf);
    L::store(hc + k, h);
    if constexpr (L::kEdgesFromRows) {
      const auto at_top = L::eq(edges.u_top, u), at_bottom = L::eq(edges.u_bottom, u);
      edges.top_hc = L::blend(at_top, edges.top_hc, h);
      edges.top_hp = L::blend(at_top, edges.top_hp, h_last);
      edges.bottom_hc = L::blend(at_bottom, edges.bottom_hc, h);
      edges.bottom_hp = L::blend(at_bottom, edges.bottom_hp, h_last);
    }
  }
}

// Sweeps the gaps of queue[0, n) in the lanes: a lane that ends takes the
// next gap of the queue at the next step, so that the lanes stay busy
// whatever the lengths. Lane l's gap, started after global step T0, is at its
// own step t = T - T0 at global step T; its letters sit in ring positions
// T0 + 1 on, so that position T + d holds its letter t + d for every lane at
// once. Ring positions past a gap's end hold earlier letters or whatever the
// workspace held, read only for dead cells. ulo, uhi: the union of the
// queue's bands.
template <class L, bool kNibble>
ZELK_LANES_TARGET void sweep_stream(const Parameters& gp, const std::uint8_t* s1, const std::uint8_t* s2,
                            std::span<const TupleGap> gaps, const Lane* queue, int n,
                            std::span<int> scores, int ulo, int uhi, int* work) {
  using Cell = typename L::Cell;
  using V = typename L::V;
  using Mask = typename L::Mask;
  constexpr int kN = L::kLanes;
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const int* const M = &gp.gp_substitution_matrix[0][0];
  constexpr Cell kDead = L::kDead;
  constexpr int kRing = kLaneRing;
  constexpr int kMask = kRing - 1;

  const int width = uhi - ulo + 3;  // diagonals with the two pads
  const int row = width * kN;
  Cell* const cells = reinterpret_cast<Cell*>(work);
  Cell* hp = cells + 0 * row + (1 - ulo) * kN;
  Cell* gq = cells + 1 * row + (1 - ulo) * kN;
  Cell* hc = cells + 2 * row + (1 - ulo) * kN;
  Cell* gc = cells + 3 * row + (1 - ulo) * kN;
  Cell* const A = cells + 4 * row;  // A[(position & kMask) * kN + lane]
  Cell* const B = A + kRing * kN;
  // Ring rows that no lane of this call has written are read only for dead
  // cells, whose scores are masked. The byte shuffle takes any value, so the
  // nibble rings need no clearing (a call of a few gaps would otherwise clear
  // 32 KB for a few hundred cells); the gather reads the matrix at the value,
  // which must stay a letter code.
  if constexpr (!kNibble) std::fill(A, B + kRing * kN, Cell{0});

  // Per lane, in vectors' order: its band [bottom, top] (narrowed by the
  // X-drop), and the letters left1, left2 of each side after this step, so
  // that its live range is [max(bottom, -left2), min(top, left1)]. An idle
  // lane has an empty band, inside the rows (its edges are read with the
  // others' and then ignored), whose live range stays empty at every step.
  const Cell idle_top = static_cast<Cell>(ulo - 1), idle_bottom = static_cast<Cell>(uhi + 1);
  alignas(64) std::array<Cell, kN> top, bottom, left1{}, left2{}, neg_x{};
  std::array<int, kN> gap{}, diagonal{}, end{};
  top.fill(idle_top);
  bottom.fill(idle_bottom);
  unsigned active = 0;
  unsigned ended = 0;  // lanes that ended during the step, to take a new gap after it
  int next = 0;        // next gap of the queue
  int next_end = std::numeric_limits<int>::max();

  // Diagonal d of lane l is minus infinity in the four rows.
  auto kill = [&](int d, int l) {
    const int k = d * kN + l;
    hc[k] = gc[k] = hp[k] = gq[k] = kDead;
  };
  // The rows before the first step on the queue's bands, which every lane
  // that starts copies into its column: start_h[d], start_g[d].
  alignas(64) std::array<Cell, 2 * kMaxLaneBand + 3> start_rows_h, start_rows_g;
  Cell* const start_h = start_rows_h.data() + 1 - ulo;
  Cell* const start_g = start_rows_g.data() + 1 - ulo;
  for (int d = ulo; d <= uhi; ++d) {
    start_h[d] = to_cell<L>(xdrop_band::start_h(d));
    start_g[d] = to_cell<L>(xdrop_band::start_g(d, open, ext));
  }

  // Lane l takes queue[next] after global step T.
  auto start = [&](int l, int T) {
    const Lane& ln = queue[next++];
    const TupleGap& g = gaps[ln.k];
    const std::uint8_t* a = s1 + g.p1 - 1;
    const std::uint8_t* b = s2 + g.p2 - 1;
    put_letters<L, kNibble, true>(A, l, T, a, ln.l1);
    put_letters<L, kNibble, false>(B, l, T, b, ln.l2);
    // The lane's live cells read its band and the two pads around it only.
    for (int d = ln.dlo; d <= ln.dhi; ++d) {
      const int k = d * kN + l;
      hc[k] = gc[k] = kDead;
      hp[k] = start_h[d];
      gq[k] = start_g[d];
    }
    kill(ln.dlo - 1, l);
    kill(ln.dhi + 1, l);
    gap[l] = ln.k;
    left1[l] = static_cast<Cell>(ln.l1);
    left2[l] = static_cast<Cell>(ln.l2);
    diagonal[l] = ln.l1 - ln.l2;
    top[l] = static_cast<Cell>(ln.dhi);
    bottom[l] = static_cast<Cell>(ln.dlo);
    neg_x[l] = static_cast<Cell>(-g.X);
    end[l] = T + std::min(ln.l1, ln.l2);
    next_end = std::min(next_end, end[l]);
    active |= 1u << l;
  };
  auto finish = [&](int l, int score) {
    scores[gap[l]] = score;
    active &= ~(1u << l);
    ended |= 1u << l;
    top[l] = idle_top;
    bottom[l] = idle_bottom;
  };
  const V table = kNibble ? L::byte_table(M) : L::zero();
  const V minf = L::set1(kDead);
  const V vext = L::set1(ext);
  const V vopen = L::set1(open);
  const V one = L::set1(1);

  for (int l = 0; l < kN && next < n; ++l) start(l, 0);
  for (int T = 1; active != 0; ++T) {
    // A lane whose live diagonals all lie beyond an end has ended.
    L::store(left1.data(), L::count_down(L::load(left1.data())));
    L::store(left2.data(), L::count_down(L::load(left2.data())));
    LiveRanges<L> live = lane_live_ranges<L>(bottom.data(), top.data(), left1.data(), left2.data());
    for (unsigned m = live.empty & active; m != 0; m &= m - 1) {
      finish(__builtin_ctz(m), kMinusInfinity);
    }

    if (active != 0) {
      // H, in runs that do not wrap around the rings. Position T is ring row
      // r; A's position T + d (d >= 0) is row r + d and B's position T - d
      // (d < 0) row r - d, less kRing where that passes the ring's end.
      const int r = T & kMask;
      const V vtop = L::load(top.data());
      const V vbot = L::load(bottom.data());
      EdgeCells<L> edges{L::wrap_sub(vtop, live.base), L::wrap_sub(vbot, live.base),
                         minf, minf, minf, minf};
      if (live.uhi >= 0) {
        const V b_T = L::load(B + r * kN);
        const int from = std::max(live.ulo, 0), split = kRing - r, wrapped = std::max(from, split);
        h_run<L, kNibble, 1>(M, table, b_T, A, r + from, from, std::min(live.uhi, split - 1), live,
                             hp, gq, hc, minf, edges);
        h_run<L, kNibble, 1>(M, table, b_T, A, r + wrapped - kRing, wrapped, live.uhi, live, hp,
                             gq, hc, minf, edges);
      }
      if (live.ulo < 0) {
        const V a_T = L::load(A + r * kN);
        const int to = std::min(live.uhi, -1), split = r - kRing,
                  unwrapped = std::max(live.ulo, split + 1);
        h_run<L, kNibble, -1>(M, table, a_T, B, r - live.ulo - kRing, live.ulo,
                              std::min(to, split), live, hp, gq, hc, minf, edges);
        h_run<L, kNibble, -1>(M, table, a_T, B, r - unwrapped, unwrapped, to, live, hp, gq, hc,
                              minf, edges);
      }

      // The X-drop edge test, as in the one-gap sweep: the edge diagonals of
      // a lane die while both their H of this step and of the last one are
      // below -X. The lanes' edge cells are tested at once; the few lanes
      // whose top or bottom dies shrink their band one by one. An edge in
      // the live range is never beyond an end (top > hi or bottom < lo is).
      const V vx = L::load(neg_x.data());
      if constexpr (!L::kEdgesFromRows) {
        edges.top_hc = L::edge_cells(hc, vtop);
        edges.top_hp = L::edge_cells(hp, vtop);
        edges.bottom_hc = L::edge_cells(hc, vbot);
        edges.bottom_hp = L::edge_cells(hp, vbot);
      }
      const Mask act = L::lane_mask(active);
      const Mask wide = L::mask_and(act, L::gt(vtop, vbot));
      const unsigned killed = L::lane_bits(
          L::mask_or(edge_dies<L>(edges.top_hc, edges.top_hp, L::gt(vtop, live.hi), wide, vx),
                     edge_dies<L>(edges.bottom_hc, edges.bottom_hp, L::gt(live.lo, vbot), wide, vx)));
      for (unsigned m = killed; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        Cell& tp = top[l];
        Cell& bt = bottom[l];
        const int x = neg_x[l];
        auto dies = [&](int d) {
          const bool beyond = d >= 0 ? d > left1[l] : -d > left2[l];
          return !beyond && hc[d * kN + l] < x && hp[d * kN + l] < x;
        };
        while (tp > bt && dies(tp)) kill(tp--, l);
        while (bt < tp && dies(bt)) kill(bt++, l);
      }
      // A lane down to one diagonal ends with -X.
      const unsigned narrow =
          L::lane_bits(L::mask_and(act, L::eq(L::load(top.data()), L::load(bottom.data()))));
      for (unsigned m = narrow; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        finish(l, neg_x[l]);
      }
      if ((killed | narrow) != 0) {
        live = lane_live_ranges<L>(bottom.data(), top.data(), left1.data(), left2.data());
      }

      // G: diagonal 0, then upwards and downwards with the carried term.
      const V g0 = keep_live<L>(
          L::max(L::add(L::max(L::load(gq + kN), L::load(gq - kN)), vext),
                 L::add(L::max(L::load(hp - kN), L::load(hp + kN)), vopen)),
          L::wrap_sub(L::zero(), live.base), live.span, minf);
      L::store(gc, g0);
      V g = g0;
      V u = L::wrap_sub(one, live.base);
#pragma GCC unroll 2
      for (int d = 1; d <= live.uhi; ++d, u = L::wrap_add(u, one)) {
        const int k = d * kN;
        g = keep_live_max<L>(L::add(L::max(L::load(gq + k + kN), g), vext),
                             L::add(L::max(L::load(hc + k - kN), L::load(hp + k + kN)), vopen), u,
                             live.span, minf);
        L::store(gc + k, g);
      }
      g = g0;
      const V minus_one = L::set1(-1);
      u = L::wrap_sub(minus_one, live.base);
#pragma GCC unroll 2
      for (int d = -1; d >= live.ulo; --d, u = L::wrap_add(u, minus_one)) {
        const int k = d * kN;
        g = keep_live_max<L>(L::add(L::max(L::load(gq + k - kN), g), vext),
                             L::add(L::max(L::load(hp + k - kN), L::load(hc + k + kN)), vopen), u,
                             live.span, minf);
        L::store(gc + k, g);
      }
    }
    std::swap(hp, hc);
    std::swap(gq, gc);

    // Lanes at their last step: max(H, G) of the end diagonal.
    if (T == next_end) {
      next_end = std::numeric_limits<int>::max();
      for (unsigned m = active; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        if (end[l] != T) {
          next_end = std::min(next_end, end[l]);
          continue;
        }
        const int D = diagonal[l];
        finish(l, D >= bottom[l] && D <= top[l]
                      ? from_cell<L>(std::max(hp[D * kN + l], gq[D * kN + l]))
                      : kMinusInfinity);
      }
    }
    // Lanes that ended take the next gaps.
    for (; ended != 0 && next < n; ended &= ended - 1) start(__builtin_ctz(ended), T);
    ended = 0;
  }
}
