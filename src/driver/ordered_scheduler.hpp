// A small work scheduler for units that may run in any order but whose
// results must be taken in their serial order. Threads take the next
// unstarted unit; the calling thread is one of them and, between its own
// units, hands every finished unit to the consumer, strictly in unit order.
#pragma once

#include <exception>
#include <functional>

namespace zelk {

// Runs work(unit, worker) for units 0 .. units - 1 on `threads` threads
// (worker 0 is the calling thread, workers 1 .. threads - 1 are started here;
// at most `units` threads in all). consume(unit, error) runs on the calling
// thread for units 0, 1, 2, ... in order, each once its work has ended;
// `error` holds what the work threw, if anything. When consume returns false
// no further unit is started and the running ones are waited for. Returns
// the number of units handed to consume. An exception thrown by consume stops the workers the same
// way and is passed on.
int run_in_order(int units, int threads, const std::function<void(int unit, int worker)>& work,
                 const std::function<bool(int unit, std::exception_ptr error)>& consume);

}  // namespace zelk
