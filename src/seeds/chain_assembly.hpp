// Chain assembly: finished tuple lists are chained (joined where the X-drop
// score between tuples allows it), split into sub-chains and closed.
//
// Tuples are still in their tuple list here: their diagonals carry the
// feature's diag_offset (see seeds/tuple_coordinates.hpp). The query chunk is
// the first sequence of every X-drop call, the other chunk the second.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "align/xdrop.hpp"
#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "seeds/alignment_acceptance.hpp"

namespace zelk {

// A gap score computed ahead of the chainer. Only a memo: the chainer takes
// it for a gap with the same offsets, lengths and X, which has that score.
struct GapHint {
  TupleGap gap;
  int score;
};

// The next lists that chain assembly will take (those FlushTupleLists
// selects, or the lists given to ChainTupleLists), with the gap between the
// first two tuples of each scored in one batch: most gaps swept by chain
// assembly are these, and the batch sweeps them eight at a time. A flush
// fills and scores its own window; the chunks of a batch, which have only a
// few lists each at a flush point, fill theirs first and score them all
// together (ScoreFirstGaps), so that the lanes are full.
class FirstGapWindow {
 public:
  // Whether the window holds cur as its next list.
  bool holds(const tuple_list* cur) const { return next_ < n_ && lists_[next_] == cur; }

  // Fills the window, unscored, with the lists that the next
  // FlushTupleLists of f with `final` will take first (f's lists, scan
  // position and diagonal offset as they stand).
  void fill_for_flush(const Parameters& gp, const std::uint8_t* query, const std::uint8_t* other,
                      const feature& f, bool final);
  // Fills the window, unscored, with the lists from cur on that the flush
  // loop will assemble, given its final flag, end, remaining budget and
  // alive limit.
  void fill(const Parameters& gp, const std::uint8_t* query, const std::uint8_t* other,
            const feature& f, tuple_list* cur, const tuple_list* stop, bool final, int budget,
            int alive_limit);

  void clear() {
    n_ = 0;
    next_ = 0;
    gaps_n_ = 0;
  }
  bool full() const { return n_ == kWindow; }
  // The number of first gaps to score.
  int gaps() const { return gaps_n_; }
  // Puts list l next in the window.
  void add(const Parameters& gp, const std::uint8_t* query, const std::uint8_t* other, int D,
           const tuple_list* l);
  // Scores the gaps of the lists added.
  void score(const Parameters& gp, const std::uint8_t* query, const std::uint8_t* other,
             std::span<int> band);

  // The hint of the window's next list (null when its first gap is not swept); moves on.
  const GapHint* take();

 private:
  friend void ScoreFirstGaps(const Parameters&, std::span<FirstGapWindow* const>,
                             const std::uint8_t*, const std::uint8_t*, std::span<int>);
  static constexpr int kWindow = 256;
  const std::uint8_t* query_ = nullptr;  // the query of the gaps' first offsets
  std::array<const tuple_list*, kWindow> lists_;
  std::array<int, kWindow> slot_;
  std::array<TupleGap, kWindow> gaps_;
  std::array<int, kWindow> scores_;
  GapHint taken_{};
  int n_ = 0;
  int next_ = 0;
  int gaps_n_ = 0;
};

// Scores the gaps of several filled windows in one batch, with the same
// scores as each window's own score(). Their queries all lie in one array,
// at or after `base`, with their ends less than 2^31 letters from it (the
// chunks of a batch on one strand).
void ScoreFirstGaps(const Parameters& gp, std::span<FirstGapWindow* const> windows,
                    const std::uint8_t* base, const std::uint8_t* other, std::span<int> band);

// Processes the finished tuple lists of f (all of them when final_flag is 1).
// Without the final flag, the newest list is never touched and the pass ends
// at the fifth list that a later hit could still reach (a tuple ending at or
// after f.scan_pos - gp_hit_window). Adds 1 to nb_align_tested per list.
// `ahead`: a window filled for this flush (fill_for_flush, same feature
// state and final flag) and scored, used in place of the flush's first one.
// `pending`: where the chains that wait for exact sides go, settled by the
// caller (the flushes of several chunks together); without it the flush
// settles its own after each list.
void FlushTupleLists(const Parameters& gp, const std::uint8_t* query, int query_size,
                     const std::uint8_t* other, int other_size, int final_flag, feature& f,
                     FirstGapWindow* ahead = nullptr, PendingAcceptances* pending = nullptr);

// Assembles one tuple list: every closed sub-chain goes to CloseChain; tuples
// that fit no sub-chain are freed. What is left stays in tl's chain.
void ChainTupleList(const Parameters& gp, tuple_list* tl, const std::uint8_t* query, int query_size,
                    const std::uint8_t* other, int other_size, feature& f);

// ChainTupleList of each list in turn (the same results), with the first
// gap of the lists scored in batches as FlushTupleLists scores them; done(i)
// runs after list i.
void ChainTupleLists(const Parameters& gp, std::span<tuple_list* const> lists,
                     const std::uint8_t* query, int query_size, const std::uint8_t* other,
                     int other_size, feature& f, const std::function<void(std::size_t)>& done);

// Ungapped score of query[qpos, qpos + length) against other[opos, ...), the
// other letter giving the matrix row; 0 for a length below 1.
int DiagonalScore(const Parameters& gp, const std::uint8_t* query, int qpos,
                  const std::uint8_t* other, int opos, int length);

// Trims A (the earlier tuple) and B so that they no longer overlap on either
// sequence: both lose the larger of the two overlaps. When B ends before A
// starts, warns on `log` (with both tuples) instead.
void RESOLVE_OVERLAPS(tuple* A, tuple* B, int diag_offset, std::FILE* log);

}  // namespace zelk
