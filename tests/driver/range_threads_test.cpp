// One long chunk of the other sequence scanned split into ranges on helper
// features, against the serial scan of the three scanners: the same MA list,
// tuples included, the same counters, threshold, dots and text.
// The inputs put long alignments across the range boundaries of 2, 3 and 4
// ranges, so that the runs agree late, and short ones just after them.
#include "driver/range_threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <latch>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/feature.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/scan_test_util.hpp"
#include "seeds/split_scan.hpp"
#include "seeds/split_scan_threads.hpp"
#include "support/scan_outcome.hpp"

namespace zelk {
namespace {

using test::encode;

using test::mutated;
using test::reverse_complement;

constexpr int kChunk = 4 * kMinSplitRange + 30000;

// A random chunk with copies of `source` pieces: short ones here and there,
// then long ones across the range boundaries of 2, 3 and 4 ranges, some of
// them twice (so that the self scanners find them too, one pair inverted),
// a lowercase stretch and a tandem array.
std::string chunk_with_copies(std::mt19937& rng, const std::string& source) {
  std::string chunk = test::random_letters(rng, kChunk, false);
  auto place = [&](int centre, int from, int length, unsigned percent, bool rc) {
    std::string piece =
        mutated(rng, source.substr(static_cast<std::size_t>(from), length), percent);
    if (rc) piece = reverse_complement(piece);
    const int at = std::max(0, std::min(kChunk - static_cast<int>(piece.size()),
                                        centre - static_cast<int>(piece.size()) / 2));
    chunk.replace(static_cast<std::size_t>(at), piece.size(), piece);
  };
  auto source_start = [&](int length) {
    return static_cast<int>(rng() % (source.size() - static_cast<std::size_t>(length)));
  };
  for (int k = 0; k < 30; ++k) {
    const int length = 150 + static_cast<int>(rng() % 600);
    place(static_cast<int>(rng() % kChunk), source_start(length), length, rng() % 15, k % 3 == 0);
  }
  // The boundaries of the plans of 2, 3 and 4 ranges, in increasing order.
  std::vector<int> boundaries;
  for (const int ranges : {2, 3, 4}) {
    const RangePlan plan = RangePlan::make(kChunk, ranges);
    boundaries.insert(boundaries.end(), plan.begin.begin() + 1, plan.begin.end() - 1);
  }
  std::sort(boundaries.begin(), boundaries.end());
  const struct {
    int length;
    int twin;  // centre of a second copy, 0 for none
    bool inverted_twin;
  } kLong[] = {{6000, 20000, false}, {6000, 75000, false}, {6000, 95000, true},
               {4000, 0, false},     {3000, 0, false},     {3000, 0, false}};
  EXPECT_EQ(boundaries.size(), std::size(kLong));
  for (std::size_t b = 0; b < std::min(boundaries.size(), std::size(kLong)); ++b) {
    const auto& l = kLong[b];
    const int from = source_start(l.length);
    place(boundaries[b], from, l.length, 5, false);
    if (l.twin != 0) place(l.twin, from, l.length, 5, l.inverted_twin);
  }
  for (int i = 50000; i < 50400; ++i) chunk[static_cast<std::size_t>(i)] |= 0x20;  // lowercase
  const std::string unit = test::random_letters(rng, 19, false);
  for (int i = 0; i < 12; ++i) chunk.replace(static_cast<std::size_t>(120000 + 19 * i), 19, unit);
  return chunk;
}

enum class Scanner { kAssemble, kReverse, kSelf };

struct Inputs {
  std::vector<std::uint8_t> query;  // Assemble's query chunk
  SequenceData other;               // one long chunk, with copies of query pieces
  std::vector<std::uint8_t> self;   // the self scanners' chunk, with repeats
  std::vector<std::uint8_t> self_rev;
};

Inputs make_inputs() {
  std::mt19937 rng(20261224);
  Inputs in;
  const std::string query = test::random_letters(rng, 40000, false);
  in.query = encode(query);
  in.other.data = encode(chunk_with_copies(rng, query));
  in.other.size = static_cast<int>(in.other.data.size());
  in.other.chunkstart.push_back(0);
  in.other.chunksize.push_back(in.other.size);
  in.other.chunkname.push_back("c");
  in.other.nbchunks = 1;
  const std::string self = chunk_with_copies(rng, query);
  in.self = encode(self);
  in.self_rev = encode(reverse_complement(self));
  return in;
}

// How the threads of a scan run: the driver's threads as they are, or
// changed by the test.
using ThreadsChange = std::function<void(ScanThreads&)>;

// A machine out of threads: the first `started` helpers start, the others cannot.
ThreadsChange started_helpers(int started) {
  return [started](ScanThreads& threads) {
    const auto run_together = threads.run_together;
    threads.run_together = [=](int n, const std::function<void(int)>& body,
                               const std::function<void(int)>& not_started) {
      for (int i = started + 1; i < n; ++i) not_started(i);
      run_together(std::min(n, started + 1), body, not_started);
    };
  };
}

test::ScanOutcome run_scan(const Parameters& gp, const Inputs& in, Scanner scanner, int helpers,
                           int min_score, const ThreadsChange& change = {}) {
  const int reverse = scanner == Scanner::kReverse ? 1 : 0;
  return test::run_scan_with_helpers(
      helpers, min_score, reverse, [&](feature& f, const std::vector<feature*>& h) {
        const std::vector<int> shift = initialise_deltashift(gp);
        ScanThreads threads = range_threads(h);
        if (change) change(threads);
        const ScanThreads* on = h.empty() ? nullptr : &threads;
        const int self_size = static_cast<int>(in.self.size());
        switch (scanner) {
          case Scanner::kAssemble:
            Assemble(gp, shift, in.query.data(), static_cast<int>(in.query.size()), in.other, f,
                     on);
            break;
          case Scanner::kReverse:
            AssembleReverse(gp, shift, in.self_rev.data(), in.self.data(), self_size, f, on);
            break;
          case Scanner::kSelf:
            AssembleSelf(gp, shift, in.self.data(), self_size, f, on);
            break;
        }
      });
}

Parameters scan_parameters(int output_limit) {
  Parameters gp = test::with_match_mismatch(test::params_with({"###-#@-##@##", "###--#-#--#-###"}));
  gp.gp_output_limit = output_limit;
  return gp;
}

TEST(ParallelSplitScan, RangePlanCoversTheChunkWithShrinkingRanges) {
  for (const auto& [len, ranges] : {std::pair{kChunk, 4}, {100, 100}, {101, 7}, {5000000, 64}}) {
    SCOPED_TRACE(testing::Message() << len << " in " << ranges);
    const RangePlan plan = RangePlan::make(len, ranges);
    ASSERT_EQ(plan.ranges(), ranges);
    ASSERT_EQ(plan.begin.size(), static_cast<std::size_t>(ranges) + 1);
    EXPECT_EQ(plan.begin.front(), 0);
    EXPECT_EQ(plan.begin.back(), len);
    for (int i = 0; i < ranges; ++i) {
      const int b = plan.begin[static_cast<std::size_t>(i)];
      const int e = plan.begin[static_cast<std::size_t>(i) + 1];
      EXPECT_LT(b, e);
      if (i + 1 < ranges) {
        EXPECT_LE(plan.begin[static_cast<std::size_t>(i) + 2] - e, e - b + 1);
      }
      for (const int p : plan.points[static_cast<std::size_t>(i)]) {
        EXPECT_TRUE(p > b && p < e) << p;
      }
    }
    if (len / ranges >= 1000) {  // the last an eighth of the first
      EXPECT_LE(8 * (len - plan.begin[static_cast<std::size_t>(ranges) - 1]), plan.begin[1] + 8);
    }
  }
}

TEST(ParallelSplitScan, RunTextHoldsEveryByteAsSoonAsItIsWritten) {
  // The run reads the text's length between lists, with no flush.
  RunText text;
  std::FILE* const out = text.open();
  std::fprintf(out, "* Warning : \"%s\" \n", "negative tuple size");
  EXPECT_EQ(text.text(), "* Warning : \"negative tuple size\" \n");
  std::fputc('x', out);
  std::fwrite("yz\0w", 1, 4, out);
  const std::string expected = std::string("* Warning : \"negative tuple size\" \nxyz\0w", 40);
  EXPECT_EQ(text.text(), expected);
  const std::string big(100000, 'a');
  std::fputs(big.c_str(), out);
  EXPECT_EQ(text.text(), expected + big);
  EXPECT_FALSE(text.lost());
  std::fputc('b', text.open());  // a new run starts empty
  EXPECT_EQ(text.text(), "b");
}

TEST(ParallelSplitScan, RangesGiveTheSerialResultsOfEachScanner) {
  const Inputs in = make_inputs();
  const Parameters gp = scan_parameters(1 << 30);
  const struct {
    const char* name;
    Scanner scanner;
  } kScanners[] = {
      {"assemble", Scanner::kAssemble}, {"reverse", Scanner::kReverse}, {"self", Scanner::kSelf}};
  for (const auto& s : kScanners) {
    SCOPED_TRACE(s.name);
    const test::ScanOutcome serial = run_scan(gp, in, s.scanner, 0, 60);
    ASSERT_GT(serial.mas.size(), 20u);
    EXPECT_EQ(serial.dots, 80);
    for (const int helpers : {1, 2, 3, 7}) {
      SCOPED_TRACE(helpers);
      test::expect_same_outcome(run_scan(gp, in, s.scanner, helpers, 60), serial);
    }
  }
}

TEST(ParallelSplitScan, MoreRangesThanThreadsGiveTheSerialResults) {
  // The chunk has room for 4 ranges: 2 or 3 threads take them as they come,
  // and one range each gives the fixed split.
  const Inputs in = make_inputs();
  const Parameters gp = scan_parameters(1 << 30);
  for (const Scanner scanner : {Scanner::kAssemble, Scanner::kSelf}) {
    const test::ScanOutcome serial = run_scan(gp, in, scanner, 0, 60);
    for (const int helpers : {1, 2}) {
      for (const int per_thread : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(scanner) << " helpers " << helpers
                                        << " ranges per thread " << per_thread);
        test::expect_same_outcome(
            run_scan(gp, in, scanner, helpers, 60,
                     [=](ScanThreads& t) { t.ranges_per_thread = per_thread; }),
            serial);
      }
    }
  }
}

// The threads' bodies one after the other on the calling thread, the last
// first: every later range is done before an earlier one starts, the last
// thread takes over the ranges nobody has taken, and the earlier runs agree
// with runs that have already ended (also in ranges taken over).
ThreadsChange last_thread_first(int per_thread) {
  return [per_thread](ScanThreads& threads) {
    threads.ranges_per_thread = per_thread;
    threads.run_together = [](int n, const std::function<void(int)>& body,
                              const std::function<void(int)>&) {
      for (int i = n - 1; i >= 0; --i) body(i);
    };
  };
}

// The helpers start late, one more than the other, so that the strand's
// thread takes more ranges than they do and ranges end out of order.
ThreadsChange late_helpers() {
  return [](ScanThreads& threads) {
    threads.ranges_per_thread = 2;
    const auto run_together = threads.run_together;
    threads.run_together = [=](int n, const std::function<void(int)>& body,
                               const std::function<void(int)>& not_started) {
      run_together(
          n,
          [&](int i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30 * i));
            body(i);
          },
          not_started);
    };
  };
}

