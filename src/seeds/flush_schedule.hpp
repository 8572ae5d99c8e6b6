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

// Calls on_flush(P, final) at each flush of the scan of a chunk of `len`
// positions, then on_list(i) for every list i that this flush takes, in the
// order taken; the final flush (P = len) takes every list left.
template <class OnFlush, class OnList>
void replay_flushes(const std::vector<ListLife>& lists, int len, int hit_window, OnFlush&& on_flush,
                    OnList&& on_list) {
  std::vector<int> pending;  // created, not yet taken, in creation order
  std::size_t created = 0;
  for (int P = 0; P < len; P += kFlushPeriod) {
    while (created < lists.size() && lists[created].created <= P) {
      pending.push_back(static_cast<int>(created++));
    }
    on_flush(P, false);
    const int newest = static_cast<int>(created) - 1;
    const int alive_limit = P - hit_window;
    int budget = 5;
    std::size_t kept = 0;
    std::size_t i = 0;
    for (; i < pending.size(); ++i) {
      const int l = pending[i];
      if (l == newest) break;
      if (lists[static_cast<std::size_t>(l)].last_end >= alive_limit) {
        pending[kept++] = l;
        if (--budget == 0) {
          ++i;
          break;
        }
        continue;
      }
      on_list(l);
    }
    for (; i < pending.size(); ++i) pending[kept++] = pending[i];
    pending.resize(kept);
  }
  while (created < lists.size()) pending.push_back(static_cast<int>(created++));
  on_flush(len, true);
  for (const int l : pending) on_list(l);
}

}  // namespace zelk
