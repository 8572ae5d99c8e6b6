// CreateKeyList on a generated chunk of 1 Mb (sim.l1M, random letters, fixed
// seed), once per default pattern (18 bits, spans 12 and 15). Reports the
// indexed bases per second.
//
//   make bench   (or ./build-bench/zelk_bench --benchmark_filter=CreateKeyList)
#include <benchmark/benchmark.h>

#include <random>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "scan_bench_data.hpp"
#include "seeds/seed_index.hpp"

namespace {

void BM_CreateKeyList_l1M(benchmark::State& state) {
  std::mt19937 rng(1);
  const std::vector<std::uint8_t> chunk = zelk::bench::random_codes(rng, 1'000'000);
  const zelk::Parameters gp;
  zelk::feature f;
  const int pattern = static_cast<int>(state.range(0));
  for (auto _ : state) {
    zelk::SeedIndex index;
    zelk::CreateKeyList(gp, chunk.data(), static_cast<int>(chunk.size()), pattern, index, f);
    benchmark::DoNotOptimize(index.first.data());
  }
  state.counters["bases/s"] = benchmark::Counter(static_cast<double>(chunk.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CreateKeyList_l1M)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
