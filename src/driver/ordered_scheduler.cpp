/*
 * The calling thread and the started workers draw unit numbers from one counter and record each
 * finished unit, all under one mutex. The caller consumes the next unit in order if it is done,
 * otherwise runs another one, and waits when none is left to take.
 */
#include "driver/ordered_scheduler.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk {
namespace {

class Schedule {
 public:
  Schedule(int units, const std::function<void(int, int)>& work)
      : units_(units),
        work_(work),
        done_(static_cast<std::size_t>(units), 0),
        errors_(static_cast<std::size_t>(units)) {}

  // Takes the next unit, or -1 when none is left or the schedule stopped.
  // Called with the lock held.
  int take() {
    if (stopped_ || next_ >= units_) return -1;
    return next_++;
  }

  // Runs one unit without the lock and records its end.
  void run(std::unique_lock<std::mutex>& lock, int unit, int worker) {
    // Unlocked so that units can overlap. Everything thrown is caught, since an exception leaving
    // a worker thread would terminate the process.
    lock.unlock();
    std::exception_ptr error;
    try {
      work_(unit, worker);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    done_[static_cast<std::size_t>(unit)] = 1;
    errors_[static_cast<std::size_t>(unit)] = error;
    changed_.notify_all();
  }

  void worker_loop(int worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (int unit = take(); unit >= 0; unit = take()) run(lock, unit, worker);
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }

  int units_;
  // A reference: the callable must outlive the threads, which run_in_order joins before it
  // returns.
  const std::function<void(int, int)>& work_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char> done_;
  std::vector<std::exception_ptr> errors_;
  int next_ = 0;
  bool stopped_ = false;
};

// Stops the schedule and joins the started threads, also when the consumer
// throws.
struct Joiner {
  Schedule& schedule;
  std::vector<std::thread> threads;
  ~Joiner() {
    schedule.stop();
    for (std::thread& t : threads) t.join();
  }
};

}  // namespace

int run_in_order(int units, int threads, const std::function<void(int unit, int worker)>& work,
                 const std::function<bool(int unit, std::exception_ptr error)>& consume) {
  if (units <= 0) return 0;
  Schedule s(units, work);
  // Declared between s and the lock, so it is destroyed between them: the mutex is already free
  // when stop() takes it, and the threads have ended before s goes.
  Joiner joiner{s, {}};
  // With 8 threads and 3 units, workers is 3 and two threads are started; a count of 0 or less
  // leaves the caller alone.
  const int workers = std::clamp(threads, 1, units);
  joiner.threads.reserve(static_cast<std::size_t>(workers - 1));
  for (int w = 1; w < workers; ++w) joiner.threads.emplace_back([&s, w] { s.worker_loop(w); });

  std::unique_lock<std::mutex> lock(s.mutex_);
  int consumed = 0;
  while (consumed < units) {
    if (s.done_[static_cast<std::size_t>(consumed)]) {
      const std::exception_ptr error = s.errors_[static_cast<std::size_t>(consumed)];
      lock.unlock();
      const bool go_on = consume(consumed, error);
      lock.lock();
      ++consumed;
      if (!go_on) {
        s.stopped_ = true;
        break;
      }
      continue;
    }
    const int unit = s.take();
    if (unit >= 0) {
      s.run(lock, unit, 0);
    } else {
      // Here the awaited unit is still running on another worker. The loop tests done_ again after
      // waking, so a spurious wake-up does no harm.
      s.changed_.wait(lock);
    }
  }
  lock.unlock();
  return consumed;
}

}  // namespace zelk
