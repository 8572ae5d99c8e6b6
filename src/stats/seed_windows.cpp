// The seed-hit windows: the waiting time for a run of matches (rho) and the
// spread of a lazy random walk of indels over rho steps (delta).
#include "stats/seed_windows.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/fatal.hpp"

namespace zelk {
namespace {

// p^k by squaring on the binary digits of k, exact in the sense that only
// multiplications of p with itself are involved.
double power_by_squaring(double p, int k) {
  double result = 1.0;
  double base = p;
  for (unsigned bits = static_cast<unsigned>(k); bits != 0; bits >>= 1) {
    if ((bits & 1U) != 0) result = result * base;
    base = base * base;
  }
  return result;
}

// The entries [lo, hi] of a table outside which every entry is an exact zero.
struct Support {
  std::size_t lo;
  std::size_t hi;
};

// out[i] = sum over d of a[d] * b[i - d], d increasing, as fused multiply-adds,
// for every i in [0, size). Terms with a factor outside the supports are exact
// zeros, which leave a fused sum bit for bit unchanged, so they are skipped;
// far tails underflow to exact zeros too, so the returned support of out is
// trimmed to its first and last non-zero entries. Without the trimming, the
// work grows with the square of the walk's length instead of its spread.
Support convolve(const double* a, Support sa, const double* b, Support sb, double* out,
                 std::size_t size) {
  std::fill(out, out + size, 0.0);
  const std::size_t first = sa.lo + sb.lo;
  if (first >= size) return {0, 0};
  const std::size_t last = std::min(sa.hi + sb.hi, size - 1);
  Support result{last + 1, first};
  for (std::size_t i = first; i <= last; ++i) {
    const std::size_t d_lo = i > sb.hi ? std::max(sa.lo, i - sb.hi) : sa.lo;
    const std::size_t d_hi = std::min(sa.hi, i - sb.lo);
    double sum = 0.0;
    for (std::size_t d = d_lo; d <= d_hi; ++d) sum = std::fma(a[d], b[i - d], sum);
    out[i] = sum;
    if (sum != 0.0) {
      result.lo = std::min(result.lo, i);
      result.hi = i;
    }
  }
  if (result.lo > result.hi) return {first, first};  // all zero: keep one slot
  return result;
}

}  // namespace

int waiting_time_distrib_2(double p, int k, double alpha) {
  const double c = power_by_squaring(p, k);
  const std::size_t ring_size = static_cast<std::size_t>(k) + 1;
  std::vector<double> last_k_prob = allocate_or_fail(
      "last_k_prob", "waiting_time_distrib_2()", [&] { return std::vector<double>(ring_size); });
  const double target = 1.0 - alpha;
  double sum_old = 0.0;  // S: the values that have left the ring
  double total = 0.0;
  int i = 0;
  while (total < target) {
    const std::size_t slot = static_cast<std::size_t>(i) % ring_size;
    double v;
    if (i < k) {
      v = 0.0;
    } else if (i == k) {
      v = c;
    } else {
      sum_old += last_k_prob[slot];
      v = c * (1.0 - p) * (1.0 - sum_old);
    }
    last_k_prob[slot] = v;
    const double before = total;
    total += v;
    // From i = k on the values never grow, so once one adds nothing the total
    // is stuck below the target for good: the window is unbounded.
    if (i >= k && total == before) return INT_MAX;
    if (i == INT_MAX) return INT_MAX;
    ++i;
  }
  return i;
}

std::vector<double> randomwalk_probability_of_pos3(double x, int a) {
  // The tables hold 2a + 1 entries counted as an int; beyond that the
  // allocation cannot be made.
  if (a < 0 || a > (INT_MAX - 1) / 2) allocation_failure("u", "randomwalk_probability_of_pos3()");
  const std::size_t size = 2 * static_cast<std::size_t>(a) + 1;
  std::vector<double> u = allocate_or_fail("u", "randomwalk_probability_of_pos3()",
                                           [&] { return std::vector<double>(size); });
  std::vector<double> f = allocate_or_fail("f", "randomwalk_probability_of_pos3()",
                                           [&] { return std::vector<double>(size); });
  std::vector<double> t = allocate_or_fail("t", "randomwalk_probability_of_pos3()",
                                           [&] { return std::vector<double>(size); });
  f[0] = 1.0;
  u[0] = x / 2;
  if (size > 2) {
    u[1] = 1.0 - x;
    u[2] = x / 2;
  }

  // result holds (base polynomial)^(steps done); base the current square.
  std::vector<double>* result = &f;
  std::vector<double>* base = &u;
  std::vector<double>* scratch = &t;
  Support result_support{0, 0};
  Support base_support{0, std::min<std::size_t>(2, size - 1)};
  for (unsigned left = static_cast<unsigned>(a); left != 0; left >>= 1) {
    if ((left & 1U) != 0) {
      result_support = convolve(result->data(), result_support, base->data(), base_support,
                                scratch->data(), size);
      std::swap(result, scratch);
    }
    // The square after the last odd step would never be used.
    if (left == 1) break;
    base_support =
        convolve(base->data(), base_support, base->data(), base_support, scratch->data(), size);
    std::swap(base, scratch);
  }
  return std::move(*result);
}

int compute_delta(double x, int rho, double alpha) {
  const std::vector<double> r = randomwalk_probability_of_pos3(x, rho);
  const double target = 1.0 - alpha;
  double c = r[rho];
  int d = 0;
  while (c < target && d < rho) {
    ++d;
    c += r[rho + d] + r[rho - d];
  }
  return d;
}

}  // namespace zelk
