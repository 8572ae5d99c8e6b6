// The order in which the scan of one chunk hands its tuple lists to chain
// assembly, worked out afterwards from two figures per list.
//
// FlushTupleLists runs at every scan position P that is a multiple of 16384
// (0 included) and once more at the chunk's end. A non-final call takes the
// lists in creation order, never the newest one, passes over the lists still
// alive (a tuple ending at or after P - gp_hit_window) and stops at the fifth
// of them. Tuple ends only grow while a list is scanned, and a list that is
// not alive at P can never be reached by a later hit (hit_window exceeds
// rho), so "alive at P" is "created at P or before, and its largest tuple end
// is at least P - hit_window", whatever happens after P. The schedule of a
// chunk is therefore fixed by each list's creation position and final
// largest end, which lets the lists be assembled anywhere, in any order, and
// their results be put back in the serial order.
#pragma once

#include <cstddef>
#include <vector>

namespace zelk {

inline constexpr int kFlushPeriod = 16384;

// One tuple list of a scan, in creation order.
struct ListLife {
  int created = 0;   // scan position whose hits created the list
  int last_end = 0;  // the largest tuple end the list reached
};

// The flushes of a chunk of `len` positions replayed step by step, as the
// lists' lives become known (a split scan learns them range after range).
class FlushReplay {
 public:
  FlushReplay(int len, int hit_window) : len_(len), hit_window_(hit_window) {}

  // Replays the non-final flushes whose lists are known: `lists` holds
  // every list created up to position `known` (maybe later ones too), and
  // settled(i) says whether list i's last_end is final. A flush that would
  // read a life not yet settled waits for a later call, and so do the ones
  // after it. For each flush P: on_flush(P, false), then on_list(i) for
  // every list i it takes, in the order taken.
  template <class Settled, class OnFlush, class OnList>
  void advance(const std::vector<ListLife>& lists, int known, Settled&& settled, OnFlush&& on_flush,
               OnList&& on_list) {
    for (; P_ < len_ && P_ <= known; P_ += kFlushPeriod) {
      while (created_ < lists.size() && lists[created_].created <= P_) {
        pending_.push_back(static_cast<int>(created_++));
      }
      if (!pass<false>(lists, settled, on_list)) return;
      on_flush(P_, false);
      pass<true>(lists, settled, on_list);
    }
  }

  // The flushes left, every list known and settled, then the final flush
  // (P = len), which takes every list left.
  template <class OnFlush, class OnList>
  void finish(const std::vector<ListLife>& lists, OnFlush&& on_flush, OnList&& on_list) {
    advance(
        lists, len_, [](int) { return true; }, on_flush, on_list);
    while (created_ < lists.size()) pending_.push_back(static_cast<int>(created_++));
    on_flush(len_, true);
    for (const int l : pending_) on_list(l);
    pending_.clear();
  }

 private:
  // The pass of flush P_ over the pending lists, in creation order: it never
  // takes the newest, passes over the alive ones and stops at the fifth of
  // them. kTake: takes the others; else only tells whether every life it
  // reads is settled.
  template <bool kTake, class Settled, class OnList>
  bool pass(const std::vector<ListLife>& lists, Settled& settled, OnList& on_list) {
    const int newest = static_cast<int>(created_) - 1;
    const int alive_limit = P_ - hit_window_;
    int budget = 5;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < pending_.size(); ++i) {
      const int l = pending_[i];
      if (l == newest) break;
      if (!kTake && !settled(l)) return false;
      if (lists[static_cast<std::size_t>(l)].last_end >= alive_limit) {
        if (kTake) pending_[kept++] = l;
        if (--budget == 0) {
          ++i;
          break;
        }
        continue;
      }
      if (kTake) on_list(l);
    }
    if (kTake) {
      for (; i < pending_.size(); ++i) pending_[kept++] = pending_[i];
      pending_.resize(kept);
    }
    return true;
  }

  int len_;
  int hit_window_;
  int P_ = 0;                 // the next flush
  std::size_t created_ = 0;   // lists created up to the last flush replayed
  std::vector<int> pending_;  // created, not yet taken, in creation order
};

// Calls on_flush(P, final) at each flush of the scan of a chunk of `len`
// positions, then on_list(i) for every list i that this flush takes, in the
// order taken; the final flush (P = len) takes every list left.
template <class OnFlush, class OnList>
void replay_flushes(const std::vector<ListLife>& lists, int len, int hit_window, OnFlush&& on_flush,
                    OnList&& on_list) {
  FlushReplay(len, hit_window).finish(lists, on_flush, on_list);
}

}  // namespace zelk