TEST(ParallelSplitScan, RangesEndingInAnyOrderGiveTheSerialResults) {
  const Inputs in = make_inputs();
  const Parameters gp = scan_parameters(1 << 30);
  for (const Scanner scanner : {Scanner::kAssemble, Scanner::kReverse, Scanner::kSelf}) {
    SCOPED_TRACE(static_cast<int>(scanner));
    const test::ScanOutcome serial = run_scan(gp, in, scanner, 0, 60);
    for (const auto& [helpers, per_thread] : {std::pair{1, 1}, {1, 2}, {3, 1}, {2, 2}}) {
      SCOPED_TRACE(testing::Message() << "last first, helpers " << helpers << " x " << per_thread);
      test::expect_same_outcome(
          run_scan(gp, in, scanner, helpers, 60, last_thread_first(per_thread)), serial);
    }
    SCOPED_TRACE("late helpers");
    test::expect_same_outcome(run_scan(gp, in, scanner, 2, 60, late_helpers()), serial);
  }
}

// The threads of a scan sharing `exchange`; its second start of threads
// (the first builds the seed indexes, the second is the split scan) calls
// `before_scan` first.
ThreadsChange sharing(StrandExchange& exchange, std::function<void()> before_scan) {
  return [&exchange, before_scan](ScanThreads& threads) {
    threads.exchange = &exchange;
    const auto run_together = threads.run_together;
    auto starts = std::make_shared<int>(0);
    threads.run_together = [=](int n, const std::function<void(int)>& body,
                               const std::function<void(int)>& not_started) {
      if (++*starts == 2) before_scan();
      run_together(n, body, not_started);
    };
  };
}

