#include "seeds/split_scan_threads.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "core/diagnostics.hpp"
#include "seeds/split_scan.hpp"

namespace zelk {
namespace {

// The digests the runs publish at their own points, and the wait of the
// earlier runs for them. A run publishes its points in order and never waits
// while it scans its own range, so every wait ends.
class DigestBoard {
 public:
  explicit DigestBoard(const RangePlan& plan)
      : digests_(static_cast<std::size_t>(plan.ranges())),
        published_(static_cast<std::size_t>(plan.ranges()), 0),
        closed_(static_cast<std::size_t>(plan.ranges()), 0) {
    for (int i = 0; i < plan.ranges(); ++i) {
      digests_[static_cast<std::size_t>(i)].resize(plan.points[static_cast<std::size_t>(i)].size());
    }
  }

  void publish(int run, int point, ScanDigest&& d) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t r = static_cast<std::size_t>(run);
    digests_[r][static_cast<std::size_t>(point)] = std::move(d);
    published_[r] = point + 1;
    changed_.notify_all();
  }
  // No more digests will come from this run (it ended, or failed).
  void close(int run) {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_[static_cast<std::size_t>(run)] = 1;
    changed_.notify_all();
  }
  // Run `run`'s digest at its point `point`, or null if it will never come.
  const ScanDigest* wait(int run, int point) {
    const std::size_t r = static_cast<std::size_t>(run);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return published_[r] > point || closed_[r] != 0; });
    return published_[r] > point ? &digests_[r][static_cast<std::size_t>(point)] : nullptr;
  }
  // After every run has ended.
  std::vector<ScanDigest> take(int run) {
    return std::move(digests_[static_cast<std::size_t>(run)]);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<ScanDigest>> digests_;
  std::vector<int> published_;
  std::vector<char> closed_;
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

// Sets a helper up for the chunk as f is.
void prepare_helper(const feature& f, feature& h) {
  h.query = f.query;
  h.query_size = f.query_size;
  h.reverse = f.reverse;
  h.query_chunk = f.query_chunk;
  h.chunk = f.chunk;
  h.diag_offset = f.diag_offset;
  h.min_score = f.min_score;
  h.dots_limit = 0;
  h.MA_first = h.MA_last = nullptr;
  for (int feature::*c : kScanCounters) h.*c = 0;
}

}  // namespace

int split_ranges(const Parameters& gp, const ScanThreads& threads, int len) {
  if (gp.gp_hitcriterion == 1 || threads.helpers.empty()) return 1;
  const int n = static_cast<int>(threads.helpers.size()) + 1;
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

  const StrandState before(f);
  std::vector<Diagnostics> helper_sinks;
  std::vector<feature*> features{&f};
  std::vector<std::unique_ptr<HitDetector<kMode>>> helper_detectors;
  std::vector<HitDetector<kMode>*> detectors{&det};
  for (int i = 1; i < n; ++i) {
    feature& h = *threads.helpers[static_cast<std::size_t>(i - 1)];
    helper_sinks.push_back(h.diagnostics);
    prepare_helper(f, h);
    helper_detectors.push_back(
        std::make_unique<HitDetector<kMode>>(gp, delta_shift, query_size, h));
    features.push_back(&h);
    detectors.push_back(helper_detectors.back().get());
  }
  f.MA_first = f.MA_last = nullptr;
  for (HitDetector<kMode>* d : detectors) d->set_chunk(query, other, len);

  // Each range writes its text to a buffer of its own and draws no dots.
  DigestBoard board(plan);
  std::vector<RangeOutcome> outcomes(static_cast<std::size_t>(n));
  std::vector<TextBuffer> texts(static_cast<std::size_t>(n));
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
  const int dots_limit = f.dots_limit;
  f.dots_limit = 0;
  for (int i = 0; i < n; ++i) {
    features[static_cast<std::size_t>(i)]->diagnostics = {texts[static_cast<std::size_t>(i)].open(),
                                                          before.diagnostics.dots};
  }
  threads.run_together(
      n,
      [&](int i) {
        const std::size_t r = static_cast<std::size_t>(i);
        try {
          feature& wf = *features[r];
          if (i != 0) wf.last_clock = thread_cpu_clock();
          RangeRun<kMode> run(gp, qi, query, query_size, other, len, *detectors[r], wf);
          outcomes[r] = run.run(
              plan, i, [&](int point, ScanDigest&& d) { board.publish(i, point, std::move(d)); },
              [&](int k, int point) { return board.wait(k, point); });
        } catch (...) {
          errors[r] = std::current_exception();
        }
        board.close(i);
      },
      [&](int i) {
        // The earlier runs then scan on past this range, and the chunk is
        // scanned again serially.
        errors[static_cast<std::size_t>(i)] = std::make_exception_ptr(std::runtime_error("thread"));
        board.close(i);
      });
  for (int i = 1; i < n; ++i) {
    feature& h = *features[static_cast<std::size_t>(i)];
    f.time_chain += h.time_chain;
    f.time_align += h.time_align;
    h.time_chain = h.time_align = 0;
    h.diagnostics = helper_sinks[static_cast<std::size_t>(i - 1)];
  }
  before.restore(f);
  f.dots_limit = dots_limit;
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  for (const std::exception_ptr& e : errors) {
    if (e) return false;
  }

  for (int i = 0; i < n; ++i) outcomes[static_cast<std::size_t>(i)].digests = board.take(i);
  const StitchedScan stitched = stitch_ranges(outcomes);
  std::vector<std::string_view> run_texts;
  for (TextBuffer& t : texts) run_texts.push_back(t.text());
  replay_stitched(gp, outcomes, run_texts, stitched, len, f,
                  [&](int P) { PrintDots(dots_base + P, dots_total, f); });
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
