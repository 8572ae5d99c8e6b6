// Chain assembly. A chain is walked greedily: the current sub-chain runs
// from `first` to `prev` (with `before` the accepted tuple before prev) and
// has score s, the tuple scores plus the gap scores between them. The next
// tuple B is joined when that raises the score; otherwise a back-track, a
// skip of B, a split of B or the end of the sub-chain is tried, in this
// order. Sums of scores are taken in 64 bits: a gap score can be minus
// infinity (about -2^30), and two of them with the tuple scores would not
// fit in an int.
#include "seeds/chain_assembly.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "align/quick_lanes.hpp"
#include "align/xdrop.hpp"
#include "core/fatal.hpp"
#include "seeds/alignment_acceptance.hpp"
#include "seeds/tuple_coordinates.hpp"

namespace zelk {
namespace {

class Chainer {
 public:
  Chainer(const Parameters& gp, tuple_list* tl, const std::uint8_t* query, int query_size,
          const std::uint8_t* other, int other_size, feature& f, quick_lanes::BaseScores& scores,
          PendingAcceptances& pending, const GapHint* hint = nullptr)
      : gp_(gp),
        tl_(tl),
        query_(query),
        query_size_(query_size),
        other_(other),
        other_size_(other_size),
        f_(f),
        D_(f.diag_offset),
        hint_(hint),
        scores_(scores),
        pending_(pending) {}

  void run();

 private:
  int score(const tuple* t) const {
    return DiagonalScore(gp_, query_, tuple_qstart(*t, D_), other_, tuple_ostart(*t), t->size);
  }

  // Gap score from A to B; target_score is the score of the tuple at the far
  // end of the gap, which sets the X of the X-drop.
  long long gap(const tuple* A, const tuple* B, int target_score) const {
    const int gq = tuple_qstart(*B, D_) - tuple_qend(*A, D_);
    const int go = tuple_ostart(*B) - tuple_oend(*A);
    if (gq < 0 || go < 0) {
      // A penalty per overlapping letter plus an affine gap for the diagonal shift.
      return static_cast<long long>(std::min(gq, go)) * gp_.gp_max_abs_cost + gp_.gp_gap_open +
             std::llabs(static_cast<long long>(gq) - go) * gp_.gp_gap_extend;
    }
    const TupleGap between{tuple_qend(*A, D_), gq, tuple_oend(*A), go, target_score + gp_.gp_xdrop};
    if (hint_ != nullptr && hint_->gap.p1 == between.p1 && hint_->gap.l1 == gq &&
        hint_->gap.p2 == between.p2 && hint_->gap.l2 == go && hint_->gap.X == between.X) {
      return hint_->score;
    }
    return alignment_SG_score_Border(gp_, query_, between.p1, gq, other_, between.p2, go, between.X,
                                     f_.buffer01);
  }

  bool reachable(const tuple* A, const tuple* N) const {
    return tuple_qstart(*N, D_) - tuple_qend(*A, D_) <= gp_.gp_rho &&
           tuple_ostart(*N) - tuple_oend(*A) <= gp_.gp_rho;
  }

  void close(tuple* before_run, tuple* from, tuple* to, int run_score) {
    CloseChain(gp_, tl_, before_run, from, to, run_score, query_, query_size_, other_, other_size_,
               f_, scores_, pending_);
  }
  void drop(tuple* before_run, tuple* from, tuple* to) {
    pending_.drop(f_.store, tl_, before_run, from, to);
  }

  // Looks past B for a tuple N that is better reached directly from prev;
  // when one is found, drops B up to N's predecessor and returns true.
  bool look_ahead(tuple* prev, tuple* B, int sB, long long g);

