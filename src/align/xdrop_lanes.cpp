// The score between two tuples for many gaps at once: eight independent
// gaps swept in step, one per lane of an AVX2 vector, chosen at run time.
// A band of 15-27 diagonals is too narrow to vectorise along one gap (see
// bench/README.md), but across gaps every cell has its own lane and G's
// carried term is a plain per-lane maximum.
//
// Each lane computes the cells that the one-gap sweep of xdrop.cpp computes,
// from the same terms in the same integers, and minus infinity in every
// other cell of the common band. The one-gap sweep reads no cell outside
// the live range of its step except the dead and pad cells, which are minus
// infinity in both forms, so every lane ends with the one-gap result.
// Rows hold a diagonal's eight lanes side by side: row[d * 8 + lane].
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "align/xdrop.hpp"
#include "align/xdrop_band.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELK_XDROP_LANES 1
#endif

namespace zelk {
namespace {

constexpr int kLanes = 8;
// Longer gaps, and groups whose common band would be wider, are swept alone.
constexpr int kMaxLaneLength = 384;
constexpr int kMaxLaneBand = 64;
// Gaps sorted and grouped at a time.
constexpr int kGroupWindow = 256;

struct Lane {
  int k;  // index of the gap
  int l1;
  int l2;
  int dlo;
  int dhi;
};

#ifdef ZELK_XDROP_LANES

// Ints of workspace for a group: four rows, the letters of both sides, and
// room to align the start to 32 bytes.
std::size_t lane_work_size(int ulo, int uhi, int max1, int max2, int max_steps) {
  const int row = (uhi - ulo + 3) * kLanes;
  const int alen = std::max(max1, max_steps + uhi) + 1;
  const int blen = std::max(max2, max_steps - ulo) + 1;
  return static_cast<std::size_t>(4 * row + (alen + blen) * kLanes + kLanes);
}

#define ZELK_AVX2 __attribute__((target("avx2")))

ZELK_AVX2 inline __m256i ld(const int* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
ZELK_AVX2 inline void st(int* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// v, with minus infinity in the lanes where d lies outside the live range [lo, hi].
ZELK_AVX2 inline __m256i keep_live(__m256i v, __m256i d, __m256i lo, __m256i hi, __m256i minf) {
  const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(lo, d), _mm256_cmpgt_epi32(d, hi));
  return _mm256_blendv_epi8(v, minf, out);
}

// The matrix scores of eight pairs of letters. kNibble: every letter is a
// base code 0-3 (A[] holds 4 a, B[] holds b) and the 4 x 4 scores fit a
// byte, looked up with one shuffle; otherwise A[] holds 32 a and the score
// is gathered from the whole matrix.
template <bool kNibble>
ZELK_AVX2 inline __m256i pair_scores(const int* M, __m256i table, __m256i idx) {
  if constexpr (kNibble) {
    const __m256i byte = _mm256_shuffle_epi8(table, idx);  // score in the low byte of each lane
    return _mm256_srai_epi32(_mm256_slli_epi32(byte, 24), 24);
  } else {
    (void)table;
    return _mm256_i32gather_epi32(M, idx, 4);
  }
}

template <bool kNibble>
ZELK_AVX2 void sweep_lanes(const Parameters& gp, std::span<const TupleGap> gaps, const Lane* lanes,
                           int n, std::span<int> scores, int ulo, int uhi, int max_steps,
                           const int* A, const int* B, int* rows) {
  const int open = gp.gp_gap_open;
  const int ext = gp.gp_gap_extend;
  const int* const M = &gp.gp_substitution_matrix[0][0];
  constexpr int kMinusInf = kMinusInfinity;

  const int row = (uhi - ulo + 3) * kLanes;
  int* hp = rows + 0 * row + (1 - ulo) * kLanes;
  int* gq = rows + 1 * row + (1 - ulo) * kLanes;
  int* hc = rows + 2 * row + (1 - ulo) * kLanes;
  int* gc = rows + 3 * row + (1 - ulo) * kLanes;
  std::fill(rows, rows + 4 * row, kMinusInf);

  constexpr int kEmptyLo = std::numeric_limits<int>::max() / 2;
  constexpr int kEmptyHi = std::numeric_limits<int>::min() / 2;
  alignas(32) std::array<int, kLanes> lo, hi, neg_x{}, l1{}, l2{}, top{}, bottom{};
  lo.fill(kEmptyLo);
  hi.fill(kEmptyHi);
  unsigned active = 0;
  int next_end = std::numeric_limits<int>::max();  // the first step at which a lane ends
  for (int l = 0; l < n; ++l) {
    const Lane& ln = lanes[l];
    for (int d = ln.dlo; d <= ln.dhi; ++d) {
      hp[d * kLanes + l] = d == 0 ? 0 : kMinusInf;
      gq[d * kLanes + l] = d == 0 ? kMinusInf : open + (d < 0 ? -d - 1 : d - 1) * ext;
    }
    neg_x[l] = -gaps[ln.k].X;
    l1[l] = ln.l1;
    l2[l] = ln.l2;
    top[l] = ln.dhi;
    bottom[l] = ln.dlo;
    next_end = std::min(next_end, std::min(ln.l1, ln.l2));
    active |= 1u << l;
  }
  auto finish = [&](int l, int score) {
    scores[lanes[l].k] = score;
    active &= ~(1u << l);
    lo[l] = kEmptyLo;
    hi[l] = kEmptyHi;
  };
  auto kill = [&](int d, int l) {
    const int k = d * kLanes + l;
    hc[k] = gc[k] = hp[k] = gq[k] = kMinusInf;
  };
  __m256i table = _mm256_setzero_si256();
  if constexpr (kNibble) {
    alignas(32) std::array<std::int8_t, 32> t{};
    for (int k = 0; k < 16; ++k)
      t[k] = t[k + 16] = static_cast<std::int8_t>(M[(k >> 2) * 32 + (k & 3)]);
    table = _mm256_load_si256(reinterpret_cast<const __m256i*>(t.data()));
  }
  const __m256i minf = _mm256_set1_epi32(kMinusInf);
  const __m256i vext = _mm256_set1_epi32(ext);
  const __m256i vopen = _mm256_set1_epi32(open);
  const __m256i one = _mm256_set1_epi32(1);

  for (int t = 1; t <= max_steps; ++t) {
    // Live ranges; a lane whose live diagonals all lie beyond an end is finished.
    int ulo_t = kEmptyLo, uhi_t = kEmptyHi;
    for (unsigned m = active; m != 0; m &= m - 1) {
      const int l = __builtin_ctz(m);
      lo[l] = std::max(bottom[l], t - l2[l]);
      hi[l] = std::min(top[l], l1[l] - t);
      if (lo[l] > hi[l]) {
        finish(l, kMinusInf);
        continue;
      }
      ulo_t = std::min(ulo_t, lo[l]);
      uhi_t = std::max(uhi_t, hi[l]);
    }
    if (active == 0) break;

    // H: the matrix score of each lane's letters plus max(H, G) of step t - 1.
    __m256i vlo = ld(lo.data());
    __m256i vhi = ld(hi.data());
    if (uhi_t >= 0) {
      const __m256i c2 = ld(B + t * kLanes);
      int d = std::max(ulo_t, 0);
      __m256i vd = _mm256_set1_epi32(d);
      for (; d <= uhi_t; ++d, vd = _mm256_add_epi32(vd, one)) {
        const __m256i sc =
            pair_scores<kNibble>(M, table, _mm256_add_epi32(ld(A + (t + d) * kLanes), c2));
        const __m256i h =
            _mm256_add_epi32(sc, _mm256_max_epi32(ld(hp + d * kLanes), ld(gq + d * kLanes)));
        st(hc + d * kLanes, keep_live(h, vd, vlo, vhi, minf));
      }
    }
    if (ulo_t < 0) {
      const __m256i a = ld(A + t * kLanes);
      int d = ulo_t;
      __m256i vd = _mm256_set1_epi32(d);
      for (const int last = std::min(uhi_t, -1); d <= last; ++d, vd = _mm256_add_epi32(vd, one)) {
        const __m256i sc =
            pair_scores<kNibble>(M, table, _mm256_add_epi32(a, ld(B + (t - d) * kLanes)));
        const __m256i h =
            _mm256_add_epi32(sc, _mm256_max_epi32(ld(hp + d * kLanes), ld(gq + d * kLanes)));
        st(hc + d * kLanes, keep_live(h, vd, vlo, vhi, minf));
      }
    }

    // The X-drop edge test of each lane, as in the one-gap sweep.
    bool killed = false;
    for (unsigned m = active; m != 0; m &= m - 1) {
      const int l = __builtin_ctz(m);
      int& tp = top[l];
      int& bt = bottom[l];
      const int x = neg_x[l];
      auto dies = [&](int d) {
        const bool beyond = d >= 0 ? d > l1[l] - t : t - d > l2[l];
        return !beyond && hc[d * kLanes + l] < x && hp[d * kLanes + l] < x;
      };
      if (tp > bt && dies(tp)) {
        do kill(tp--, l);
        while (tp > bt && dies(tp));
        killed = true;
      }
      if (bt < tp && dies(bt)) {
        do kill(bt++, l);
        while (bt < tp && dies(bt));
        killed = true;
      }
      if (tp == bt) {
        finish(l, x);
        continue;
      }
      if (killed) {
        lo[l] = std::max(bt, t - l2[l]);
        hi[l] = std::min(tp, l1[l] - t);
      }
    }
    if (active == 0) break;
    if (killed) {
      ulo_t = kEmptyLo;
      uhi_t = kEmptyHi;
      for (unsigned m = active; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        lo[l] = std::max(bottom[l], t - l2[l]);
        hi[l] = std::min(top[l], l1[l] - t);
        ulo_t = std::min(ulo_t, lo[l]);
        uhi_t = std::max(uhi_t, hi[l]);
      }
      vlo = ld(lo.data());
      vhi = ld(hi.data());
    }

    // G: diagonal 0, then upwards and downwards with the carried term.
    const __m256i g0 =
        keep_live(_mm256_max_epi32(
                      _mm256_add_epi32(_mm256_max_epi32(ld(gq + kLanes), ld(gq - kLanes)), vext),
                      _mm256_add_epi32(_mm256_max_epi32(ld(hp - kLanes), ld(hp + kLanes)), vopen)),
                  _mm256_setzero_si256(), vlo, vhi, minf);
    st(gc, g0);
    __m256i g = g0;
    __m256i vd = one;
    for (int d = 1; d <= uhi_t; ++d, vd = _mm256_add_epi32(vd, one)) {
      const int k = d * kLanes;
      g = _mm256_max_epi32(
          _mm256_add_epi32(_mm256_max_epi32(ld(gq + k + kLanes), g), vext),
          _mm256_add_epi32(_mm256_max_epi32(ld(hc + k - kLanes), ld(hp + k + kLanes)), vopen));
      g = keep_live(g, vd, vlo, vhi, minf);
      st(gc + k, g);
    }
    g = g0;
    vd = _mm256_set1_epi32(-1);
    for (int d = -1; d >= ulo_t; --d, vd = _mm256_sub_epi32(vd, one)) {
      const int k = d * kLanes;
      g = _mm256_max_epi32(
          _mm256_add_epi32(_mm256_max_epi32(ld(gq + k - kLanes), g), vext),
          _mm256_add_epi32(_mm256_max_epi32(ld(hp + k - kLanes), ld(hc + k + kLanes)), vopen));
      g = keep_live(g, vd, vlo, vhi, minf);
      st(gc + k, g);
    }
    std::swap(hp, hc);
    std::swap(gq, gc);

    // Lanes at their last step: max(H, G) of the end diagonal.
    if (t == next_end) {
      next_end = std::numeric_limits<int>::max();
      for (unsigned m = active; m != 0; m &= m - 1) {
        const int l = __builtin_ctz(m);
        const int steps = std::min(l1[l], l2[l]);
        if (steps != t) {
          next_end = std::min(next_end, steps);
          continue;
        }
        const int D = l1[l] - l2[l];
        finish(l, D >= bottom[l] && D <= top[l] ? std::max(hp[D * kLanes + l], gq[D * kLanes + l])
                                                : kMinusInf);
      }
    }
  }
}

// Lays out a group's letters and rows in work and sweeps it with the kernel
// its letters allow.
ZELK_AVX2 void sweep_group(const Parameters& gp, const std::uint8_t* s1, const std::uint8_t* s2,
                           std::span<const TupleGap> gaps, const Lane* lanes, int n,
                           std::span<int> scores, int* work, bool nibble_matrix) {
  int ulo = 0, uhi = 0, max1 = 0, max2 = 0, max_steps = 0;
  for (int l = 0; l < n; ++l) {
    ulo = std::min(ulo, lanes[l].dlo);
    uhi = std::max(uhi, lanes[l].dhi);
    max1 = std::max(max1, lanes[l].l1);
    max2 = std::max(max2, lanes[l].l2);
    max_steps = std::max(max_steps, std::min(lanes[l].l1, lanes[l].l2));
  }
  const int row = (uhi - ulo + 3) * kLanes;
  const int alen = std::max(max1, max_steps + uhi) + 1;
  const int blen = std::max(max2, max_steps - ulo) + 1;
  work += (kLanes - (reinterpret_cast<std::uintptr_t>(work) / sizeof(int)) % kLanes) % kLanes;
  int* rows = work;
  // Letters: A[j * 8 + lane] for letter j of s1 (1-based), B[i * 8 + lane] for letter i of s2,
  // scaled so that A + B indexes the scores; 0 past a lane's gap (read only for dead cells).
  int* A = work + 4 * row;
  int* B = A + alen * kLanes;
  std::fill(A, B + blen * kLanes, 0);
  unsigned letters = 0;
  for (int l = 0; l < n; ++l) {
    const TupleGap& g = gaps[lanes[l].k];
    const std::uint8_t* a = s1 + g.p1 - 1;
    const std::uint8_t* b = s2 + g.p2 - 1;
    for (int j = 1; j <= g.l1; ++j) letters |= a[j];
    for (int i = 1; i <= g.l2; ++i) letters |= b[i];
  }
  const bool nibble = nibble_matrix && letters < 4;
  const int scale = nibble ? 4 : 32;
  for (int l = 0; l < n; ++l) {
    const TupleGap& g = gaps[lanes[l].k];
    const std::uint8_t* a = s1 + g.p1 - 1;
    const std::uint8_t* b = s2 + g.p2 - 1;
    for (int j = 1; j <= g.l1; ++j) A[j * kLanes + l] = scale * a[j];
    for (int i = 1; i <= g.l2; ++i) B[i * kLanes + l] = b[i];
  }
  if (nibble) {
    sweep_lanes<true>(gp, gaps, lanes, n, scores, ulo, uhi, max_steps, A, B, rows);
  } else {
    sweep_lanes<false>(gp, gaps, lanes, n, scores, ulo, uhi, max_steps, A, B, rows);
  }
}

// Sorts the lanes by end diagonal, then length, so that a group shares most of its band and
// steps, and sweeps them in groups of eight; a group left with one gap is swept alone.
void sweep_window(const Parameters& gp, const std::uint8_t* s1, const std::uint8_t* s2,
                  std::span<const TupleGap> gaps, Lane* lanes, int n, std::span<int> scores,
                  std::span<int> band) {
  bool nibble_matrix = true;
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      const int v = gp.gp_substitution_matrix[a][b];
      nibble_matrix = nibble_matrix && v >= -128 && v <= 127;
    }
  }
  std::sort(lanes, lanes + n, [](const Lane& a, const Lane& b) {
    const int da = a.l1 - a.l2, db = b.l1 - b.l2;
    if (da != db) return da < db;
    const int sa = std::min(a.l1, a.l2), sb = std::min(b.l1, b.l2);
    return sa != sb ? sa < sb : a.k < b.k;
  });
  for (int first = 0; first < n;) {
    // The longest run of up to eight lanes whose common band stays narrow.
    int ulo = lanes[first].dlo, uhi = lanes[first].dhi;
    int count = 1;
    while (count < kLanes && first + count < n) {
      const Lane& next = lanes[first + count];
      if (std::max(uhi, next.dhi) - std::min(ulo, next.dlo) + 1 > kMaxLaneBand) break;
      ulo = std::min(ulo, next.dlo);
      uhi = std::max(uhi, next.dhi);
      ++count;
    }
    if (count == 1) {
      const TupleGap& g = gaps[lanes[first].k];
      scores[lanes[first].k] =
          alignment_SG_score_Border(gp, s1, g.p1, g.l1, s2, g.p2, g.l2, g.X, band);
    } else {
      sweep_group(gp, s1, s2, gaps, lanes + first, count, scores, band.data(), nibble_matrix);
    }
    first += count;
  }
}

#endif  // ZELK_XDROP_LANES

}  // namespace

