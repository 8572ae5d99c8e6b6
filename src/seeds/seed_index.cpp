// CreateKeyList: the seed index of one pattern over the query chunk.
//
// The index is built as a counting sort rather than as chains of positions:
// one pass keys every window and counts the keys, the counts give the
// offsets, and a second pass over the stored keys drops every position into
// its slot. Positions of a key therefore come out in increasing order, and no
// pass follows pointers through the chunk.
#include "seeds/seed_index.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/fatal.hpp"
#include "seeds/window_keys.hpp"

namespace zelk {
namespace {

constexpr int kExcluded = -2;  // first[u] while building: key never indexed
constexpr int kHomopolymerWeight = 12;
constexpr int kTwoLetterWeight = 16;

// Marks every key of a window whose care positions hold only the bases x and
// y (x == y: the homopolymer). Under '@' the two bases may give the same bit;
// then one branch covers both.
void exclude_words(const SeedShape& shape, std::uint32_t x, std::uint32_t y, int care,
                   std::uint32_t key, std::vector<int>& first) {
  if (care == shape.nb_care()) {
    first[key] = kExcluded;
    return;
  }
  if (shape.care_is_two_bits(care)) {
    exclude_words(shape, x, y, care + 1, (key << 2) | x, first);
    if (y != x) exclude_words(shape, x, y, care + 1, (key << 2) | y, first);
  } else {
    exclude_words(shape, x, y, care + 1, (key << 1) | (x & 1u), first);
    if ((y & 1u) != (x & 1u)) exclude_words(shape, x, y, care + 1, (key << 1) | (y & 1u), first);
  }
}

// Count class: 0 for counts 0 and 1, else k with 2^k <= c < 2^(k+1).
int count_class(int c) { return c <= 1 ? 0 : 31 - std::countl_zero(static_cast<std::uint32_t>(c)); }

}  // namespace

void CreateKeyList(const Parameters& gp, const std::uint8_t* query, int len, int pattern,
                   SeedIndex& index, feature& f) {
  const std::size_t p = static_cast<std::size_t>(pattern);
  const SeedShape shape(gp.gp_motif[p]);
  // The span and weight of the pattern string itself (gp_seeds_span and
  // gp_seeds_bitweight hold the same values), so that keys always fit.
  const int s = shape.span();
  const int w = shape.weight();
  // 2^31 keys and more cannot be addressed by int offsets: that is the
  // allocation of `first` failing.
  if (w >= 31) allocation_failure("first", "CreateKeyList()");
  const std::size_t n = std::size_t{1} << w;

  std::vector<int>& first = index.first;
  allocate_or_fail("first", "CreateKeyList()", [&] {
    first.assign(n + 1, -1);
    return 0;
  });
  std::vector<int> count =
      allocate_or_fail("count", "CreateKeyList()", [&] { return std::vector<int>(n, 0); });
  // Key of the window starting at each position, -1 when it is not indexed.
  std::vector<int> list = allocate_or_fail("list", "CreateKeyList()", [&] {
    return std::vector<int>(static_cast<std::size_t>(len) + 1, -1);
  });

  // Low-complexity words.
  if (w >= kHomopolymerWeight) {
    for (std::uint32_t b = 0; b < 4; ++b) exclude_words(shape, b, b, 0, 0, first);
  }
  if (w >= kTwoLetterWeight) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      for (std::uint32_t y = x + 1; y < 4; ++y) exclude_words(shape, x, y, 0, 0, first);
    }
  }

  // Scan: key and count every window.
  int total = 0;
  if (len >= s) {
    const int last_start = len - s;
    int* const cnt = count.data();
    const int* const fst = first.data();
    WindowReader reader(query, len, gp.code_masked);
    for (int pos = 0;; reader.advance(), ++pos) {
      const int u = reader.key(shape);
      if (u >= 0 && fst[u] != kExcluded) {
        list[static_cast<std::size_t>(pos)] = u;
        ++cnt[u];
        ++total;
      }
      if (pos == last_start) break;
    }
  }

  // Trimming by count classes: the most populated classes go, from the top,
  // while the keys they hold number fewer than gp_trim x sqrt(n).
  std::array<std::int64_t, 32> hist{};
  for (std::size_t u = 0; u < n; ++u) ++hist[static_cast<std::size_t>(count_class(count[u]))];
  const double dn = static_cast<double>(n);
  const double limit = dn + ((-1e-32 - gp.gp_trim) / std::sqrt(dn)) * dn;
  int cut = -1;
  std::int64_t running = 0;
  for (int k = 0; k < 32; ++k) {
    running += hist[static_cast<std::size_t>(k)];
    if (static_cast<double>(running) > limit) {
      cut = k;
      break;
    }
  }
  const std::int64_t keep_below = cut >= 0 ? std::int64_t{1} << (cut + 1) : INT64_MAX;

  // Offsets; `count` becomes the fill cursor of each kept key, -1 otherwise.
  int idx = 0;
  for (std::size_t u = 0; u < n; ++u) {
    const int c = count[u];
    first[u] = idx;
    if (c > 0 && c >= keep_below) {
      total -= c;
      ++f.nb_keys_removed;
      count[u] = -1;
    } else {
      count[u] = idx;
      idx += c;
    }
  }
  first[n] = idx;

  std::vector<int>& lc = index.listcompress;
  allocate_or_fail("listcompress", "CreateKeyList()", [&] {
    lc.assign(static_cast<std::size_t>(total) + 1, 0);
    return 0;
  });
  if (len >= s) {
    int* const cursor = count.data();
    int* const out = lc.data();
    for (int pos = 0; pos <= len - s; ++pos) {
      const int u = list[static_cast<std::size_t>(pos)];
      if (u >= 0 && cursor[u] >= 0) out[cursor[u]++] = pos + s;
    }
  }
}

}  // namespace zelk