  const Parameters& gp_;
  tuple_list* tl_;
  const std::uint8_t* query_;
  int query_size_;
  const std::uint8_t* other_;
  int other_size_;
  feature& f_;
  int D_;
  const GapHint* hint_;
  quick_lanes::BaseScores& scores_;  // the quick estimates' table, shared by the lists of a call
  PendingAcceptances& pending_;      // the chains waiting for exact sides, and the releases after them
};

bool Chainer::look_ahead(tuple* prev, tuple* B, int sB, long long g) {
  tuple* pred = B;
  for (tuple* N = B->next; N != nullptr && reachable(prev, N); pred = N, N = N->next) {
    const int sN = score(N);
    if (sN <= sB) continue;
    const long long direct = gap(prev, N, sN) + sN;
    if (direct <= 0) continue;
    const long long via = g + sB + gap(B, N, sN) + sN;
    if (direct <= via) continue;
    RESOLVE_OVERLAPS(prev, N, D_, f_.diagnostics.text);
    drop(prev, B, pred);
    return true;
  }
  return false;
}

void Chainer::run() {
  tuple* first = tl_->tuples;
  if (first == nullptr) return;
  tuple* prev = first;
  tuple* before = nullptr;
  int s = score(first);
  int s_before = 0;

  while (prev->next != nullptr) {
    tuple* B = prev->next;
    const int sB = score(B);
    const long long g = gap(prev, B, sB);
    const long long joined = s + g + sB;
    const int m = std::max(s, sB);

    if (joined > m) {
      if (look_ahead(prev, B, sB, g)) continue;  // again, with prev's new next tuple
      RESOLVE_OVERLAPS(prev, B, D_, f_.diagnostics.text);
      before = prev;
      s_before = s;
      prev = B;
      s = static_cast<int>(joined);
      continue;
    }

    // Back-track: B may fit better after `before` than after prev.
    if (before != nullptr && reachable(before, B)) {
      const long long alt = s_before + gap(before, B, sB) + sB;
      if (alt >= m) {
        RESOLVE_OVERLAPS(before, B, D_, f_.diagnostics.text);
        drop(before, prev, prev);
        prev = B;
        s = static_cast<int>(alt);
        continue;
      }
    }

    // Skip B: the tuple after it may extend the sub-chain.
    tuple* N = B->next;
    if (N != nullptr && reachable(prev, N)) {
      const int sN = score(N);
      const long long alt = s + gap(prev, N, sN) + sN;
      if (alt >= std::max(s, sN)) {
        RESOLVE_OVERLAPS(prev, N, D_, f_.diagnostics.text);
        drop(prev, B, B);
        before = prev;
        s_before = s;
        prev = N;
        s = static_cast<int>(alt);
        continue;
      }
    }

    if (sB < s) {
      // Split off B, weaker than the sub-chain: alone, or not at all.
      if (sB > f_.min_score) {
        close(prev, B, B, sB);
      } else {
        drop(prev, B, B);
      }
      continue;
    }

    // End the sub-chain; B starts the next one.
    if (s > f_.min_score) {
      close(nullptr, first, prev, s);
    } else {
      drop(nullptr, first, prev);
    }
    first = prev = B;
    before = nullptr;
    s = sB;
    s_before = 0;
  }
  close(nullptr, first, prev, s);
}

// A flush that is not final stops at the fifth list still alive.
constexpr int kAliveListsPassed = 5;

bool list_alive(const tuple_list* tl, int limit) {
  for (const tuple* t = tl->tuples; t != nullptr; t = t->next) {
    if (t->end >= limit) return true;
  }
  return false;
}

}  // namespace

void FirstGapWindow::fill_for_flush(const Parameters& gp, const std::uint8_t* query,
                                    const std::uint8_t* other, const feature& f, bool final) {
  fill(gp, query, other, f, f.tl_first, f.tl_last, final, kAliveListsPassed,
       f.scan_pos - gp.gp_hit_window);
}

void FirstGapWindow::fill(const Parameters& gp, const std::uint8_t* query,
                          const std::uint8_t* other, const feature& f, tuple_list* cur,
                          const tuple_list* stop, bool final, int budget, int alive_limit) {
  clear();
  for (tuple_list* l = cur; (final ? l != nullptr : l != stop) && !full(); l = l->next) {
    if (l->tuples == nullptr) continue;
    if (!final && list_alive(l, alive_limit)) {
      if (--budget == 0) break;
      continue;
    }
    add(gp, query, other, f.diag_offset, l);
  }
}

void FirstGapWindow::add(const Parameters& gp, const std::uint8_t* query,
                         const std::uint8_t* other, int D, const tuple_list* l) {
  query_ = query;
  slot_[n_] = -1;
  const tuple* A = l->tuples;
  const tuple* B = A->next;
  if (B != nullptr) {
    const int gq = tuple_qstart(*B, D) - tuple_qend(*A, D);
    const int go = tuple_ostart(*B) - tuple_oend(*A);
    if (gq > 0 && go > 0) {
      const int sB =
          DiagonalScore(gp, query, tuple_qstart(*B, D), other, tuple_ostart(*B), B->size);
      gaps_[gaps_n_] = TupleGap{tuple_qend(*A, D), gq, tuple_oend(*A), go, sB + gp.gp_xdrop};
      slot_[n_] = gaps_n_++;
    }
  }
  lists_[n_++] = l;
}

void FirstGapWindow::score(const Parameters& gp, const std::uint8_t* query,
                           const std::uint8_t* other, std::span<int> band) {
  alignment_SG_score_Border_batch(gp, query, other, std::span(gaps_.data(), gaps_n_),
                                  std::span(scores_.data(), gaps_n_), band);
}

const GapHint* FirstGapWindow::take() {
  if (next_ >= n_) return nullptr;
  const int slot = slot_[next_++];
  if (slot < 0) return nullptr;
  taken_ = GapHint{gaps_[slot], scores_[slot]};
  return &taken_;
}

void ScoreFirstGaps(const Parameters& gp, std::span<FirstGapWindow* const> windows,
                    const std::uint8_t* base, const std::uint8_t* other, std::span<int> band) {
  std::vector<TupleGap> gaps;
  for (const FirstGapWindow* w : windows) {
    if (w->gaps_n_ == 0) continue;
    // The gaps' query offsets counted from base: the same letters.
    const int shift = static_cast<int>(w->query_ - base);
    for (int k = 0; k < w->gaps_n_; ++k) {
      TupleGap g = w->gaps_[static_cast<std::size_t>(k)];
      g.p1 += shift;
      gaps.push_back(g);
    }
  }
  std::vector<int> scores(gaps.size());
  alignment_SG_score_Border_batch(gp, base, other, gaps, scores, band);
  std::size_t i = 0;
  for (FirstGapWindow* w : windows) {
    for (int k = 0; k < w->gaps_n_; ++k) w->scores_[static_cast<std::size_t>(k)] = scores[i++];
  }
}

int DiagonalScore(const Parameters& gp, const std::uint8_t* query, int qpos,
                  const std::uint8_t* other, int opos, int length) {
  const auto& M = gp.gp_substitution_matrix;
  int sum = 0;
  for (int i = 0; i < length; ++i) sum += M[other[opos + i]][query[qpos + i]];
  return sum;
}

void RESOLVE_OVERLAPS(tuple* A, tuple* B, int diag_offset, std::FILE* log) {
  const int D = diag_offset;
  if (tuple_qend(*B, D) < tuple_qstart(*A, D) || tuple_oend(*B) < tuple_ostart(*A)) {
    print_warning(log, "negative tuple size in RESOLVE_OVERLAPS");
    DisplayTuple(log, A);
    DisplayTuple(log, B);
    std::fflush(log);
    return;
  }
  const int overlap_q = tuple_qend(*A, D) - tuple_qstart(*B, D);
  const int overlap_o = tuple_oend(*A) - tuple_ostart(*B);
  if (overlap_q <= 0 && overlap_o <= 0) return;
  const int L = std::max(overlap_q, overlap_o);
  B->size = std::max(0, B->size - L);
  if (A->size >= L) {
    A->end -= L;
    A->size -= L;
  } else {
    A->end -= A->size;
    A->size = 0;
  }
}

void ChainTupleList(const Parameters& gp, tuple_list* tl, const std::uint8_t* query, int query_size,
                    const std::uint8_t* other, int other_size, feature& f) {
  quick_lanes::BaseScores scores;
  PendingAcceptances pending;
  Chainer(gp, tl, query, query_size, other, other_size, f, scores, pending).run();
  pending.settle(gp, f);
}

void ChainTupleLists(const Parameters& gp, std::span<tuple_list* const> lists,
                     const std::uint8_t* query, int query_size, const std::uint8_t* other,
                     int other_size, feature& f, const std::function<void(std::size_t)>& done) {
  FirstGapWindow window;
  quick_lanes::BaseScores scores;
  PendingAcceptances pending;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (!window.holds(lists[i])) {
      window.clear();
      for (std::size_t k = i; k < lists.size() && !window.full(); ++k) {
        window.add(gp, query, other, f.diag_offset, lists[k]);
      }
      window.score(gp, query, other, f.buffer01);
    }
    Chainer(gp, lists[i], query, query_size, other, other_size, f, scores, pending, window.take())
        .run();
    pending.settle(gp, f);
    done(i);
  }
}

