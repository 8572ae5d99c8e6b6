// CreateKeyList: the seed index of one pattern over the query chunks of a
// batch (one chunk when they are searched one at a time).
//
// The index is built as a counting sort rather than as chains of positions:
// one pass keys every window and counts the keys, the counts give the
// offsets, and a second pass over the stored keys drops every position into
// its slot. Positions of a key therefore come out chunk after chunk, each
// chunk's in increasing order, and no pass follows pointers through a chunk.
//
// Each chunk is trimmed as if it were indexed alone: its over-represented
// keys are found from its own counts. Only the keys a chunk has (and the
// number of keys it lacks) enter its count classes, so the trimming costs
// time in proportion to the chunk, not to the 2^weight keys.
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

// The smallest count trimmed from a chunk whose keys fall into the classes
// hist (over all n keys), or INT64_MAX when nothing is trimmed: the most
// populated classes go, from the top, while the keys they hold number fewer
// than gp_trim x sqrt(n).
std::int64_t trimmed_from(const std::array<std::int64_t, 32>& hist, std::size_t n, double trim) {
  const double dn = static_cast<double>(n);
  const double limit = dn + ((-1e-32 - trim) / std::sqrt(dn)) * dn;
  std::int64_t running = 0;
  for (int k = 0; k < 32; ++k) {
    running += hist[static_cast<std::size_t>(k)];
    if (static_cast<double>(running) > limit) return std::int64_t{1} << (k + 1);
  }
  return INT64_MAX;
}

}  // namespace

void CreateKeyList(const Parameters& gp, std::span<const QueryPiece> pieces, int pattern,
                   SeedIndex& index, std::span<int> keys_removed) {
  const std::size_t p = static_cast<std::size_t>(pattern);
  const SeedShape shape(gp.gp_motif[p]);
  const int s = shape.span();
  const int w = shape.weight();
  if (w >= 31) allocation_failure("first", "CreateKeyList()");
  if (pieces.size() > kMaxIndexChunks) allocation_failure("owner", "CreateKeyList()");
  const std::size_t n = std::size_t{1} << w;

  std::vector<int>& first = index.first;
  allocate_or_fail("first", "CreateKeyList()", [&] {
    first.assign(n + 1, -1);
    return 0;
  });
  std::vector<int> count =
      allocate_or_fail("count", "CreateKeyList()", [&] { return std::vector<int>(n, 0); });
  // Key of the window starting at each position of each chunk (chunk after
  // chunk), -1 when it is not indexed.
  std::size_t letters = 0;
  for (const QueryPiece& piece : pieces) letters += static_cast<std::size_t>(piece.length) + 1;
  std::vector<int> list =
      allocate_or_fail("list", "CreateKeyList()", [&] { return std::vector<int>(letters, -1); });

  if (w >= kHomopolymerWeight) {
    for (std::uint32_t b = 0; b < 4; ++b) exclude_words(shape, b, b, 0, 0, first);
  }
  if (w >= kTwoLetterWeight) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      for (std::uint32_t y = x + 1; y < 4; ++y) exclude_words(shape, x, y, 0, 0, first);
    }
  }

  // Per chunk: key and count its windows, then trim its over-represented
  // keys. `count` holds the chunk's counts only while it is looked at.
  std::vector<int> keys_seen;  // the distinct keys of the chunk
  int total = 0;
  int* const cnt = count.data();
  const int* const fst = first.data();
  std::size_t base = 0;
  for (std::size_t c = 0; c < pieces.size(); ++c) {
    const QueryPiece& piece = pieces[c];
    int* const keys = list.data() + base;
    base += static_cast<std::size_t>(piece.length) + 1;
    if (piece.length < s) continue;
    keys_seen.clear();
    const int last_start = piece.length - s;
    WindowReader reader(piece.letters, piece.length, gp.code_masked);
    for (int pos = 0;; reader.advance(), ++pos) {
      const int u = reader.key(shape);
      if (u >= 0 && fst[u] != kExcluded) {
        keys[pos] = u;
        if (cnt[u]++ == 0) keys_seen.push_back(u);
      }
      if (pos == last_start) break;
    }
    // The classes of all n keys: those the chunk lacks, or has once, are class 0.
    std::array<std::int64_t, 32> hist{};
    std::int64_t repeated = 0;
    for (const int u : keys_seen) {
      if (cnt[u] >= 2) {
        ++hist[static_cast<std::size_t>(count_class(cnt[u]))];
        ++repeated;
      }
    }
    hist[0] = static_cast<std::int64_t>(n) - repeated;
    const std::int64_t cut = trimmed_from(hist, n, gp.gp_trim);
    bool trimmed = false;
    for (const int u : keys_seen) {
      if (cnt[u] >= cut) {
        ++keys_removed[c];
        cnt[u] = -1;
        trimmed = true;
      }
    }
    for (int pos = 0; pos <= last_start; ++pos) {
      const int u = keys[pos];
      if (u < 0) continue;
      if (trimmed && cnt[u] < 0) {
        keys[pos] = -1;
      } else {
        ++total;
      }
    }
    for (const int u : keys_seen) cnt[u] = 0;
  }

  // The counts of the batch, then the offsets; `count` becomes the fill
  // cursor of each key.
  for (const int u : list) {
    if (u >= 0) ++cnt[u];
  }
  int idx = 0;
  for (std::size_t u = 0; u < n; ++u) {
    const int c = count[u];
    first[u] = idx;
    count[u] = idx;
    idx += c;
  }
  first[n] = idx;

  std::vector<int>& lc = index.listcompress;
  allocate_or_fail("listcompress", "CreateKeyList()", [&] {
    lc.assign(static_cast<std::size_t>(total) + 1, 0);
    index.owner.assign(pieces.size() > 1 ? static_cast<std::size_t>(total) + 1 : 0, 0);
    return 0;
  });
  base = 0;
  int* const out = lc.data();
  std::uint16_t* const owner = index.owner.data();
  for (std::size_t c = 0; c < pieces.size(); ++c) {
    const int* const keys = list.data() + base;
    base += static_cast<std::size_t>(pieces[c].length) + 1;
    for (int pos = 0; pos <= pieces[c].length - s; ++pos) {
      const int u = keys[pos];
      if (u < 0) continue;
      if (owner != nullptr) owner[count[u]] = static_cast<std::uint16_t>(c);
      out[count[u]++] = pos + s;
    }
  }
}

void CreateKeyList(const Parameters& gp, const std::uint8_t* query, int len, int pattern,
                   SeedIndex& index, feature& f) {
  const QueryPiece piece{query, len};
  int removed = 0;
  CreateKeyList(gp, std::span<const QueryPiece>(&piece, 1), pattern, index,
                std::span<int>(&removed, 1));
  f.nb_keys_removed += removed;
}

}  // namespace zelk