TEST(ParallelSplitScan, RangesTakenByTheOtherStrandsHelpersGiveTheSerialResults) {
  // The two strands' scans at the same time, sharing an exchange. The
  // reverse one (2 threads, 4 ranges) opens, then waits before its threads
  // start; the forward one (4 threads, 4 ranges) starts its split scan once
  // the other is open, and its helpers, done with their own ranges, take
  // the reverse one's ranges 2 and 3 (a scanner of another kind), which
  // the reverse one's own runs then agree with.
  const Inputs in = make_inputs();
  const Parameters gp = scan_parameters(1 << 30);
  const test::ScanOutcome forward_serial = run_scan(gp, in, Scanner::kAssemble, 0, 60);
  const test::ScanOutcome reverse_serial = run_scan(gp, in, Scanner::kReverse, 0, 60);
  StrandExchange exchange(3);
  std::latch reverse_open(1);
  test::ScanOutcome reverse;
  std::thread reverse_strand([&] {
    reverse = run_scan(gp, in, Scanner::kReverse, 1, 60, sharing(exchange, [&] {
                         reverse_open.count_down();
                         std::this_thread::sleep_for(std::chrono::milliseconds(300));
                       }));
  });
  const test::ScanOutcome forward =
      run_scan(gp, in, Scanner::kAssemble, 3, 60, sharing(exchange, [&] { reverse_open.wait(); }));
  reverse_strand.join();
  test::expect_same_outcome(forward, forward_serial);
  test::expect_same_outcome(reverse, reverse_serial);
  // The forward helpers scanned ranges of the reverse strand.
  bool guests = false;
  for (const std::unique_ptr<feature>& g : exchange.take_features()) {
    guests = guests || (g->reverse == 1 && g->tl_first != nullptr);  // it ran a range
  }
  EXPECT_TRUE(guests);
}