void FlushTupleLists(const Parameters& gp, const std::uint8_t* query, int query_size,
                     const std::uint8_t* other, int other_size, int final_flag, feature& f,
                     FirstGapWindow* ahead, PendingAcceptances* pending) {
  tuple_list* cur = f.tl_first;
  tuple_list* pred = f.tl_first;
  tuple_list* stop = f.tl_last;
  int budget = kAliveListsPassed;
  const int alive_limit = f.scan_pos - gp.gp_hit_window;
  const bool final = final_flag != 0;
  FirstGapWindow own;
  FirstGapWindow& window = ahead != nullptr ? *ahead : own;
  quick_lanes::BaseScores scores;
  PendingAcceptances own_pending;
  PendingAcceptances& waiting = pending != nullptr ? *pending : own_pending;

  while (final ? cur != nullptr : cur != stop) {
    if (cur->tuples == nullptr) {  // the head list
      pred = cur;
      cur = cur->next;
      continue;
    }
    if (!final && list_alive(cur, alive_limit)) {
      if (--budget == 0) break;
      pred = cur;
      cur = cur->next;
      continue;
    }
    if (!window.holds(cur)) {
      window.fill(gp, query, other, f, cur, stop, final, budget, alive_limit);
      window.score(gp, query, other, f.buffer01);
    }
    ++f.nb_align_tested;
    Chainer(gp, cur, query, query_size, other, other_size, f, scores, waiting, window.take()).run();
    // Alone, a flush has too few waiting chains to fill lanes, and logging
    // all its later releases would cost more: it settles list by list.
    if (pending == nullptr) {
      own_pending.settle(gp, f);
    } else if (!pending->empty()) {
      // The list's last tuples go back to the store in their turn.
      pending->release(f.store, cur->tuples);
      cur->tuples = nullptr;
    }
    RemoveTupleList(f.store, &cur, &pred, final ? &f.tl_last : &stop);
  }
}

}  // namespace zelk
