// Alignment acceptance. A closed run of tuples is extended on both sides
// (quick estimates when both sequences leave a full hit window of room, the
// banded X-drop otherwise), tested against min_score and the trinucleotide
// entropy of both regions, and only then, for survivors, extended exactly and
// turned into an MA.
#include "seeds/alignment_acceptance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "align/quick_lanes.hpp"
#include "align/xdrop.hpp"
#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"
#include "seeds/tuple_coordinates.hpp"

namespace zelk {
namespace {

// One side's extension: its score and the new region boundary.
struct SideExtension {
  int score = 0;
  int q = 0;
  int o = 0;
};

// The most an exact side extension over rooms of l1 and l2 letters can
// score: at most min(l1, l2) aligned pairs, none above the largest absolute
// score of the matrix, and gaps that cost. With a gap score above 0 there is
// no such bound.
long long exact_side_reach(const Parameters& gp, int l1, int l2) {
  if (gp.gp_gap_open > 0 || gp.gp_gap_extend > 0) return std::numeric_limits<int>::max();
  return static_cast<long long>(std::min(l1, l2)) * gp.gp_max_abs_cost;
}

double entropy_from_counts(const int* freq, int words, int n) {
  if (n < 1) return 0;
  double h = 0;
  for (int c = 0; c < words; ++c) {
    if (freq[c] == 0) continue;
    const double p = static_cast<double>(freq[c]) / n;
    h += -p * std::log(p);
  }
  return h / std::log(2.0);
}

// The region [start, end) and the letter at its end, cut at the end of the
// chunk's letters: a region that reaches the chunk end has no letter there.
double region_entropy(const std::uint8_t* letters, int start, int end, int size) {
  const int length = std::min(end - start + 1, size - start);
  return Entropy(letters, start, length, 3);
}

}  // namespace

double Entropy(const std::uint8_t* letters, int start, int length, int k) {
  const int n = length - k + 1;
  // The table has 4^k counts: words of more than 12 letters are not supported.
  if (k < 1 || k > 12 || n < 1) return 0;
  const int words = 1 << (2 * k);
  const int mask = words - 1;
  // Trinucleotides (the one size the program uses) need no heap table.
  std::array<int, 64> small{};
  std::vector<int> large;
  int* freq = small.data();
  if (words > static_cast<int>(small.size())) {
    allocate_or_fail("freq", "Entropy()", [&] {
      large.assign(words, 0);
      return 0;
    });
    freq = large.data();
  }
  int code = 0;
  for (int i = 0; i < k - 1; ++i) code = (code * 4 + code_base[letters[start + i]]) & mask;
  for (int w = 0; w < n; ++w) {
    code = (code * 4 + code_base[letters[start + w + k - 1]]) & mask;
    ++freq[code];
  }
  return entropy_from_counts(freq, words, n);
}

// A chain waiting for its exact sides: what its decision needs.
struct PendingAcceptances::Chain {
  feature* chunk;
  TupleStore* store;
  tuple* first;  // the run, detached from its list
  tuple* last;
  const std::uint8_t* query;
  int query_size;
  const std::uint8_t* other;
  int other_size;
  int s;
  int min_score;
  int X;
  int qs, os, qe, oe;  // the run's ends
  int lq, lo, rq, ro;  // the rooms
  bool quick_left, quick_right;
  long long right_reach;
  SideExtension left, right;
  double entropy = 0;
  bool decided = false;  // passed the score and entropy tests (both sides quick)
  bool rejected = false;
};

PendingAcceptances::PendingAcceptances() = default;
PendingAcceptances::~PendingAcceptances() = default;

namespace {

bool cannot_pass(long long s, long long left_score, long long right_score, int min_score) {
  return s + left_score + right_score <= min_score;
}

}  // namespace

// One round of exact sides: the left ones first, then the right ones. The
// first round takes the sides that decide (a room shorter than the window),
// the second the quick sides of the survivors.
void PendingAcceptances::run_sides(const Parameters& gp, std::span<int> band, bool survivors) {
  for (const int dir : {-1, 1}) {
    tasks_.clear();
    task_chain_.clear();
    for (std::size_t c = 0; c < chains_.size(); ++c) {
      Chain& k = chains_[c];
      if (k.rejected) continue;
      const bool quick = dir < 0 ? k.quick_left : k.quick_right;
      if (quick != survivors) continue;
      if (!survivors && dir > 0 &&
          cannot_pass(k.s, k.left.score, k.right_reach, k.min_score)) {
        k.rejected = true;
        continue;
      }
      tasks_.push_back(dir < 0 ? SideTask{k.query, k.qs, k.lq, k.other, k.os, k.lo, k.X, 0, k.qs, k.os}
                               : SideTask{k.query, k.qe, k.rq, k.other, k.oe, k.ro, k.X, 0, k.qe, k.oe});
      task_chain_.push_back(static_cast<int>(c));
    }
    if (tasks_.empty()) continue;
    if (dir < 0) {
      left_alignment_SG_score_Border_batch(gp, tasks_, band);
    } else {
      right_alignment_SG_score_Border_batch(gp, tasks_, band);
    }
    for (std::size_t t = 0; t < tasks_.size(); ++t) {
      Chain& k = chains_[static_cast<std::size_t>(task_chain_[t])];
      (dir < 0 ? k.left : k.right) = SideExtension{tasks_[t].best, tasks_[t].end1, tasks_[t].end2};
    }
  }
}

void PendingAcceptances::settle(
    const Parameters& gp, feature& worker,
    const std::function<void(feature*, const std::function<void()>&)>& on_chunk) {
  if (log_.empty()) return;
  // The deciding sides, then the score and entropy tests, then the
  // survivors' exact sides in place of their quick estimates.
  run_sides(gp, worker.buffer01, false);
  for (Chain& k : chains_) {
    if (k.rejected || k.decided) continue;
    if (cannot_pass(k.s, k.left.score, k.right.score, k.min_score)) {
      k.rejected = true;
      continue;
    }
    const double hq = region_entropy(k.query, k.left.q, k.right.q, k.query_size);
    const double ho = hq <= gp.gp_entropy_min
                          ? 0
                          : region_entropy(k.other, k.left.o, k.right.o, k.other_size);
    k.rejected = hq <= gp.gp_entropy_min || ho <= gp.gp_entropy_min;
    k.entropy = std::min(hq, ho);
  }
  run_sides(gp, worker.buffer01, true);
  for (const Entry& e : log_) {
    if (e.chain < 0) {
      e.store->free_chain(e.run);
      continue;
    }
    Chain& k = chains_[static_cast<std::size_t>(e.chain)];
    if (k.rejected) {
      k.store->free_chain(k.first);
      continue;
    }
    on_chunk(k.chunk, [&] {
      tuple_list run{nullptr, k.first};
      CreateMA(k.left.q, k.left.o, k.right.q, k.right.o, &run, nullptr, k.first, k.last,
               k.s + k.left.score + k.right.score, k.entropy, worker);
    });
  }
  log_.clear();
  chains_.clear();
}

void PendingAcceptances::settle_own(const Parameters& gp, feature& worker) {
  settle(gp, worker, [](feature*, const std::function<void()>& work) { work(); });
}

void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f, quick_lanes::BaseScores& scores,
                PendingAcceptances& pending) {
  const int D = f.diag_offset;
  const int qs = tuple_qstart(*F, D);
  const int os = tuple_ostart(*F);
  const int qe = tuple_qend(*E, D);
  const int oe = tuple_oend(*E);
  const int W = gp.gp_hit_window;
  // Rooms; a negative one (a tuple reaching outside its chunk) counts as none.
  const int lq = std::max(0, std::min(qs, W));
  const int lo = std::max(0, std::min(os, W));
  const int rq = std::min(std::max(query_size - qe, 0), W);
  const int ro = std::min(std::max(other_size - oe, 0), W);
  const int X = gp.gp_xdrop;

  const bool quick_left = lq == W && lo == W;
  const bool quick_right = rq == W && ro == W;
  SideExtension left{0, qs, os};
  if (quick_left) {
    left_alignment_quick_score_bounded(gp, query, qs, lq, query_size, other, os, lo, other_size, X,
                                       &left.score, &left.q, &left.o, scores);
  }
  SideExtension right{0, qe, oe};
  if (quick_right) {
    right_alignment_quick_score_bounded(gp, query, qe, rq, query_size, other, oe, ro, other_size, X,
                                        &right.score, &right.q, &right.o, scores);
  }
  // An exact side (a room shorter than the window, near a chunk's end) costs
  // several quick ones; it is run only while its best reach, added to what
  // is known, could still pass the score test, which a chain that cannot
  // pass fails all the same. Every test that needs no exact side is taken
  // here; the rest waits in `pending`.
  auto reject = [&] { pending.drop(f.store, L, prev, F, E); };
  const long long right_reach = quick_right ? right.score : exact_side_reach(gp, rq, ro);
  const long long left_reach = quick_left ? left.score : exact_side_reach(gp, lq, lo);
  if (cannot_pass(s, left_reach, right_reach, f.min_score)) return reject();
  double entropy = 0;
  const bool decided = quick_left && quick_right;
  if (decided) {
    const double hq = region_entropy(query, left.q, right.q, query_size);
    if (hq <= gp.gp_entropy_min) return reject();
    const double ho = region_entropy(other, left.o, right.o, other_size);
    if (ho <= gp.gp_entropy_min) return reject();
    entropy = std::min(hq, ho);
  }

  // Waits, detached from its list.
  DetachTuples(L, prev, E);
  pending.log_.push_back(PendingAcceptances::Entry{&f.store, nullptr,
                                                   static_cast<int>(pending.chains_.size())});
  pending.chains_.push_back(PendingAcceptances::Chain{
      pending.chunk_, &f.store, F, E, query, query_size, other, other_size, s, f.min_score, X, qs,
      os, qe, oe, lq, lo, rq, ro, quick_left, quick_right, right_reach, left, right, entropy,
      decided, false});
}

void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f, quick_lanes::BaseScores& scores) {
  PendingAcceptances pending;
  CloseChain(gp, L, prev, F, E, s, query, query_size, other, other_size, f, scores, pending);
  pending.settle(gp, f);
}

void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f) {
  quick_lanes::BaseScores scores;
  CloseChain(gp, L, prev, F, E, s, query, query_size, other, other_size, f, scores);
}

}  // namespace zelk
