#include "driver/parallel_search.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/diagnostics.hpp"
#include "driver/ordered_replay.hpp"
#include "driver/progress.hpp"
#include "driver/strand_pipeline.hpp"
#include "driver/unit_figures.hpp"
#include "seeds/split_scan_threads.hpp"
#include "stats/karlin_altschul.hpp"

namespace zelk {
namespace {

struct StrandUnit {
  int chunk = 0;  // query chunk index
  int reverse = 0;
  int threshold = 0;
  int dots_limit = 0;
  MA* first = nullptr;  // the strand's MA list once the pipeline has run
  MA* last = nullptr;
  StrandFigures figures;
  TextBuffer log;  // the unit's diagnostics text, written out in unit order
  int dots = 0;    // dots the unit has drawn (a unit run again draws no more)
};

struct UnitPlan {
  std::vector<StrandUnit> units;
  int short_chunk = -1;  // first chunk too short to be indexed, -1 for none
};

// The pieces of work a strand pipeline can share among threads: the subject
// chunks it scans one after another (those of the second sequence when
// Assemble runs, else the query chunk itself), and the ranges each of them
// can be split into (seeds/split_scan_threads.hpp).
int subject_chunks_per_unit(const Parameters& gp, const RunState& gv) {
  const SequenceData& scanned = scans_subject_chunks(gp, gv) ? *gv.seq2 : *gv.seq1;
  long pieces = 0;
  for (int c = 0; c < scanned.nbchunks; ++c) {
    const int len = scanned.chunksize[static_cast<std::size_t>(c)];
    pieces += gp.gp_hitcriterion == 1 ? 1 : std::max(1, len / kMinSplitRange);
  }
  return static_cast<int>(std::clamp(pieces, 1L, 1L << 20));
}

UnitPlan plan_units(const Parameters& gp, const RunState& gv) {
  const SequenceData& s1 = *gv.seq1;
  UnitPlan plan;
  for (int i = gv.gv_chunk_current; i < gv.gv_chunk_end; ++i) {
    const int len = s1.chunksize[i];
    if (len < gp.gp_seeds_span_min) {
      plan.short_chunk = i;
      break;
    }
    const long query_length = statistics_query_length(gp, len, s1.size);
    const int threshold =
        computeMinimalScore(gp.gp_k, gp.gp_lambda, query_length, gv.seq2->size, gp.gp_evalue);
    const int dots_limit = StrandDotsLimit(gp, gv.gv_dots, i);
    const bool searched[2] = {gp.gp_reverse != 1, gp.gp_reverse != 0};  // forward, reverse
    for (int reverse = 0; reverse < 2; ++reverse) {
      if (!searched[reverse]) continue;
      StrandUnit& u = plan.units.emplace_back();
      u.chunk = i;
      u.reverse = reverse;
      u.threshold = threshold;
      u.dots_limit = dots_limit;
    }
  }
  return plan;
}

class ParallelSearch {
 public:
  ParallelSearch(const Parameters& gp, RunState& gv, Diagnostics log,
                 std::vector<std::unique_ptr<feature>>& work_features)
      : gp_(gp),
        gv_(gv),
        log_(log),
        plan_(plan_units(gp, gv)),
        unlimited_(without_output_limit(gp)),
        workers_(work_features) {}

  void run() {
    std::vector<StrandUnit>& units = plan_.units;
    const int n = static_cast<int>(units.size());
    const int threads = std::clamp(gp_.gp_threads, 1, std::max(n, 1));
    for (int w = 0; w < threads; ++w) workers_.emplace_back(InitFeature());
    add_subject_helpers(threads);

    const int accepted = run_ordered_replay(
        n, threads,
        [&](int u, int worker) {
          StrandUnit& unit = units[static_cast<std::size_t>(u)];
          feature& f = *workers_[static_cast<std::size_t>(worker)];
          f.diagnostics = {unit.log.open(), log_.dots};
          const KeepDots keep{unit, f};
          run_unit(unlimited_, u, worker);
        },
        [&](int u) {
          const StrandUnit& unit = units[static_cast<std::size_t>(u)];
          return limit_reached(report(unit).MAcount, unit.figures.MAcount, unit.threshold,
                               gp_.gp_output_limit);
        },
        [&](int u) {
          units[static_cast<std::size_t>(u)].log.write_to(log_.text);
          accept(u);
        });
    // From the first unit that failed or would have met the output limit on,
    // the serial way: one feature, the real limit, the strand's histogram so far.
    feature& f = *workers_[0];
    f.diagnostics = log_;
    for (int u = accepted; u < n; ++u) {
      take_figures(f, f.MAcount);  // whatever an interrupted unit left
      f.MAcount = report(units[static_cast<std::size_t>(u)]).MAcount;
      run_unit(gp_, u, 0);
      accept(u);
    }
    std::fflush(log_.text);

    if (gp_.gp_selected_chunk != 0) gv_.gv_progress_counters.fill(n);
    if (plan_.short_chunk >= 0) {
      gv_.gv_chunk_current = plan_.short_chunk + 1;
      chunk_too_small(gp_);
    }
    gv_.gv_chunk_current = gv_.gv_chunk_end;
  }

