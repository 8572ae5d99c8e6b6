#include "seeds/split_scan_threads.hpp"

#include <stdio_ext.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/diagnostics.hpp"
#include "seeds/split_scan.hpp"

namespace zelk {
namespace {

// The digests the runs publish at the points of their ranges, and the wait
// of the earlier runs for them. A range's points are published in order by
// the one run that scans it as its own, which never waits while it does, so
// every wait ends.
class DigestBoard {
 public:
  explicit DigestBoard(const RangePlan& plan) : ranges_(static_cast<std::size_t>(plan.ranges())) {
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
      ranges_[i].digests.resize(plan.points[i].size());
    }
  }

  void publish(int range, int point, int run, ScanDigest&& d) {
    std::lock_guard<std::mutex> lock(mutex_);
    Range& r = ranges_[static_cast<std::size_t>(range)];
    r.digests[static_cast<std::size_t>(point)] = std::move(d);
    r.run = run;
    r.published = point + 1;
    changed_.notify_all();
  }
  // No more digests will come for this range (its run ended, or failed).
  void close(int range) {
    std::lock_guard<std::mutex> lock(mutex_);
    ranges_[static_cast<std::size_t>(range)].closed = true;
    changed_.notify_all();
  }
  // The digest at point `point` of range `range`, or none if it will never come.
  PublishedDigest wait(int range, int point) {
    const Range& r = ranges_[static_cast<std::size_t>(range)];
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return r.published > point || r.closed; });
    if (r.published <= point) return {};
    return {&r.digests[static_cast<std::size_t>(point)], r.run};
  }

 private:
  struct Range {
    std::vector<ScanDigest> digests;
    int published = 0;
    int run = -1;
    bool closed = false;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Range> ranges_;
};

// Which ranges have a run: thread t starts with range t; every other range
// goes to the first thread that asks for one, or to the run that reaches it
// before anybody has taken it.
class RangeClaims {
 public:
  RangeClaims(int ranges, int threads) : taken_(static_cast<std::size_t>(ranges)), next_(threads) {
    for (int t = 0; t < threads; ++t) taken_[static_cast<std::size_t>(t)].store(1);
  }
  bool take(int range) {
    char free = 0;
    return taken_[static_cast<std::size_t>(range)].compare_exchange_strong(free, 1);
  }
  // The first range nobody has taken, taken; -1 when there is none.
  int next() {
    for (;;) {
      const int r = next_.fetch_add(1);
      if (r >= static_cast<int>(taken_.size())) return -1;
      if (take(r)) return r;
    }
  }

 private:
  std::vector<std::atomic<char>> taken_;
  std::atomic<int> next_;
};

// The stitch taken as far as the ended runs allow, by the thread that ends
// a run, so that little of it is left once the last run ends. One thread
// at a time stitches; a run that ends meanwhile is taken by it.
class StitchAsRunsEnd {
 public:
  StitchAsRunsEnd(RangeStitch& stitch, const std::vector<RangeOutcome>& outcomes)
      : stitch_(stitch), outcomes_(outcomes), state_(outcomes.size(), kRunning) {}

  // Run r has ended (its outcome is written), or failed.
  void ended(int r, bool failed) {
    std::unique_lock<std::mutex> lock(mutex_);
    state_[static_cast<std::size_t>(r)] = failed ? kFailed : kEnded;
    if (busy_) return;
    busy_ = true;
    while (!broken_ && stitch_.next_run() >= 0) {
      const State run = state_[static_cast<std::size_t>(stitch_.next_run())];
      if (run == kRunning) break;
      const int later = run == kFailed ? -1 : stitch_.needs(outcomes_);
      const State next = later < 0 ? kEnded : state_[static_cast<std::size_t>(later)];
      if (next == kRunning) break;
      if (run == kFailed || next == kFailed) {
        broken_ = true;  // the chunk is scanned again serially
        break;
      }
      lock.unlock();
      try {
        stitch_.take(outcomes_);
      } catch (...) {
        broken_ = true;
        error_ = std::current_exception();
      }
      lock.lock();
    }
    busy_ = false;
  }
  // What the stitch threw, if anything (every run has ended).
  std::exception_ptr error() const { return error_; }

 private:
  enum State : char { kRunning, kEnded, kFailed };
  RangeStitch& stitch_;
  const std::vector<RangeOutcome>& outcomes_;
  std::mutex mutex_;
  std::vector<State> state_;
  bool busy_ = false;
  bool broken_ = false;
  std::exception_ptr error_;
};

constexpr int feature::*kScanCounters[] = {
    &feature::nb_single_hit,   &feature::nb_single_hit_tests, &feature::nb_single_hit_exts,
    &feature::nb_chains_built, &feature::nb_align_tested,     &feature::nb_align_detected};

// What range 0 changes in the strand's feature, put back before the replay.
struct StrandState {
  MA* first;
  MA* last;
  std::array<int, 6> counters{};
  Diagnostics diagnostics;

