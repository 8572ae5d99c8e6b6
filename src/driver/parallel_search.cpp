#include "driver/parallel_search.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/diagnostics.hpp"
#include "driver/batch_plan.hpp"
#include "driver/ordered_replay.hpp"
#include "driver/progress.hpp"
#include "driver/strand_pipeline.hpp"
#include "driver/unit_figures.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/query_batch.hpp"
#include "seeds/split_scan_threads.hpp"
#include "stats/karlin_altschul.hpp"

namespace zelk {
namespace {

// One strand of one query chunk, as a unit leaves it.
struct ChunkResult {
  int chunk = 0;  // query chunk index
  int threshold = 0;
  int dots_limit = 0;
  MA* first = nullptr;  // the strand's MA list once the pipeline has run
  MA* last = nullptr;
  StrandFigures figures;
  TextBuffer log;  // the diagnostics text, written out in the serial order
  int dots = 0;    // dots drawn (a chunk searched again draws no more)
};

// A unit of work: one strand of a batch of query chunks (batch_plan.hpp),
// searched with one scan of the second sequence; a batch of one chunk is
// the per-strand pipeline of that chunk.
struct StrandUnit {
  int reverse = 0;
  int batch = 0;  // index of the batch: the units of one batch follow each other
  std::vector<ChunkResult> chunks;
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

// Units for the threads: batches, and at least as many as the threads
// where the chunks allow it (the strands count twice).
UnitPlan plan_units(const Parameters& gp, const RunState& gv) {
  const SequenceData& s1 = *gv.seq1;
  const bool searched[2] = {gp.gp_reverse != 1, gp.gp_reverse != 0};  // forward, reverse
  const int strands = searched[0] && searched[1] ? 2 : 1;
  UnitPlan plan;
  const std::vector<ChunkBatch> batches =
      plan_batches(gp, gv, gv.gv_chunk_current, gv.gv_chunk_end,
                   (gp.gp_threads + strands - 1) / strands, &plan.short_chunk);
  for (std::size_t b = 0; b < batches.size(); ++b) {
    for (int reverse = 0; reverse < 2; ++reverse) {
      if (!searched[reverse]) continue;
      StrandUnit& u = plan.units.emplace_back();
      u.reverse = reverse;
      u.batch = static_cast<int>(b);
      u.chunks.resize(static_cast<std::size_t>(batches[b].end - batches[b].first));
      for (int i = batches[b].first; i < batches[b].end; ++i) {
        ChunkResult& c = u.chunks[static_cast<std::size_t>(i - batches[b].first)];
        const long query_length = statistics_query_length(gp, s1.chunksize[i], s1.size);
        c.chunk = i;
        c.threshold =
            computeMinimalScore(gp.gp_k, gp.gp_lambda, query_length, gv.seq2->size, gp.gp_evalue);
        c.dots_limit = StrandDotsLimit(gp, gv.gv_dots, i);
      }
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
        workers_(work_features) {}

  void run() {
    std::vector<StrandUnit>& units = plan_.units;
    const int n = static_cast<int>(units.size());
    const int threads = std::clamp(gp_.gp_threads, 1, std::max(n, 1));
    for (int w = 0; w < threads; ++w) workers_.emplace_back(InitFeature());
    int batch_scans = 0;
    for (const StrandUnit& unit : units) batch_scans += unit.chunks.size() > 1 ? 1 : 0;
    keys_ = keys_for_batch_scans(gp_, gv_, batch_scans);
    add_subject_helpers(threads);
    add_exchanges();

    const int accepted = run_ordered_replay(
        n, threads, [&](int u, int worker) { run_unit(gp_, u, worker); },
        [&](int u) { accept(u); });
    // From the first unit that failed on, the serial way on one feature, one
    // chunk at a time, so that the error ends the run after the units before.
    feature& f = *workers_[0];
    for (int u = accepted; u < n; ++u) {
      StrandUnit& unit = units[static_cast<std::size_t>(u)];
      for (ChunkResult& c : unit.chunks) {
        take_figures(f);  // whatever an interrupted unit left
        run_chunk(gp_, u, c, f, {});
      }
      accept(u);
    }
    std::fflush(log_.text);
    for (std::unique_ptr<StrandExchange>& e : exchanges_) {
      if (e == nullptr) continue;
      for (std::unique_ptr<feature>& g : e->take_features()) workers_.push_back(std::move(g));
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

  // The threads left over when there are fewer strand units than threads go
  // to the subject chunks: strand worker w gets its share of them as helper
  // features for AssembleOnThreads (used by units of one chunk).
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

  // The two strands of a batch of one chunk, when they have helpers, share
  // an exchange: a strand's helpers left with no range go to the other's.
  void add_exchanges() {
    std::size_t most = 0;
    for (const std::vector<feature*>& h : helpers_) most = std::max(most, h.size());
    const std::vector<StrandUnit>& units = plan_.units;
    exchanges_.resize(units.size());
    if (most == 0) return;
    for (std::size_t u = 0; u + 1 < units.size(); ++u) {
      if (units[u].batch == units[u + 1].batch && units[u].chunks.size() == 1) {
        exchanges_[static_cast<std::size_t>(units[u].batch)] =
            std::make_unique<StrandExchange>(static_cast<int>(most));
      }
    }
  }

  void prepare(const StrandUnit& unit, const ChunkResult& c, feature& f) const {
    const SequenceData& s1 = *gv_.seq1;
    const std::uint8_t* data = unit.reverse ? gv_.gv_data_rev.data() : s1.data.data();
    prepare_feature(f, data + s1.chunkstart[c.chunk], s1.chunksize[c.chunk], unit.reverse,
                    c.threshold, c.chunk, c.dots_limit);
    f.dots = c.dots;  // a chunk searched again does not draw its dots twice
  }

  // The pipeline of one chunk of unit u on f (with subject helpers).
  void run_chunk(const Parameters& gp, int u, ChunkResult& c, feature& f,
                 const std::vector<feature*>& helpers, StrandExchange* exchange = nullptr) {
    const StrandUnit& unit = plan_.units[static_cast<std::size_t>(u)];
    prepare(unit, c, f);
    f.diagnostics = {c.log.open(), log_.dots};
    // Each pipeline run advances the stage counters once: before this unit
    // (a selected chunk is alone in its batch), the serial run has made u runs.
    std::array<int, 6> stage_counters;
    stage_counters.fill(gp.gp_selected_chunk != 0 ? u : 0);
    run_pipeline(gp, gv_, stage_counters, f, helpers, exchange);
    c.dots = f.dots;
    c.first = f.MA_first;
    c.last = f.MA_last;
    f.MA_first = f.MA_last = nullptr;
    c.figures = take_figures(f);
  }

  // Runs unit u on strand worker `worker` (its feature and subject helpers).
  void run_unit(const Parameters& gp, int u, int worker) {
    feature& f = *workers_[static_cast<std::size_t>(worker)];
    StrandUnit& unit = plan_.units[static_cast<std::size_t>(u)];
    if (unit.chunks.size() == 1) {
      run_chunk(gp, u, unit.chunks[0], f, helpers_[static_cast<std::size_t>(worker)],
                exchanges_[static_cast<std::size_t>(unit.batch)].get());
      return;
    }
    // A batch: one scan for all chunks, then each chunk's rest of the
    // pipeline on the worker.
    std::vector<std::unique_ptr<feature>> members;
    std::vector<feature*> chunks;
    for (ChunkResult& c : unit.chunks) {
      members.emplace_back(new feature());
      feature& m = *members.back();
      prepare(unit, c, m);
      m.diagnostics = {c.log.open(), log_.dots};
      chunks.push_back(&m);
    }
    take_figures(f);  // whatever an interrupted unit left
    AssembleBatch(gp, gv_.gv_delta_shift, chunks, *gv_.seq2, f, keys_.get());
    std::array<int, 6> no_stage_messages{};  // a batch never holds a selected chunk
    for (std::size_t k = 0; k < members.size(); ++k) {
      feature& m = *members[k];
      ChunkResult& c = unit.chunks[k];
      if (m.MA_first != nullptr) {  // otherwise the rest has nothing to do
        on_worker(m, f, [&] { finish_pipeline(gp, gv_, no_stage_messages, f); });
      }
      c.dots = m.dots;
      c.first = m.MA_first;
      c.last = m.MA_last;
      c.figures = take_figures(m);
    }
    // The batch's processor time, counted on the worker, goes with its first chunk.
    const StrandFigures batch_time = take_figures(f);
    StrandFigures& first = unit.chunks[0].figures;
    for (int k = 0; k < kNbUnitTimers; ++k) first.*kUnitTimers[k] += batch_time.*kUnitTimers[k];
  }

  // Adds unit u's figures to its strand; after the last strand unit of a
  // batch, the chunks' texts in the serial order, and the end of each chunk
  // as the serial loop does it.
  void accept(int u) {
    const std::vector<StrandUnit>& units = plan_.units;
    const StrandUnit& unit = units[static_cast<std::size_t>(u)];
    for (const ChunkResult& c : unit.chunks) add_figures(report(unit), c.figures);
    const bool batch_done = u + 1 == static_cast<int>(units.size()) ||
                            units[static_cast<std::size_t>(u) + 1].batch != unit.batch;
    if (!batch_done) return;
    int from = u;
    while (from > 0 && units[static_cast<std::size_t>(from) - 1].batch == unit.batch) --from;

    feature& forward = *gv_.gv_features[0];
    feature& reverse = *gv_.gv_features[1];
    for (std::size_t k = 0; k < unit.chunks.size(); ++k) {
      forward.MA_first = forward.MA_last = nullptr;
      reverse.MA_first = reverse.MA_last = nullptr;
      forward.query_size = reverse.query_size = gv_.seq1->chunksize[unit.chunks[k].chunk];
      for (int s = from; s <= u; ++s) {
        StrandUnit& strand = plan_.units[static_cast<std::size_t>(s)];
        ChunkResult& c = strand.chunks[k];
        c.log.write_to(log_.text);
        feature& carrier = report(strand);
        carrier.MA_first = c.first;
        carrier.MA_last = c.last;
      }
      finish_query_chunk(gp_, gv_, forward, reverse, log_.text);
    }
  }

  const Parameters& gp_;
  RunState& gv_;
  Diagnostics log_;
  UnitPlan plan_;
  std::vector<std::unique_ptr<feature>>& workers_;  // strand workers first, then helpers
  std::vector<std::vector<feature*>> helpers_;      // subject helpers of each strand worker
  std::vector<std::unique_ptr<StrandExchange>> exchanges_;  // by batch, for batches of one chunk
  std::unique_ptr<WindowKeyCache> keys_;  // of the second file, for the batches' scans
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