TEST(ParallelSplitScan, AlignmentLongerThanARangeGivesTheSerialResults) {
  // A 110 kb copy over positions 120 kb to 230 kb: with four ranges, the run
  // of the first one goes through the whole second range before it agrees.
  std::mt19937 rng(7);
  Inputs in;
  const std::string query = test::random_letters(rng, 130000, false);
  in.query = encode(query);
  std::string chunk = test::random_letters(rng, kChunk, false);
  const std::string copy = mutated(rng, query.substr(10000, 110000), 5);
  chunk.replace(120000, copy.size(), copy);
  in.other.data = encode(chunk);
  in.other.size = static_cast<int>(in.other.data.size());
  in.other.chunkstart.push_back(0);
  in.other.chunksize.push_back(in.other.size);
  in.other.chunkname.push_back("c");
  in.other.nbchunks = 1;
  const Parameters gp = scan_parameters(1 << 30);
  const test::ScanOutcome serial = run_scan(gp, in, Scanner::kAssemble, 0, 60);
  ASSERT_FALSE(serial.mas.empty());
  for (const int helpers : {2, 3}) {
    SCOPED_TRACE(helpers);
    test::expect_same_outcome(run_scan(gp, in, Scanner::kAssemble, helpers, 60), serial);
    test::expect_same_outcome(
        run_scan(gp, in, Scanner::kAssemble, helpers, 60, last_thread_first(1)), serial);
    // Runs that end while the ones they agreed with still scan: the stitch
    // waits for them, and the replay for the lists they hold.
    test::expect_same_outcome(run_scan(gp, in, Scanner::kAssemble, helpers, 60, late_helpers()),
                              serial);
  }
}

TEST(ParallelSplitScan, ThreadsThatCannotStartGiveTheSerialResults) {
  const Inputs in = make_inputs();
  const Parameters gp = scan_parameters(1 << 30);
  const test::ScanOutcome serial = run_scan(gp, in, Scanner::kAssemble, 0, 60);
  for (const int started : {0, 1, 2}) {
    SCOPED_TRACE(started);
    test::expect_same_outcome(run_scan(gp, in, Scanner::kAssemble, 3, 60, started_helpers(started)),
                              serial);
  }
}

TEST(ParallelSplitScan, OutputLimitChangesNothing) {
  // Far more candidates than the limit: the search is the one without it,
  // split or not, and the threshold stays.
  const Inputs in = make_inputs();
  const test::ScanOutcome unlimited =
      run_scan(scan_parameters(1 << 30), in, Scanner::kAssemble, 0, 60);
  const Parameters gp = scan_parameters(40);
  const test::ScanOutcome serial = run_scan(gp, in, Scanner::kAssemble, 0, 60);
  EXPECT_EQ(serial.min_score, 60);
  test::expect_same_outcome(serial, unlimited);
  test::expect_same_outcome(run_scan(gp, in, Scanner::kAssemble, 3, 60), unlimited);
}

}  // namespace
}  // namespace zelk
