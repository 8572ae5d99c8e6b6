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

}  // namespace
}  // namespace zelk
