#include "driver/parallel_search.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "driver/ordered_scheduler.hpp"
#include "driver/stderr_router.hpp"
#include "driver/strand_pipeline.hpp"
#include "report/sorting.hpp"
#include "stats/karlin_altschul.hpp"

namespace zelk {
namespace {

// The counters and timers of a feature that the report adds up per strand.
constexpr int feature::*kCounters[] = {&feature::nb_keys_removed,     &feature::nb_single_hit,
                                       &feature::nb_single_hit_tests, &feature::nb_single_hit_exts,
                                       &feature::nb_align_tested,     &feature::nb_chains_built,
                                       &feature::nb_align_detected,   &feature::nb_grouping_tests,
                                       &feature::nb_align_postpros,   &feature::nb_align_linked};
constexpr std::clock_t feature::*kTimers[] = {&feature::time_preproc, &feature::time_chain,
                                              &feature::time_align, &feature::time_postproc};
constexpr int kNbCounters = sizeof kCounters / sizeof kCounters[0];
constexpr int kNbTimers = sizeof kTimers / sizeof kTimers[0];

// The counters wrap around as the serial run's increments do.
int wrapping_add(int a, int b) {
  return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

// What one unit adds to its strand's report feature.
struct UnitFigures {
  std::array<int, kNbCounters> counters{};
  std::array<std::clock_t, kNbTimers> timers{};
  std::array<int, 32> MAcount{};  // this unit's candidates only
};

// Moves the counters and timers out of the work feature (leaving zeros) and
// returns the histogram counted since `baseline`.
UnitFigures take_figures(feature& f, const std::array<int, 32>& baseline) {
  UnitFigures u;
  for (int k = 0; k < kNbCounters; ++k) {
    u.counters[k] = f.*kCounters[k];
    f.*kCounters[k] = 0;
  }
  for (int k = 0; k < kNbTimers; ++k) {
    u.timers[k] = f.*kTimers[k];
    f.*kTimers[k] = 0;
  }
  for (int i = 0; i < 32; ++i) u.MAcount[i] = wrapping_add(f.MAcount[i], -baseline[i]);
  return u;
}

void add_figures(feature& report, const UnitFigures& u) {
  for (int k = 0; k < kNbCounters; ++k) {
    report.*kCounters[k] = wrapping_add(report.*kCounters[k], u.counters[k]);
  }
  for (int k = 0; k < kNbTimers; ++k) report.*kTimers[k] += u.timers[k];
  for (int i = 0; i < 32; ++i) report.MAcount[i] = wrapping_add(report.MAcount[i], u.MAcount[i]);
}

// Whether the output limit would have raised the threshold during this unit
// in the serial run, given the strand's histogram before it. Until it first
// fires, the threshold is the chunk's, and it fires at the first candidate
// that takes a band over the limit while the threshold is below the band's top.
bool limit_reached(const std::array<int, 32>& before, const std::array<int, 32>& unit,
                   int threshold, int output_limit) {
  for (int i = 0; i < 32; ++i) {
    if (unit[i] <= 0) continue;
    const long long count = static_cast<long long>(before[i]) + unit[i];
    if (count > output_limit && threshold < (1LL << i) - 1) return true;
  }
  return false;
}

struct StrandUnit {
  int chunk = 0;  // query chunk index
  int reverse = 0;
  int threshold = 0;
  int dots_limit = 0;
  MA* first = nullptr;  // the strand's MA list once the pipeline has run
  MA* last = nullptr;
  UnitFigures figures;
  UnitLog log;
};

struct UnitPlan {
  std::vector<StrandUnit> units;
  int short_chunk = -1;  // first chunk too short to be indexed, -1 for none
};

UnitPlan plan_units(const Parameters& gp, const RunState& gv) {
  const SequenceData& s1 = *gv.seq1;
  const int strand_dots = gp.gp_reverse == 2 ? 40 : 80;
  UnitPlan plan;
  for (int i = gv.gv_chunk_current; i < gv.gv_chunk_end; ++i) {
    const int len = s1.chunksize[i];
    if (len < gp.gp_seeds_span_min) {
      plan.short_chunk = i;
      break;
    }
    const long query_length = gp.gp_selected_chunk != 0 ? len : s1.size;
    StrandUnit u;
    u.chunk = i;
    u.threshold =
        computeMinimalScore(gp.gp_k, gp.gp_lambda, query_length, gv.seq2->size, gp.gp_evalue);
    u.dots_limit = gp.gp_selected_chunk == 0 ? gv.gv_dots[i] : strand_dots;
    if (gp.gp_reverse != 1) plan.units.push_back(u);
    if (gp.gp_reverse != 0) {
      u.reverse = 1;
      plan.units.push_back(u);
    }
  }
  return plan;
}

class ParallelSearch {
 public:
  ParallelSearch(const Parameters& gp, RunState& gv,
                 std::vector<std::unique_ptr<feature>>& work_features)
      : gp_(gp), gv_(gv), plan_(plan_units(gp, gv)), unlimited_(gp), workers_(work_features) {
    // Without the limit a unit never raises its threshold; the replay in
    // accept order decides whether the limit would have mattered.
    unlimited_.gp_output_limit = INT_MAX;
  }

  void run() {
    std::vector<StrandUnit>& units = plan_.units;
    const int n = static_cast<int>(units.size());
    const int threads = std::clamp(gp_.gp_threads, 1, std::max(n, 1));
    for (int w = 0; w < threads; ++w) workers_.emplace_back(InitFeature());

    int accepted = 0;
    {
      StderrRouter router;
      run_in_order(
          n, threads,
          [&](int u, int worker) {
            BindUnitLog bind(units[u].log);
            run_unit(unlimited_, u, *workers_[worker]);
          },
          [&](int u, std::exception_ptr error) {
            StrandUnit& unit = units[u];
            if (error || limit_reached(report(unit).MAcount, unit.figures.MAcount, unit.threshold,
                                       gp_.gp_output_limit)) {
              return false;
            }
            std::fwrite(unit.log.text.data(), 1, unit.log.text.size(), router.real());
            std::fflush(router.real());
            accept(u);
            ++accepted;
            return true;
          });
    }
    // From the first unit that failed or would have met the output limit on,
    // the serial way: one feature, the real limit, the strand's histogram so far.
    feature& f = *workers_[0];
    for (int u = accepted; u < n; ++u) {
      take_figures(f, f.MAcount);  // whatever an interrupted unit left
      f.MAcount = report(units[u]).MAcount;
      run_unit(gp_, u, f);
      accept(u);
    }

    if (gp_.gp_selected_chunk != 0) gv_.gv_progress_counters.fill(n);
    if (plan_.short_chunk >= 0) {
      gv_.gv_chunk_current = plan_.short_chunk + 1;
      chunk_too_small(gp_);
    }
    gv_.gv_chunk_current = gv_.gv_chunk_end;
  }

 private:
  feature& report(const StrandUnit& u) { return *gv_.gv_features[u.reverse]; }

  void run_unit(const Parameters& gp, int u, feature& f) {
    StrandUnit& unit = plan_.units[static_cast<std::size_t>(u)];
    const SequenceData& s1 = *gv_.seq1;
    const std::uint8_t* data = unit.reverse ? gv_.gv_data_rev.data() : s1.data.data();
    prepare_feature(f, data + s1.chunkstart[unit.chunk], s1.chunksize[unit.chunk], unit.reverse,
                    unit.threshold, unit.chunk, unit.dots_limit);
    f.dots = unit.log.dots;  // a unit run again does not draw its dots twice
    // Each pipeline run advances the stage counters once: before this unit,
    // the serial run has made u runs.
    std::array<int, 6> stage_counters;
    stage_counters.fill(gp.gp_selected_chunk != 0 ? u : 0);
    const std::array<int, 32> baseline = f.MAcount;
    run_pipeline(gp, gv_, stage_counters, f);
    unit.first = f.MA_first;
    unit.last = f.MA_last;
    f.MA_first = f.MA_last = nullptr;
    unit.figures = take_figures(f, baseline);
  }

  // Adds the unit to its strand's figures; after the chunk's last unit,
  // merges the chunk's strands into the result list as the serial loop does.
  void accept(int u) {
    const std::vector<StrandUnit>& units = plan_.units;
    const StrandUnit& unit = units[static_cast<std::size_t>(u)];
    add_figures(report(unit), unit.figures);
    const bool chunk_done = u + 1 == static_cast<int>(units.size()) ||
                            units[static_cast<std::size_t>(u) + 1].chunk != unit.chunk;
    if (!chunk_done) return;

    feature& forward = *gv_.gv_features[0];
    feature& reverse = *gv_.gv_features[1];
    forward.MA_first = forward.MA_last = nullptr;
    reverse.MA_first = reverse.MA_last = nullptr;
    forward.query_size = reverse.query_size = gv_.seq1->chunksize[unit.chunk];
    for (int k = u; k >= 0 && units[static_cast<std::size_t>(k)].chunk == unit.chunk; --k) {
      const StrandUnit& s = units[static_cast<std::size_t>(k)];
      feature& carrier = report(s);
      carrier.MA_first = s.first;
      carrier.MA_last = s.last;
    }
    MA* first = nullptr;
    MA* last = nullptr;
    merge_strands(gp_, forward, reverse, &first, &last);
    if (gp_.gp_sort_group > 4) radix_sort_MA(gp_, gv_, &first, &last, 1u << 30, 1);
    MergeSort_MALists(gp_, gv_, first, last);
  }

  const Parameters& gp_;
  RunState& gv_;
  UnitPlan plan_;
  Parameters unlimited_;
  std::vector<std::unique_ptr<feature>>& workers_;
};

}  // namespace

int count_strand_units(const Parameters& gp, const RunState& gv) {
  return static_cast<int>(plan_units(gp, gv).units.size());
}

void parallel_chunk_loop(const Parameters& gp, RunState& gv,
                         std::vector<std::unique_ptr<feature>>& work_features) {
  ParallelSearch(gp, gv, work_features).run();
}

}  // namespace zelk
