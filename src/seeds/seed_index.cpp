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
//
// On several threads (CreateKeyListsOnThreads), a single chunk's windows are
// keyed in parts of the positions, each part grouping its keyed positions by
// part of the keys; then each part of the keys is counted, given its
// offsets, and has its positions dropped into their slots by one thread
// going through its own groups in order: every key's positions come out in
// the same order as in the serial build, no thread needs counts of its own,
// and none reads the positions of the other parts of the keys.
#include "seeds/seed_index.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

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
template <class Mark>
void exclude_words(const SeedShape& shape, std::uint32_t x, std::uint32_t y, int care,
                   std::uint32_t key, Mark& mark) {
  if (care == shape.nb_care()) {
    mark(key);
    return;
  }
  if (shape.care_is_two_bits(care)) {
    exclude_words(shape, x, y, care + 1, (key << 2) | x, mark);
    if (y != x) exclude_words(shape, x, y, care + 1, (key << 2) | y, mark);
  } else {
    exclude_words(shape, x, y, care + 1, (key << 1) | (x & 1u), mark);
    if ((y & 1u) != (x & 1u)) exclude_words(shape, x, y, care + 1, (key << 1) | (y & 1u), mark);
  }
}

// Marks the keys never indexed (homopolymer windows from 12 bits of weight,
// two-letter windows from 16 bits).
template <class Mark>
void exclude_low_complexity(const SeedShape& shape, Mark&& mark) {
  const int w = shape.weight();
  if (w >= kHomopolymerWeight) {
    for (std::uint32_t b = 0; b < 4; ++b) exclude_words(shape, b, b, 0, 0, mark);
  }
  if (w >= kTwoLetterWeight) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      for (std::uint32_t y = x + 1; y < 4; ++y) exclude_words(shape, x, y, 0, 0, mark);
    }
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

  auto& first = index.first;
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

  exclude_low_complexity(shape, [&](std::uint32_t key) { first[key] = kExcluded; });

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

  auto& lc = index.listcompress;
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

namespace {

// Tasks in a fixed sequence of phases, taken in that order by whichever
// threads call run(); a task starts once every task of the phase before its
// own is done. A thread only waits for tasks taken before its own, by
// threads that are running, so any number of threads, side by side or one
// after another, do all the tasks.
class PhasedTasks {
 public:
  void add(int tasks, std::function<void(int)> work) {
    phases_.push_back({tasks, std::move(work), 0});
  }

  void run() {
    for (;;) {
      int task = next_.fetch_add(1);
      std::size_t p = 0;
      while (p < phases_.size() && task >= phases_[p].tasks) task -= phases_[p++].tasks;
      if (p == phases_.size()) return;
      if (p > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return phases_[p - 1].done == phases_[p - 1].tasks; });
      }
      phases_[p].work(task);
      std::lock_guard<std::mutex> lock(mutex_);
      if (++phases_[p].done == phases_[p].tasks) done_.notify_all();
    }
  }

 private:
  struct Phase {
    int tasks;
    std::function<void(int)> work;
    int done;  // guarded by mutex_
  };
  std::vector<Phase> phases_;
  std::atomic<int> next_{0};
  std::mutex mutex_;
  std::condition_variable done_;
};

// The count of a key never indexed while the team counts: it stays negative.
constexpr int kExcludedCount = INT_MIN;

using TeamArray = std::vector<int, UninitialisedAllocator<int>>;

// The arrays a team's build shares, made once for its patterns (built one
// after another; each phase writes the entries it reads later).
struct TeamArrays {
  TeamArray count;  // by key: the count, then the fill cursor
  TeamArray keys;   // by position: its key, -1 for none
  // The keyed positions of each part of the positions grouped by part of
  // the keys, each group in increasing order: the key parts read only their
  // own positions (4 bytes a letter).
  TeamArray grouped;
};

// One pattern's build by a team. Phases: each part of the positions keys
// its windows and groups its keyed positions by part of the keys; each part
// of the keys counts its keys (and their count classes) from its groups,
// then sets its offsets (the trimmed keys and those never indexed get the
// cursor -1) after the parts before it, then places its positions, going
// through the parts of the positions in order so that every key's positions
// come out in increasing order as in the serial build.
class TeamPattern {
 public:
  TeamPattern(const Parameters& gp, const std::uint8_t* query, int len, int pattern, int parts,
              int position_parts, TeamArrays& arrays, SeedIndex& index)
      : gp_(gp),
        query_(query),
        len_(len),
        shape_(gp.gp_motif[static_cast<std::size_t>(pattern)]),
        n_(std::size_t{1} << shape_.weight()),
        last_start_(len - shape_.span()),
        parts_(parts),
        position_parts_(position_parts),
        arrays_(arrays),
        index_(index),
        groups_(static_cast<std::size_t>(position_parts) * static_cast<std::size_t>(parts)),
        ends_(static_cast<std::size_t>(position_parts)),
        parts_figures_(static_cast<std::size_t>(parts)) {}