 private:
  // Records the dots a unit has drawn, however its run ends.
  struct KeepDots {
    StrandUnit& unit;
    const feature& f;
    ~KeepDots() { unit.dots = f.dots; }
  };

  feature& report(const StrandUnit& u) { return *gv_.gv_features[u.reverse]; }

  // The threads left over when there are fewer strand units than threads go
  // to the subject chunks: strand worker w gets its share of them as helper
  // features for AssembleOnThreads.
  void add_subject_helpers(int strand_threads) {
    helpers_.assign(static_cast<std::size_t>(strand_threads), {});
    if (plan_.units.empty()) return;
    const int chunks = subject_chunks_per_unit(gp_, gv_);
    const int total = std::max(gp_.gp_threads, strand_threads);
    for (int w = 0; w < strand_threads; ++w) {
      const int share = total / strand_threads + (w < total % strand_threads ? 1 : 0);
      const int helpers = std::min(share, chunks) - 1;
      for (int h = 0; h < helpers; ++h) {
        workers_.emplace_back(InitFeature());
        helpers_[static_cast<std::size_t>(w)].push_back(workers_.back().get());
      }
    }
  }

  // Runs unit u on strand worker `worker` (its feature and subject helpers).
  void run_unit(const Parameters& gp, int u, int worker) {
    feature& f = *workers_[static_cast<std::size_t>(worker)];
    StrandUnit& unit = plan_.units[static_cast<std::size_t>(u)];
    const SequenceData& s1 = *gv_.seq1;
    const std::uint8_t* data = unit.reverse ? gv_.gv_data_rev.data() : s1.data.data();
    prepare_feature(f, data + s1.chunkstart[unit.chunk], s1.chunksize[unit.chunk], unit.reverse,
                    unit.threshold, unit.chunk, unit.dots_limit);
    f.dots = unit.dots;  // a unit run again does not draw its dots twice
    // Each pipeline run advances the stage counters once: before this unit,
    // the serial run has made u runs.
    std::array<int, 6> stage_counters;
    stage_counters.fill(gp.gp_selected_chunk != 0 ? u : 0);
    const std::array<int, 32> baseline = f.MAcount;
    run_pipeline(gp, gv_, stage_counters, f, helpers_[static_cast<std::size_t>(worker)]);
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
    finish_query_chunk(gp_, gv_, forward, reverse, log_.text);
  }

  const Parameters& gp_;
  RunState& gv_;
  Diagnostics log_;
  UnitPlan plan_;
  const Parameters unlimited_;  // units run without the output limit (see ordered_replay.hpp)
  std::vector<std::unique_ptr<feature>>& workers_;  // strand workers first, then helpers
  std::vector<std::vector<feature*>> helpers_;      // subject helpers of each strand worker
};

}  // namespace

int count_parallel_units(const Parameters& gp, const RunState& gv) {
  const int units = static_cast<int>(plan_units(gp, gv).units.size());
  if (units >= gp.gp_threads) return units;
  return units * subject_chunks_per_unit(gp, gv);
}

void parallel_chunk_loop(const Parameters& gp, RunState& gv, Diagnostics log,
                         std::vector<std::unique_ptr<feature>>& work_features) {
  ParallelSearch(gp, gv, log, work_features).run();
}

}  // namespace zelk
