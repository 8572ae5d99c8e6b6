// The ordered replay that both levels of the parallel search share: units
// (strands of query chunks, or subject chunks of one strand) run on several
// threads, and the calling thread takes them back in the serial order, as
// though they had run one after another. The units are independent: each
// has its own threshold, and the output limit (-O) only cuts the written
// list, so nothing a unit finds depends on the units before it. From the
// first unit whose run failed, the caller redoes the rest in the serial way,
// so that the error ends the run where the serial run would end it.
#pragma once

#include <functional>

namespace zelk {

// Runs run(unit, worker) for units 0 .. units - 1 on up to `threads`
// threads (worker 0 is the calling thread). On the calling thread, in unit
// order, each unit whose run ended without an error is handed to
// accept(unit); the first failed unit stops the replay (the running units
// are waited for). Returns the number of units accepted: the caller redoes
// the others, from that one on.
int run_ordered_replay(int units, int threads, const std::function<void(int unit, int worker)>& run,
                       const std::function<void(int unit)>& accept);

}  // namespace zelk