  int positions() const { return last_start_ + 1; }
  std::size_t keys() const { return n_; }
  const SeedShape& shape() const { return shape_; }
  int removed() const {
    int removed = 0;
    for (const PartFigures& p : parts_figures_) removed += p.removed;
    return removed;
  }
  void exclude(std::uint32_t key) { excluded_.push_back(key); }
  int total() const { return total_; }

  void key_positions(int part) {
    const int a = static_cast<int>(static_cast<long long>(positions()) * part / position_parts_);
    const int b =
        static_cast<int>(static_cast<long long>(positions()) * (part + 1) / position_parts_);
    int* const keys = arrays_.keys.data();
    std::vector<int> in_part(static_cast<std::size_t>(parts_), 0);
    if (a < b) {
      WindowReader reader(query_, len_, gp_.code_masked, a);
      for (int pos = a;; reader.advance()) {
        const int u = reader.key(shape_);
        keys[pos] = u >= 0 ? u : -1;
        if (u >= 0) ++in_part[key_part_of(u)];
        if (++pos == b) break;
      }
    }
    // The groups of this part of the positions lie in [a, b) of `grouped`,
    // one after another in the order of the key parts.
    int* const start = groups_.data() + static_cast<std::size_t>(part) * parts_;
    std::vector<int> cursor(static_cast<std::size_t>(parts_));
    int next = a;
    for (std::size_t k = 0; k < cursor.size(); ++k) {
      start[k] = cursor[k] = next;
      next += in_part[k];
    }
    ends_[static_cast<std::size_t>(part)] = next;
    int* const grouped = arrays_.grouped.data();
    for (int pos = a; pos < b; ++pos) {
      const int u = keys[pos];
      if (u >= 0) grouped[cursor[key_part_of(u)]++] = pos;
    }
  }

  void count_keys(int part) {
    const auto [lo, hi] = key_part(part);
    int* const cnt = arrays_.count.data();
    std::fill(cnt + lo, cnt + hi, 0);
    for (const std::uint32_t u : excluded_) {
      if (u >= lo && u < hi) cnt[u] = kExcludedCount;
    }
    const int* const keys = arrays_.keys.data();
    for_own_positions(part, [&](int pos) { ++cnt[keys[pos]]; });
    PartFigures& figures = parts_figures_[static_cast<std::size_t>(part)];
    figures = PartFigures{};
    for (std::size_t u = lo; u < hi; ++u) {
      const int c = cnt[u];
      if (c < 0) continue;
      const int k = count_class(c);
      if (c >= 2) {
        ++figures.hist[static_cast<std::size_t>(k)];
        ++figures.repeated;
      }
      figures.kept_in_class[static_cast<std::size_t>(k)] += c;
    }
  }

  // Every part finds the same cut from all parts' classes; its first offset
  // is the number of positions the parts before it keep.
  void offsets(int part) {
    std::array<std::int64_t, 32> hist{};
    std::int64_t repeated = 0;
    for (const PartFigures& p : parts_figures_) {
      for (std::size_t k = 0; k < hist.size(); ++k) hist[k] += p.hist[k];
      repeated += p.repeated;
    }
    hist[0] = static_cast<std::int64_t>(n_) - repeated;
    const std::int64_t cut = trimmed_from(hist, n_, gp_.gp_trim);
    // A cut is a power of two 2^(k + 1): the keys trimmed are those of
    // classes above k (counts below 2 are never trimmed).
    const auto kept_before = [&](const PartFigures& p) {
      std::int64_t kept = 0;
      for (int k = 0; k < 32 && (std::int64_t{1} << k) < cut; ++k) {
        kept += p.kept_in_class[static_cast<std::size_t>(k)];
      }
      return kept;
    };
    std::int64_t base = 0;
    for (int p = 0; p < part; ++p) base += kept_before(parts_figures_[static_cast<std::size_t>(p)]);
    const auto [lo, hi] = key_part(part);
    int* const cnt = arrays_.count.data();
    int* const fst = index_.first.data();
    int idx = static_cast<int>(base);
    int removed = 0;
    for (std::size_t u = lo; u < hi; ++u) {
      const int c = cnt[u];
      fst[u] = idx;
      if (c < 0) {
        cnt[u] = -1;
      } else if (c >= cut) {
        ++removed;
        cnt[u] = -1;
      } else {
        cnt[u] = idx;
        idx += c;
      }
    }
    parts_figures_[static_cast<std::size_t>(part)].removed = removed;
    if (part + 1 == parts_) {
      fst[n_] = idx;
      total_ = idx;
    }
  }

  void place_positions(int part) {
    int* const cnt = arrays_.count.data();
    int* const out = index_.listcompress.data();
    const int* const keys = arrays_.keys.data();
    const int s = shape_.span();
    for_own_positions(part, [&](int pos) {
      const int u = keys[pos];
      const int c = cnt[u];
      if (c < 0) return;
      out[c] = pos + s;
      cnt[u] = c + 1;
    });
  }