bool xdrop_lanes_available() {
#ifdef ZELK_XDROP_LANES
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

void alignment_SG_score_Border_batch(const Parameters& gp, const std::uint8_t* s1,
                                     const std::uint8_t* s2, std::span<const TupleGap> gaps,
                                     std::span<int> scores, std::span<int> band) {
  const bool lanes_ok = xdrop_lanes_available();
#ifdef ZELK_XDROP_LANES
  const std::size_t work =
      lane_work_size(-kMaxLaneBand, kMaxLaneBand, kMaxLaneLength, kMaxLaneLength, kMaxLaneLength);
  std::array<Lane, kGroupWindow> window;
  int n = 0;
#endif
  for (std::size_t k = 0; k < gaps.size(); ++k) {
    const TupleGap& g = gaps[k];
#ifdef ZELK_XDROP_LANES
    int dlo = 0, dhi = 0;
    // Lanes take the gaps that the one-gap form would sweep with its ordinary kernel.
    if (lanes_ok && band.size() >= work && g.l1 > 0 && g.l2 > 0 && g.l1 <= kMaxLaneLength &&
        g.l2 <= kMaxLaneLength && xdrop_band::between_band(gp, g.l1, g.l2, band, &dlo, &dhi) &&
        dhi - dlo < kMaxLaneBand) {
      const int forbid = xdrop_band::self_diagonal(s1, g.p1 - 1, s2, g.p2 - 1, 1);
      if (forbid < dlo || forbid > dhi) {
        window[n++] = Lane{static_cast<int>(k), g.l1, g.l2, dlo, dhi};
        if (n == kGroupWindow) {
          sweep_window(gp, s1, s2, gaps, window.data(), n, scores, band);
          n = 0;
        }
        continue;
      }
    }
#endif
    scores[k] = alignment_SG_score_Border(gp, s1, g.p1, g.l1, s2, g.p2, g.l2, g.X, band);
  }
#ifdef ZELK_XDROP_LANES
  if (n > 0) sweep_window(gp, s1, s2, gaps, window.data(), n, scores, band);
#endif
  (void)lanes_ok;
}

}  // namespace zelk
