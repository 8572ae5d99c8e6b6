// Throughput of the X-drop routines on 1 kb regions: sequences related at a
// given substitution rate (sim.l1K.s<rate>), a fixed seed, and the
// default-like scores of the tests (match 5, transition -3, transversion -4,
// gaps -16 / -4). "bases/s" counts the 1000 letters of a region; "CUPS"
// (band cells per second) is given where no diagonal dies (X very large).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "align/extension_lanes.hpp"
#include "align/xdrop.hpp"
#include "core/feature.hpp"
#include "support/xdrop_reference.hpp"

namespace zelk {
namespace {

constexpr int kLength = 1000;

struct Bench {
  Parameters gp;
  std::unique_ptr<feature> f;
  std::vector<std::uint8_t> s1;
  std::vector<std::uint8_t> s2;

  Bench(int substitution_percent, int delta) : f(InitFeature()) {
    for (int a = 0; a < 32; ++a) {
      for (int b = 0; b < 32; ++b) {
        const int x = a & 15;
        const int y = b & 15;
        int v = -4;
        if (x < 4 && y < 4) v = x == y ? 5 : ((x ^ y) == 2 ? -3 : -4);
        gp.gp_substitution_matrix[a][b] = v;
      }
    }
    gp.gp_max_abs_cost = 5;
    gp.gp_delta = delta;
    gp.gp_xdrop = 25;
    std::mt19937 rng(12345);
    for (int k = 0; k < kLength; ++k) {
      const auto c = static_cast<std::uint8_t>(rng() % 4);
      s1.push_back(c);
      s2.push_back(static_cast<int>(rng() % 100) < substitution_percent
                       ? static_cast<std::uint8_t>((c + 1 + rng() % 3) % 4)
                       : c);
    }
  }
  double cells() const { return static_cast<double>(kLength) * (2 * gp.gp_delta + 3); }
};

void BM_right_extension(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    int best = 0, e1 = 0, e2 = 0;
    right_alignment_SG_score_Border(b.gp, b.s1.data(), 0, kLength, b.s2.data(), 0, kLength,
                                    b.gp.gp_xdrop, &best, &e1, &e2, b.f->buffer01);
    benchmark::DoNotOptimize(best);
  }
  state.counters["bases/s"] =
      benchmark::Counter(kLength, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_left_extension_tandem_repeat(benchmark::State& state) {
  Bench b(0, static_cast<int>(state.range(0)));
  // One array on both sides: a repeat of a 5-letter unit against itself,
  // shifted by one unit, so the self-aligned diagonal (5) lies in the band.
  std::vector<std::uint8_t> repeat;
  for (int k = 0; k < kLength + 5; ++k) repeat.push_back(b.s1[k % 5]);
  for (auto _ : state) {
    int best = 0, e1 = 0, e2 = 0;
    left_alignment_SG_score_Border(b.gp, repeat.data(), kLength, kLength, repeat.data(),
                                   kLength + 5, kLength, b.gp.gp_xdrop, &best, &e1, &e2,
                                   b.f->buffer01);
    benchmark::DoNotOptimize(best);
  }
  state.counters["bases/s"] =
      benchmark::Counter(kLength, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_between_tuples(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(alignment_SG_score_Border(b.gp, b.s1.data(), 0, kLength, b.s2.data(),
                                                       0, kLength, 1 << 20, b.f->buffer01));
  }
  state.counters["CUPS"] =
      benchmark::Counter(b.cells(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_right_quick_estimate(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    int best = 0, e1 = 0, e2 = 0;
    right_alignment_quick_score(b.gp, b.s1.data(), 0, kLength, b.s2.data(), 0, kLength,
                                b.gp.gp_xdrop, &best, &e1, &e2);
    benchmark::DoNotOptimize(best);
  }
  state.counters["bases/s"] =
      benchmark::Counter(kLength, benchmark::Counter::kIsIterationInvariantRate);
}

// The shapes of the search's calls (bact pair, default scores): gaps between
// two tuples of a chain of random hits (gap of up to rho letters, delta 6,
// X = the far tuple's score + 25), and the quick estimates of CloseChain over
// a hit window of 135 letters on unrelated or related sides. Arg 1 selects
// the plain reference routines (the kernels before their fast forms).
constexpr int kGap = 120;
constexpr int kWindow = 135;

void BM_between_tuples_search_gap(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), 6);
  const bool plain = state.range(1) != 0;
  const int X = 25 + 40;
  int offset = 0;
  for (auto _ : state) {
    const int p = offset;
    offset = (offset + 37) % (kLength - kGap);
    benchmark::DoNotOptimize(
        plain ? xdrop_reference::alignment_SG_score_Border(b.gp, b.s1.data(), p, kGap, b.s2.data(),
                                                           p, kGap - 3, X, b.f->buffer01)
              : alignment_SG_score_Border(b.gp, b.s1.data(), p, kGap, b.s2.data(), p, kGap - 3, X,
                                          b.f->buffer01));
  }
}

// Window places stepping through the sequences, each with kWindow letters
// on either side.
class WindowPlaces {
 public:
  int next() {
    const int p = offset_;
    offset_ = kWindow + (offset_ + 37) % (kLength - 2 * kWindow);
    return p;
  }

 private:
  int offset_ = kWindow;
};

void BM_quick_estimates_search_window(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), 6);
  const bool plain = state.range(1) != 0;
  const int size = static_cast<int>(b.s1.size());
  WindowPlaces places;
  for (auto _ : state) {
    const int p = places.next();
    int best = 0, e1 = 0, e2 = 0;
    if (plain) {
      xdrop_reference::left_alignment_quick_score_bounded(b.gp, b.s1.data(), p, kWindow, size,
                                                          b.s2.data(), p, kWindow, size,
                                                          b.gp.gp_xdrop, &best, &e1, &e2);
      xdrop_reference::right_alignment_quick_score_bounded(b.gp, b.s1.data(), p, kWindow, size,
                                                           b.s2.data(), p, kWindow, size,
                                                           b.gp.gp_xdrop, &best, &e1, &e2);
    } else {
      left_alignment_quick_score_bounded(b.gp, b.s1.data(), p, kWindow, size, b.s2.data(), p,
                                         kWindow, size, b.gp.gp_xdrop, &best, &e1, &e2);
      right_alignment_quick_score_bounded(b.gp, b.s1.data(), p, kWindow, size, b.s2.data(), p,
                                          kWindow, size, b.gp.gp_xdrop, &best, &e1, &e2);
    }
    benchmark::DoNotOptimize(best);
  }
}

// The exact extensions of CloseChain (chains near a record's end, and the
// survivors) over the same windows, with X (25: the default, 100: the
// sensitive preset) and gp_delta.
void BM_exact_extensions_search_window(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(2)));
  const bool plain = state.range(1) != 0;
  const int X = static_cast<int>(state.range(3));
  WindowPlaces places;
  for (auto _ : state) {
    const int p = places.next();
    int best = 0, e1 = 0, e2 = 0;
    if (plain) {
      xdrop_reference::left_alignment_SG_score_Border(b.gp, b.s1.data(), p, kWindow, b.s2.data(),
                                                      p, kWindow, X, &best, &e1, &e2,
                                                      b.f->buffer01);
      xdrop_reference::right_alignment_SG_score_Border(b.gp, b.s1.data(), p, kWindow, b.s2.data(),
                                                       p, kWindow, X, &best, &e1, &e2,
                                                       b.f->buffer01);
    } else {
      left_alignment_SG_score_Border(b.gp, b.s1.data(), p, kWindow, b.s2.data(), p, kWindow, X,
                                     &best, &e1, &e2, b.f->buffer01);
      right_alignment_SG_score_Border(b.gp, b.s1.data(), p, kWindow, b.s2.data(), p, kWindow, X,
                                      &best, &e1, &e2, b.f->buffer01);
    }
    benchmark::DoNotOptimize(best);
  }
}