 private:
  struct PartFigures {
    std::array<std::int64_t, 32> hist{};           // repeated keys by count class
    std::array<std::int64_t, 32> kept_in_class{};  // their positions, by class
    std::int64_t repeated = 0;
    int removed = 0;
  };

  // Part k of the keys: [ceil(k n / parts), ceil((k + 1) n / parts)), so
  // that key u is in part floor(u parts / n).
  std::size_t key_part_of(int u) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(u) * parts_) >> shape_.weight());
  }
  std::pair<std::size_t, std::size_t> key_part(int part) const {
    const auto bound = [&](std::size_t k) {
      return (n_ * k + static_cast<std::size_t>(parts_) - 1) / static_cast<std::size_t>(parts_);
    };
    return {bound(static_cast<std::size_t>(part)), bound(static_cast<std::size_t>(part) + 1)};
  }
  // Calls visit(pos) for the keyed positions of key part `part`, in increasing order.
  template <class Visit>
  void for_own_positions(int part, Visit&& visit) const {
    const int* const grouped = arrays_.grouped.data();
    for (int p = 0; p < position_parts_; ++p) {
      const int* const start = groups_.data() + static_cast<std::size_t>(p) * parts_;
      const int end =
          part + 1 < parts_ ? start[part + 1] : ends_[static_cast<std::size_t>(p)];
      for (int i = start[part]; i < end; ++i) visit(grouped[i]);
    }
  }

  const Parameters& gp_;
  const std::uint8_t* query_;
  int len_;
  SeedShape shape_;
  std::size_t n_;
  int last_start_;
  int parts_;
  int position_parts_;
  TeamArrays& arrays_;
  std::vector<std::uint32_t> excluded_;  // the keys never indexed
  SeedIndex& index_;
  std::vector<int> groups_;  // start of each group, by part of the positions then of the keys
  std::vector<int> ends_;    // end of each part of the positions' last group
  std::vector<PartFigures> parts_figures_;  // by part of the keys
  int total_ = 0;
};

}  // namespace

void CreateKeyListsOnThreads(const Parameters& gp, const std::uint8_t* query, int len, int threads,
                             const TeamRun& run, std::span<SeedIndex> indexes,
                             std::span<int> keys_removed) {
  const int parts = std::max(threads, 1);
  // Parts of the positions: a few per thread, so that they end together.
  const int position_parts = 2 * parts;
  std::size_t most_keys = 0;
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    const SeedShape shape(gp.gp_motif[k]);
    if (shape.weight() >= 31) allocation_failure("first", "CreateKeyList()");
    most_keys = std::max(most_keys, std::size_t{1} << shape.weight());
  }
  // Made after the first index's offsets, as the serial build makes them.
  TeamArrays arrays;

  std::vector<std::unique_ptr<TeamPattern>> patterns;
  PhasedTasks tasks;
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    SeedIndex& index = indexes[k];
    TeamPattern& p = *patterns.emplace_back(std::make_unique<TeamPattern>(
        gp, query, len, static_cast<int>(k), parts, position_parts, arrays, index));
    const std::size_t n = p.keys();
    const std::size_t positions = static_cast<std::size_t>(std::max(p.positions(), 0));
    index.owner.clear();
    if (positions == 0) {  // a pattern longer than the chunk: no positions
      allocate_or_fail("first", "CreateKeyList()", [&] {
        index.first.assign(n + 1, 0);
        index.listcompress.assign(1, 0);
        return 0;
      });
      continue;
    }
    // Sized, not filled: the parts write every entry but the spare one.
    allocate_or_fail("first", "CreateKeyList()", [&] {
      index.first.resize(n + 1);
      return 0;
    });
    if (arrays.keys.empty()) {
      arrays.count =
          allocate_or_fail("count", "CreateKeyList()", [&] { return TeamArray(most_keys); });
      arrays.keys = allocate_or_fail("list", "CreateKeyList()",
                                     [&] { return TeamArray(static_cast<std::size_t>(len) + 1); });
      arrays.grouped = allocate_or_fail(
          "list", "CreateKeyList()", [&] { return TeamArray(static_cast<std::size_t>(len) + 1); });
    }
    allocate_or_fail("listcompress", "CreateKeyList()", [&] {
      index.listcompress.resize(positions + 1);
      return 0;
    });
    exclude_low_complexity(p.shape(), [&](std::uint32_t key) { p.exclude(key); });
    tasks.add(position_parts, [&p](int part) { p.key_positions(part); });
    tasks.add(parts, [&p](int part) { p.count_keys(part); });
    tasks.add(parts, [&p](int part) { p.offsets(part); });
    tasks.add(parts, [&p](int part) { p.place_positions(part); });
  }
  if (parts > 1) {
    run(
        parts, [&](int) { tasks.run(); }, [](int) {});
  } else {
    tasks.run();
  }
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    if (patterns[k]->positions() <= 0) continue;
    SeedIndex& index = indexes[k];
    index.listcompress.resize(static_cast<std::size_t>(patterns[k]->total()) + 1);
    index.listcompress.back() = 0;
    keys_removed[k] += patterns[k]->removed();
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
