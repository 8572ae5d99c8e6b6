#include "driver/batched_search.hpp"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/diagnostics.hpp"
#include "driver/batch_plan.hpp"
#include "driver/progress.hpp"
#include "driver/strand_pipeline.hpp"
#include "driver/unit_figures.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/query_batch.hpp"
#include "stats/karlin_altschul.hpp"

namespace zelk {
namespace {

class BatchedSearch {
 public:
  BatchedSearch(const Parameters& gp, RunState& gv)
      : gp_(gp), gv_(gv), strands_{gv.gv_features[0], gv.gv_features[1]} {}

  void run() {
    int short_chunk = -1;
    const std::vector<ChunkBatch> batches =
        plan_batches(gp_, gv_, gv_.gv_chunk_current, gv_.gv_chunk_end, 1, &short_chunk);
    int batch_scans = 0;
    for (const ChunkBatch& b : batches) {
      if (b.end - b.first > 1) batch_scans += searched(0) + searched(1);
    }
    keys_ = keys_for_batch_scans(gp_, gv_, batch_scans);
    for (const ChunkBatch& b : batches) {
      if (b.end - b.first == 1) {
        search_alone(b.first);
      } else {
        search_batch(b);
      }
      gv_.gv_chunk_current = b.end;
    }
    if (short_chunk >= 0) {
      gv_.gv_chunk_current = short_chunk + 1;
      chunk_too_small(gp_);
    }
    gv_.gv_chunk_current = gv_.gv_chunk_end;
  }

 private:
  bool searched(int strand) const { return gp_.gp_reverse == 2 || gp_.gp_reverse == strand; }

  // Sets f up for `strand` of query chunk c.
  void prepare(feature& f, int c, int strand) const {
    const SequenceData& s1 = *gv_.seq1;
    const int len = s1.chunksize[static_cast<std::size_t>(c)];
    const long query_length = statistics_query_length(gp_, len, s1.size);
    const int threshold =
        computeMinimalScore(gp_.gp_k, gp_.gp_lambda, query_length, gv_.seq2->size, gp_.gp_evalue);
    const int dots_limit = StrandDotsLimit(gp_, gv_.gv_dots, c);
    const std::uint8_t* data = strand == 0 ? s1.data.data() : gv_.gv_data_rev.data();
    prepare_feature(f, data + s1.chunkstart[static_cast<std::size_t>(c)], len, strand, threshold, c,
                    dots_limit);
  }

  // The strands of chunk c, each with a scan of its own on the strand's
  // feature, then the end of the chunk.
  void search_alone(int c) {
    feature* chunk_strands[2] = {nullptr, nullptr};
    for (int strand = 0; strand < 2; ++strand) {
      if (!searched(strand)) continue;
      feature& f = *strands_[strand];
      prepare(f, c, strand);
      run_pipeline(gp_, gv_, gv_.gv_progress_counters, f, {});
      chunk_strands[strand] = &f;
    }
    end_of_chunk(chunk_strands);
  }

  void search_batch(const ChunkBatch& b) {
    const std::size_t n = static_cast<std::size_t>(b.end - b.first);
    std::array<std::vector<std::unique_ptr<feature>>, 2> members;
    // Each chunk's text (dots, warnings) waits in a buffer of its own until
    // the chunks before it in the serial order have written theirs.
    std::array<std::vector<TextBuffer>, 2> texts;
    for (int strand = 0; strand < 2; ++strand) {
      if (!searched(strand)) continue;
      std::vector<feature*> chunks;
      texts[strand].resize(n);
      for (std::size_t k = 0; k < n; ++k) {
        members[strand].emplace_back(new feature());
        feature& m = *members[strand].back();
        prepare(m, b.first + static_cast<int>(k), strand);
        m.diagnostics = Diagnostics::to(texts[strand][k].open());
        chunks.push_back(&m);
      }
      AssembleBatch(gp_, gv_.gv_delta_shift, chunks, *gv_.seq2, *strands_[strand], keys_.get());
    }
    // In the serial order: each strand's rest of the pipeline, then the end
    // of its chunk. The strands' clocks start here and pass from one strand
    // to the other.
    strands_[0]->last_clock = strands_[1]->last_clock = thread_cpu_clock();
    for (std::size_t k = 0; k < n; ++k) {
      feature* chunk_strands[2] = {nullptr, nullptr};
      for (int strand = 0; strand < 2; ++strand) {
        if (!searched(strand)) continue;
        feature& m = *members[strand][k];
        feature& report = *strands_[strand];
        texts[strand][k].write_to(report.diagnostics.text);
        m.diagnostics = report.diagnostics;
        // Without alignments the rest of the pipeline has nothing to do (a
        // batch holds no selected chunk, so no stage message either).
        if (m.MA_first != nullptr) {
          on_worker(m, report,
                    [&] { finish_pipeline(gp_, gv_, gv_.gv_progress_counters, report); });
          strands_[1 - strand]->last_clock = report.last_clock;
        }
        add_figures(report, take_figures(m));
        chunk_strands[strand] = &m;
      }
      end_of_chunk(chunk_strands);
    }
  }

  // The chunk's strands merged into the result list (a strand not searched
  // contributes an empty list).
  void end_of_chunk(feature* chunk_strands[2]) {
    feature empty;
    feature& forward = chunk_strands[0] != nullptr ? *chunk_strands[0] : empty;
    feature& reverse = chunk_strands[1] != nullptr ? *chunk_strands[1] : empty;
    finish_query_chunk(gp_, gv_, forward, reverse, strands_[0]->diagnostics.text);
  }

  const Parameters& gp_;
  RunState& gv_;
  feature* strands_[2];
  std::unique_ptr<WindowKeyCache> keys_;  // of the second file, for the batches' scans
};

}  // namespace

void batched_chunk_loop(const Parameters& gp, RunState& gv) { BatchedSearch(gp, gv).run(); }

}  // namespace zelk
