// The pieces of the parallel search that can be checked in-process: the
// ordered scheduler (unit order, stop, errors, workers) and the -j option.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "align/substitution_matrix.hpp"
#include "core/fatal.hpp"
#include "driver/command_line.hpp"
#include "driver/ordered_scheduler.hpp"
#include "support/run_binary.hpp"

namespace zelk {
namespace {

TEST(ParallelScheduler, ConsumesInUnitOrderWhenLaterUnitsEndFirst) {
  // Unit 0 ends only after unit 5: the consumer must still see 0 first.
  constexpr int kUnits = 6;
  // Guards last_done, which the workers write and the consumer reads.
  std::mutex m;
  std::condition_variable cv;
  bool last_done = false;
  std::atomic<bool> last_done_before_first_consumed{false};
  std::vector<int> order;
  // Three workers are needed here: unit 0 holds one of them until unit 5 has run, and the other
  // two must get through units 1 to 5 meanwhile. With a single worker the wait would never end.
  const int handed = run_in_order(
      kUnits, 3,
      [&](int unit, int) {
        std::unique_lock<std::mutex> lock(m);
        // The wait releases m, so the other units can take it. The predicate is tested under the
        // lock, so a notification sent before unit 0 gets here is not missed.
        if (unit == 0) cv.wait(lock, [&] { return last_done; });
        if (unit == kUnits - 1) {
          last_done = true;
          cv.notify_all();
        }
      },
      [&](int unit, std::exception_ptr error) {
        EXPECT_EQ(error, nullptr);
        if (unit == 0) {
          std::lock_guard<std::mutex> lock(m);
          // True only if unit 5 had already ended its wait-releasing step when unit 0 was handed
          // over, which shows that the units really ran out of order.
          last_done_before_first_consumed = last_done;
        }
        order.push_back(unit);
        return true;
      });
  EXPECT_EQ(handed, kUnits);
  EXPECT_TRUE(last_done_before_first_consumed);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ParallelScheduler, StopsWhereTheConsumerDeclinesAndWaitsForRunningUnits) {
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::vector<int> order;
    const int handed = run_in_order(
        200, threads,
        [&](int, int) {
          ++started;
          ++finished;
        },
        [&](int unit, std::exception_ptr) {
          order.push_back(unit);
          // Units 0 to 2 return true and unit 3 returns false. The declined unit still counts as
          // handed over, hence 4 below and an order that ends in 3.
          return unit < 3;
        });
    EXPECT_EQ(handed, 4);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    // Workers may have run ahead of the consumer, so the number of units started is not fixed;
    // only its equality with the number finished can be checked.
    EXPECT_EQ(started.load(), finished.load());  // nothing still running
  }
}

TEST(ParallelScheduler, HandsEachUnitsErrorToTheConsumerInOrder) {
  std::vector<std::string> seen;
  run_in_order(
      5, 3,
      [](int unit, int) {
        if (unit == 1 || unit == 3) {
          throw FatalError(kExitFailure, "unit " + std::to_string(unit) + " failed\n");
        }
      },
      [&](int, std::exception_ptr error) {
        // A null pointer means that the unit ended normally. Returning true for failed units as
        // well keeps the hand-over going, so unit 4 is still seen after unit 3 failed.
        if (error == nullptr) {
          seen.push_back("ok");
          return true;
        }
        try {
          // An exception_ptr can only be examined by rethrowing it; a type other than FatalError
          // would leave this callback.
          std::rethrow_exception(error);
        } catch (const FatalError& e) {
          EXPECT_EQ(e.status, kExitFailure);
          seen.push_back(e.message);
        }
        return true;
      });
  EXPECT_EQ(seen,
            (std::vector<std::string>{"ok", "unit 1 failed\n", "ok", "unit 3 failed\n", "ok"}));
}

TEST(ParallelScheduler, PassesOnWhatTheConsumerThrowsOnceTheWorkersHaveStopped) {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  // The work itself never throws here: the FatalError raised for unit 2 comes from the consumer
  // and must leave run_in_order in the calling thread.
  EXPECT_THROW(run_in_order(
                   50, 4,
                   [&](int, int) {
                     ++started;
                     ++finished;
                   },
                   [](int unit, std::exception_ptr) {
                     if (unit == 2) throw FatalError(kExitFailure, "merge failed\n");
                     return true;
                   }),
               FatalError);
  EXPECT_EQ(started.load(), finished.load());
}

TEST(ParallelScheduler, GivesEachWorkerOneUnitAtATimeAndNoMoreWorkersThanUnits) {
  // Each worker owns one feature: a worker number must never run two units
  // at once, and there are never more workers than units.
  for (const int units : {1, 3, 40}) {
    SCOPED_TRACE(units);
    // One slot for each of the 8 workers asked for, indexed by worker number and counting the
    // units that worker is running now.
    std::vector<std::atomic<int>> busy(8);
    std::atomic<int> overlaps{0};
    std::atomic<int> highest{-1};
    // Elements are char, not bool: workers write different elements at the same time, and
    // vector<bool> packs several into one byte, which would be a data race.
    std::vector<char> ran(static_cast<std::size_t>(units), 0);
    run_in_order(
        units, 8,
        [&](int unit, int worker) {
          // The postfix increment yields the count before this unit, so anything but 0 means that
          // the same worker number is already running another unit.
          if (busy[static_cast<std::size_t>(worker)]++ != 0) ++overlaps;
          int h = highest.load();
          // Raises the maximum without a lock. A failed exchange reloads h with the current value,
          // so the loop ends once another worker has stored a number at least as high.
          while (worker > h && !highest.compare_exchange_weak(h, worker)) {
          }
          ran[static_cast<std::size_t>(unit)] = 1;
          // Gives other threads a chance to run while this slot is still marked busy, so that an
          // overlap is more likely to show.
          std::this_thread::yield();
          --busy[static_cast<std::size_t>(worker)];
        },
        [](int, std::exception_ptr) { return true; });
    EXPECT_EQ(overlaps.load(), 0);
    // Worker numbers start at 0: one unit allows only worker 0, 3 units allow up to 2, and 40
    // units up to 7.
    EXPECT_LT(highest.load(), std::min(units, 8));
    EXPECT_EQ(std::vector<char>(static_cast<std::size_t>(units), 1), ran);  // each unit once
  }
}

// The -j option: its range, its long form, its usage line.
TEST(ParallelCommandLine, ThreadsOptionRangeAndUsageLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after the file name
    int threads;                    // the value read, when accepted
    const char* error;              // the error texts, when refused
  };
  const Case kCases[] = {
      {"default", {}, 1, nullptr},
      {"short_form", {"-j", "4"}, 4, nullptr},
      {"long_form_upper_bound", {"--threads", "1024"}, 1024, nullptr},
      {"last_one_counts", {"-j", "3", "-j", "2"}, 2, nullptr},
      {"zero", {"-j", "0"}, 0, "\"-j\" is followed by an integer outside the range"},
      {"above_1024",
       {"--threads", "1025"},
       0,
       "\"--threads\" is followed by an integer outside the range"},
      {"not_a_number",
       {"-j", "many"},
       0,
       "\"-j\" is not followed by an integer or by an integer outside the range"},
      {"missing_value", {"-j"}, 0, "\"-j\" found without argument"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parameters gp;
    initialise_substitution_matrix(gp);
    std::vector<std::string> args{"zelk", test::data_path("cli_small.fa")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which must not grow or be changed from here on.
    for (std::string& a : args) argv.push_back(a.data());
    // Status -1 stands for no error thrown; the accepted cases check that it is still there after
    // the parse.
    FatalError ending(-1, "");
    try {
      ParseCommandLine(static_cast<int>(argv.size()), argv.data(), gp);
    } catch (const FatalError& e) {
      ending = e;
    }
    if (c.error == nullptr) {
      EXPECT_EQ(ending.status, -1) << ending.message;
      EXPECT_EQ(gp.gp_threads, c.threads);
      // The usage line shows the value held in gp as the default, so after "-j 4" it reads
      // "(default 4)".
      const std::string line =
          "      -v       display the current Version\n"
          "      -j <int> number of threads (default " +
          std::to_string(c.threads) + ")\n";
      EXPECT_NE(usage_text(gp).find(line), std::string::npos);
    } else {
      EXPECT_EQ(ending.status, 1);
      // The usage text is built from gp as the refused parse left it, and must match the one
      // inside the message.
      EXPECT_EQ(ending.message, "** ERROR:\n  " + std::string(c.error) + "\n" + usage_text(gp));
    }
  }
}

}  // namespace
}  // namespace zelk