  explicit StrandState(const feature& f)
      : first(f.MA_first), last(f.MA_last), diagnostics(f.diagnostics) {
    for (std::size_t k = 0; k < counters.size(); ++k) counters[k] = f.*kScanCounters[k];
  }
  void restore(feature& f) const {
    f.MA_first = first;
    f.MA_last = last;
    for (std::size_t k = 0; k < counters.size(); ++k) f.*kScanCounters[k] = counters[k];
    f.diagnostics = diagnostics;
  }
};

}  // namespace

RunText::~RunText() {
  if (file_ != nullptr) std::fclose(file_);
}

std::FILE* RunText::open() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  text_.clear();
  lost_ = false;
  file_ = fopencookie(
      this, "w", {.read = nullptr, .write = &RunText::write, .seek = nullptr, .close = nullptr});
  if (file_ == nullptr || std::setvbuf(file_, nullptr, _IONBF, 0) != 0) {
    throw std::runtime_error("text stream");
  }
  __fsetlocking(file_, FSETLOCKING_BYCALLER);
  return file_;
}

ssize_t RunText::write(void* cookie, const char* data, std::size_t size) {
  RunText& t = *static_cast<RunText*>(cookie);
  try {
    t.text_.append(data, size);
  } catch (...) {
    t.lost_ = true;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

StrandExchange::StrandExchange(int helpers) {
  for (Side& s : sides_) {
    s.guest_features.resize(static_cast<std::size_t>(std::max(helpers, 0)) + 1);
    for (std::size_t h = 1; h < s.guest_features.size(); ++h)
      s.guest_features[h].reset(InitFeature());
  }
}

void StrandExchange::open(int strand, GuestWork work) {
  std::lock_guard<std::mutex> lock(mutex_);
  Side& s = sides_[strand];
  s.work = std::move(work);
  s.open = true;
}

void StrandExchange::close(int strand, feature& f) {
  std::unique_lock<std::mutex> lock(mutex_);
  Side& s = sides_[strand];
  s.open = false;
  left_.wait(lock, [&] { return s.guests == 0; });
  s.work = nullptr;
  for (std::size_t h = 1; h < s.guest_features.size(); ++h) {
    feature* const g = s.guest_features[h].get();
    f.time_chain += g->time_chain;
    f.time_align += g->time_align;
    g->time_chain = g->time_align = 0;
  }
}

void StrandExchange::help(int strand, int helper) {
  Side& s = sides_[1 - strand];
  const std::size_t h = static_cast<std::size_t>(helper);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!s.open || h >= s.guest_features.size()) return;
    ++s.guests;
  }
  // The work stays set while a guest is in: close waits for it.
  s.work(*s.guest_features[h]);
  std::lock_guard<std::mutex> lock(mutex_);
  --s.guests;
  left_.notify_all();
}

std::vector<std::unique_ptr<feature>> StrandExchange::take_features() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::unique_ptr<feature>> all;
  for (Side& s : sides_) {
    for (std::unique_ptr<feature>& g : s.guest_features) {
      if (g != nullptr) all.push_back(std::move(g));
    }
    s.guest_features.clear();
  }
  return all;
}

int split_ranges(const Parameters& gp, const ScanThreads& threads, int len) {
  if (gp.gp_hitcriterion == 1 || threads.helpers.empty()) return 1;
  const int n =
      (static_cast<int>(threads.helpers.size()) + 1) * std::max(1, threads.ranges_per_thread);
  return std::max(1, std::min(n, len / kMinSplitRange));
}

