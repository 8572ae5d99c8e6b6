// replay_flushes against FlushTupleLists itself: lists of one tuple each,
// made at given scan positions with given ends, are flushed at every 16384
// positions and at the end by FlushTupleLists, and the lists it takes at
// each flush, in order, are those the replay names. The lists come in bursts
// and some stay alive for long, so that the newest-list rule and the stop
// at the fifth alive list both decide.
#include "seeds/flush_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/feature.hpp"
#include "seeds/chain_assembly.hpp"
#include "seeds/scan_test_util.hpp"
#include "support/scan_outcome.hpp"

namespace zelk {
namespace {

// List k holds one tuple on diagonal diag_offset + k - kShift, so that its
// query letters, end - k + kShift - 12 .. end - k + kShift, lie in the query.
constexpr int kShift = 1000;

// The numbers of the lists left after f's head list.
std::vector<int> open_lists(const feature& f) {
  std::vector<int> ids;
  for (const tuple_list* l = f.tl_first->next; l != nullptr; l = l->next) {
    ids.push_back(l->tuples->diag - f.diag_offset + kShift);
  }
  return ids;
}

TEST(FlushSchedule, ReplayTakesTheListsFlushTupleListsTakes) {
  const int len = 200000;
  std::mt19937 rng(99);
  const std::vector<std::uint8_t> other = test::encode(test::random_letters(rng, len, false));
  const std::vector<std::uint8_t> query =
      test::encode(test::random_letters(rng, len + 2 * kShift, false));
  Parameters gp = test::with_match_mismatch(test::params_with({"###-#@-##@##"}));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::vector<ListLife> lists;
    int pos = 0;
    while (lists.size() < static_cast<std::size_t>(kShift) - 100) {
      pos += static_cast<int>(rng() % (round == 0 ? 400 : 1500));
      if (pos >= len) break;
      const int burst = 1 + static_cast<int>(rng() % (round == 3 ? 12 : 4));
      for (int b = 0; b < burst; ++b) {
        const int life = rng() % 10 == 0 ? 20000 + static_cast<int>(rng() % 40000)
                                         : static_cast<int>(rng() % 300);
        lists.push_back({pos, std::min(len, pos + 12 + life)});
      }
    }
    std::unique_ptr<feature> f(InitFeature());
    f->diag_offset = len;
    f->min_score = 1 << 30;  // nothing becomes an MA; only the order matters
    f->tl_first = f->tl_last = CreateTupleList(f->store);
    std::vector<std::vector<int>> taken;  // per flush, the lists taken, in order
    std::size_t made = 0;
    auto flush = [&](int P, bool final) {
      while (made < lists.size() && lists[made].created <= P) {
        const int end = lists[made].last_end;
        AppendTupleList(f->store, &f->tl_last, end, len + static_cast<int>(made) - kShift, 12);
        ++made;
      }
      const std::vector<int> before = open_lists(*f);
      f->scan_pos = P;
      FlushTupleLists(gp, query.data(), static_cast<int>(query.size()), other.data(), len,
                      final ? 1 : 0, *f);
      const std::vector<int> after = open_lists(*f);
      const std::set<int> left(after.begin(), after.end());
      taken.emplace_back();
      for (const int id : before) {
        if (left.count(id) == 0) taken.back().push_back(id);
      }
    };
    for (int P = 0; P < len; P += kFlushPeriod) flush(P, false);
    flush(len, true);

    std::vector<std::vector<int>> replayed;
    replay_flushes(
        lists, len, gp.gp_hit_window, [&](int, bool) { replayed.emplace_back(); },
        [&](int i) { replayed.back().push_back(i); });
    EXPECT_EQ(replayed, taken);
  }
}

TEST(FlushSchedule, StepByStepReplayTakesTheSameListsInTheSameOrder) {
  // The lives become known as a split scan's stitch learns them: at each
  // step, the lists created up to `known`, those of them still alive there
  // not yet settled (their last ends are those of a later range). Some lists
  // stay alive over several steps, so that flushes wait for them.
  const int len = 300000;
  const int hit_window = 48;
  std::mt19937 rng(7);
  for (const int step : {3000, 20000, 70000}) {
    SCOPED_TRACE(step);
    std::vector<ListLife> all;
    for (int pos = 0; pos < len; pos += static_cast<int>(rng() % 700)) {
      const int life =
          rng() % 20 == 0 ? static_cast<int>(rng() % 90000) : static_cast<int>(rng() % 200);
      all.push_back({pos, std::min(len, pos + 12 + life)});
    }
    using Trace = std::vector<int>;  // -1 - P for the flush at P, then the lists it takes
    Trace whole;
    replay_flushes(
        all, len, hit_window, [&](int P, bool) { whole.push_back(-1 - P); },
        [&](int i) { whole.push_back(i); });

    Trace stepwise;
    FlushReplay replay(len, hit_window);
    std::vector<ListLife> known_lists;
    bool early = false;  // a flush replayed before finish
    for (int known = step; known < len; known += step) {
      known_lists.clear();
      for (const ListLife& l : all) {
        if (l.created > known) break;
        // An unsettled list shows a life of the range that handed it over.
        known_lists.push_back(l.last_end < known ? l : ListLife{l.created, 0});
      }
      replay.advance(
          known_lists, known,
          [&](int i) { return all[static_cast<std::size_t>(i)].last_end < known; },
          [&](int P, bool final) {
            EXPECT_FALSE(final);
            early = true;
            stepwise.push_back(-1 - P);
          },
          [&](int i) {
            EXPECT_LT(all[static_cast<std::size_t>(i)].last_end, known) << "not settled";
            stepwise.push_back(i);
          });
    }
    replay.finish(
        all, [&](int P, bool) { stepwise.push_back(-1 - P); },
        [&](int i) { stepwise.push_back(i); });
    EXPECT_TRUE(early);
    EXPECT_EQ(stepwise, whole);
  }
}

}  // namespace
}  // namespace zelk
