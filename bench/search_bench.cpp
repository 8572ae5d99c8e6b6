// One whole strand of Assemble: a query of 1 Mb against a second sequence of
// 1 Mb (sim.l1M.p200x1000.e25: random letters, fixed seed, 200 planted
// copies of 1000 query letters at about 75 % identity), with the default
// patterns, rho 135 and delta 6. Includes whatever chain assembly does with
// the tuple lists. Reports scanned bases per second.
//
//   make bench   (or ./build-bench/zelk_bench --benchmark_filter=Assemble)
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <random>

#include "align/substitution_matrix.hpp"
#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/sequence_data.hpp"
#include "scan_bench_data.hpp"
#include "seeds/hit_detection.hpp"

namespace {

void BM_Assemble_l1M_p200x1000_e25(benchmark::State& state) {
  std::mt19937 rng(2);
  const std::vector<std::uint8_t> query = zelk::bench::random_codes(rng, 1'000'000);
  zelk::SequenceData other;
  other.data = zelk::bench::planted_codes(rng, 1'000'000, query, 200, 1000);
  other.size = static_cast<int>(other.data.size());
  other.nbchunks = 1;
  other.chunkname = {"planted"};
  other.chunksize = {other.size};
  other.chunkstart = {0};

  zelk::Parameters gp;
  zelk::initialise_substitution_matrix(gp);
  gp.gp_rho = 135;
  gp.gp_delta = 6;
  gp.gp_hit_window = 142;
  const std::vector<int> shifts = zelk::initialise_deltashift(gp);
  long hits = 0;
  long chains = 0;
  double scan_seconds = 0;
  double index_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<zelk::feature> f(zelk::InitFeature());
    f->dots_limit = 0;
    f->min_score = 40;
    state.ResumeTiming();
    zelk::Assemble(gp, shifts, query.data(), static_cast<int>(query.size()), other, *f);
    hits = f->nb_single_hit;
    chains = f->nb_chains_built;
    scan_seconds += static_cast<double>(f->time_chain) / CLOCKS_PER_SEC;
    index_seconds += static_cast<double>(f->time_preproc) / CLOCKS_PER_SEC;
  }
  const double n = static_cast<double>(state.iterations());
  // Processor time of the hit detection and of the indexing alone, per strand.
  state.counters["scan_s"] = scan_seconds / n;
  state.counters["index_s"] = index_seconds / n;
  state.counters["bases/s"] = benchmark::Counter(static_cast<double>(other.size),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["chains"] = static_cast<double>(chains);
}
BENCHMARK(BM_Assemble_l1M_p200x1000_e25)->Unit(benchmark::kMillisecond);

}  // namespace