template <ScanMode kMode>
bool split_scan_chunk(const Parameters& gp, const std::vector<int>& delta_shift,
                      const QueryIndex& qi, const std::uint8_t* query, int query_size,
                      const std::uint8_t* other, int len, double dots_base, double dots_total,
                      HitDetector<kMode>& det, const ScanThreads& threads, feature& f) {
  const int n = split_ranges(gp, threads, len);
  if (n < 2) return false;
  const RangePlan plan = RangePlan::make(len, n);
  const int nb_threads = std::min(n, static_cast<int>(threads.helpers.size()) + 1);

  const StrandState before(f);
  std::vector<Diagnostics> helper_sinks;
  std::vector<feature*> features{&f};
  for (int t = 1; t < nb_threads; ++t) {
    feature& h = *threads.helpers[static_cast<std::size_t>(t - 1)];
    helper_sinks.push_back(h.diagnostics);
    h.work_for(f);
    for (int feature::*c : kScanCounters) h.*c = 0;
    features.push_back(&h);
  }
  f.MA_first = f.MA_last = nullptr;
  det.set_chunk(query, other, len);

  // Each run writes its text to a buffer of its own and draws no dots.
  DigestBoard board(plan);
  RangeClaims claims(n, nb_threads);
  std::vector<RangeOutcome> outcomes(static_cast<std::size_t>(n));
  std::vector<RunText> texts(static_cast<std::size_t>(n));
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
  RangeStitch stitch(len, gp.gp_hit_window);
  StitchAsRunsEnd stitching(stitch, outcomes);
  const int dots_limit = f.dots_limit;
  f.dots_limit = 0;
  // Thread t (or a guest, first = -1) scans range `first`, then the ranges
  // nobody has taken, on wf; det is the strand's detector for thread 0, or
  // none: the thread's own rings are then made on it, at its first range.
  const ScanState for_guests = f;
  auto scan_ranges = [&](feature& wf, HitDetector<kMode>* d, int first) {
    std::unique_ptr<HitDetector<kMode>> own_detector;
    bool used = false;
    for (int r = first >= 0 ? first : claims.next(); r >= 0; r = claims.next()) {
      const std::size_t ri = static_cast<std::size_t>(r);
      std::vector<int> owned{r};
      try {
        if (d == nullptr) {
          own_detector = std::make_unique<HitDetector<kMode>>(gp, delta_shift, query_size, wf);
          d = own_detector.get();
          d->set_chunk(query, other, len);
        } else if (used) {
          d->reset_all();
        }
        used = true;
        wf.nb_single_hit = wf.nb_single_hit_tests = wf.nb_single_hit_exts = 0;
        wf.diagnostics = {texts[ri].open(), before.diagnostics.dots};
        RangeRun<kMode> run(gp, qi, query, query_size, other, len, *d, wf, texts[ri].text());
        outcomes[ri] = run.run(
            plan, r,
            [&](int m) {
              if (!claims.take(m)) return false;
              owned.push_back(m);
              return true;
            },
            [&](int m, int point, ScanDigest&& dg) { board.publish(m, point, r, std::move(dg)); },
            [&](int m, int point) { return board.wait(m, point); });
        if (texts[ri].lost()) throw std::runtime_error("text lost");
      } catch (...) {
        errors[ri] = std::current_exception();
      }
      for (const int m : owned) board.close(m);
      stitching.ended(r, errors[ri] != nullptr);
    }
  };
  StrandExchange* const exchange = threads.exchange;
  if (exchange != nullptr) {
    exchange->open(f.reverse, [&](feature& guest) {
      const Diagnostics sinks = guest.diagnostics;
      guest.work_for(for_guests);
      guest.last_clock = thread_cpu_clock();
      scan_ranges(guest, nullptr, -1);
      guest.diagnostics = sinks;
    });
  }
  threads.run_together(
      nb_threads,
      [&](int t) {
        feature& wf = *features[static_cast<std::size_t>(t)];
        if (t != 0) wf.last_clock = thread_cpu_clock();
        scan_ranges(wf, t == 0 ? &det : nullptr, t);
        if (t != 0 && exchange != nullptr) exchange->help(for_guests.reverse, t);
      },
      [&](int t) {
        // The other runs then scan on through this range, and the chunk is
        // scanned again serially.
        errors[static_cast<std::size_t>(t)] = std::make_exception_ptr(std::runtime_error("thread"));
        board.close(t);
        stitching.ended(t, true);
      });
  if (exchange != nullptr) exchange->close(for_guests.reverse, f);
  for (int t = 1; t < nb_threads; ++t) {
    feature& h = *features[static_cast<std::size_t>(t)];
    f.time_chain += h.time_chain;
    f.time_align += h.time_align;
    h.time_chain = h.time_align = 0;
    h.diagnostics = helper_sinks[static_cast<std::size_t>(t - 1)];
  }
  before.restore(f);
  f.dots_limit = dots_limit;
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  for (const std::exception_ptr& e : errors) {
    if (e) return false;
  }

  if (stitching.error()) return false;
  std::vector<std::string_view> run_texts;
  for (const RunText& t : texts) run_texts.push_back(t.text());
  stitch.finish(outcomes, run_texts, f, [&](int P) { PrintDots(dots_base + P, dots_total, f); });
  f.scan_pos = len;
  f.last_clock = thread_cpu_clock();
  return true;
}

template bool split_scan_chunk<ScanMode::kAssemble>(const Parameters&, const std::vector<int>&,
                                                    const QueryIndex&, const std::uint8_t*, int,
                                                    const std::uint8_t*, int, double, double,
                                                    HitDetector<ScanMode::kAssemble>&,
                                                    const ScanThreads&, feature&);
template bool split_scan_chunk<ScanMode::kReverse>(const Parameters&, const std::vector<int>&,
                                                   const QueryIndex&, const std::uint8_t*, int,
                                                   const std::uint8_t*, int, double, double,
                                                   HitDetector<ScanMode::kReverse>&,
                                                   const ScanThreads&, feature&);
template bool split_scan_chunk<ScanMode::kSelf>(const Parameters&, const std::vector<int>&,
                                                const QueryIndex&, const std::uint8_t*, int,
                                                const std::uint8_t*, int, double, double,
                                                HitDetector<ScanMode::kSelf>&, const ScanThreads&,
                                                feature&);

}  // namespace zelk