// The exact sides of a flush point's waiting chains, 256 a direction, run
// one by one or side by side in lanes: rooms of a whole window or, as near a
// record's end, of 1 to 135 letters on one side, at the window places.
void BM_exact_sides_batch(benchmark::State& state) {
  Bench b(static_cast<int>(state.range(0)), 6);
  const SideTaskForm form = state.range(1) != 0 ? SideTaskForm::kLanes : SideTaskForm::kOneByOne;
  constexpr int kTasks = 256;
  std::mt19937 rng(5);
  WindowPlaces places;
  std::vector<SideTask> tasks(kTasks);
  for (SideTask& k : tasks) {
    const int p = places.next();
    const int room = rng() % 2 == 0 ? kWindow : 1 + static_cast<int>(rng() % kWindow);
    k = SideTask{b.s1.data(), p, room, b.s2.data(), p, kWindow, b.gp.gp_xdrop, 0, p, p};
  }
  std::vector<SideTask> run(kTasks);
  for (auto _ : state) {
    run = tasks;
    left_alignment_SG_score_Border_batch(b.gp, run, b.f->buffer01, form);
    run = tasks;
    right_alignment_SG_score_Border_batch(b.gp, run, b.f->buffer01, form);
    benchmark::DoNotOptimize(run.data());
  }
  state.counters["sides/s"] =
      benchmark::Counter(2 * kTasks, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: substitution rate in percent, gp_delta (the tandem repeat: gp_delta).
BENCHMARK(BM_right_extension)->Args({5, 8})->Args({5, 32});
BENCHMARK(BM_left_extension_tandem_repeat)->Arg(8);
BENCHMARK(BM_between_tuples)->Args({5, 8})->Args({20, 8});
BENCHMARK(BM_right_quick_estimate)->Args({5, 8});
// Arguments: substitution rate in percent (75: unrelated), 1 for the plain reference.
BENCHMARK(BM_between_tuples_search_gap)->Args({75, 0})->Args({75, 1})->Args({30, 0})->Args({30, 1});
// Arguments: substitution rate in percent, 1 for the plain reference, gp_delta, X.
BENCHMARK(BM_exact_extensions_search_window)
    ->Args({75, 0, 6, 25})
    ->Args({75, 1, 6, 25})
    ->Args({20, 0, 6, 25})
    ->Args({20, 1, 6, 25})
    ->Args({30, 0, 8, 100})
    ->Args({30, 1, 8, 100});
// Arguments: substitution rate in percent, 1 for the lanes.
BENCHMARK(BM_exact_sides_batch)->Args({75, 0})->Args({75, 1})->Args({20, 0})->Args({20, 1});
BENCHMARK(BM_quick_estimates_search_window)
    ->Args({75, 0})
    ->Args({75, 1})
    ->Args({20, 0})
    ->Args({20, 1});

}  // namespace
}  // namespace zelk
