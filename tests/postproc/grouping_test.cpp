#include "postproc/grouping.hpp"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace zelk {
namespace {

// One tuple by its start on each sequence and its length.
struct Seg {
  int q;
  int o;
  int size;
};

// left1, left2, right1, right2, score, chunk of one MA.
using Row = std::array<int, 6>;

class Grouping : public testing::Test {
 protected:
  Grouping() : f_(InitFeature()) {
    gp_.gp_delta = 6;  // the derived default
    gp_.gp_max_abs_cost = 5;
  }

  MA* add(int chunk, int left1, int left2, int right1, int right2, int score,
          const std::vector<Seg>& segs) {
    tuple_list* tl = CreateTupleList(f_->store);
    tuple* first = nullptr;
    tuple* last = nullptr;
    for (const Seg& s : segs) {
      tuple* t = f_->store.new_tuple(s.o + s.size, s.o - s.q, s.size);
      if (last == nullptr) {
        first = t;
      } else {
        last->next = t;
      }
      last = t;
    }
    tl->tuples = first;
    f_->chunk = chunk;
    return CreateMA(left1, left2, right1, right2, tl, nullptr, first, last, score, 0.0, *f_);
  }

  std::vector<Row> rows() const {
    std::vector<Row> out;
    const MA* last = nullptr;
    for (const MA* m = f_->MA_first; m != nullptr; m = m->next) {
      out.push_back({m->left1, m->left2, m->right1, m->right2, m->score, m->chunk});
      last = m;
    }
    EXPECT_EQ(f_->MA_last, last);
    return out;
  }

  static std::vector<int> sizes(const MA* m) {
    std::vector<int> out;
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) out.push_back(t->size);
    return out;
  }

  std::string run(int size2 = 100000000) {
    testing::internal::CaptureStderr();
    last_window_ = group_alignments(gp_, *f_, size2);
    return testing::internal::GetCapturedStderr();
  }

  Parameters gp_;
  std::unique_ptr<feature> f_;
  int last_window_ = 0;  // the window of the last pass
};

// Two MAs scoring 100 on diagonal 0, ten unaligned letters apart.
TEST_F(Grouping, NeighboursOnOneDiagonalMergeWithTheLinkScore) {
  add(0, 0, 0, 20, 20, 100, {{0, 0, 20}});
  add(0, 30, 30, 50, 50, 100, {{30, 30, 20}});
  EXPECT_EQ(run(), "");
  // 100 + 100 - 16 - 4 x 0 - 10 x 5 = 134.
  EXPECT_EQ(rows(), (std::vector<Row>{{0, 0, 50, 50, 134, 0}}));
  EXPECT_EQ(sizes(f_->MA_first), (std::vector<int>{20, 20}));
  EXPECT_EQ(f_->nb_align_linked, 1);
  // Three passes: 2 + 1 + 1 MAs entered; tests: self, self + partner and the
  // re-entered MA in the first pass, then one per later pass.
  EXPECT_EQ(f_->nb_align_postpros, 4);
  EXPECT_EQ(f_->nb_grouping_tests, 6);
  EXPECT_EQ(last_window_, 16401);
}

TEST_F(Grouping, DisabledOrEmptyWindowRangeLeavesTheListAlone) {
  struct Case {
    const char* name;
    double coef;
    int min;
    int max;
  };
  const Case kCases[] = {
      {"w_0", 0.0, 64, 65536},
      {"w_1", 1.0, 64, 65536},
      {"min_above_max", 16.0, 100, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    f_.reset(InitFeature());
    gp_.gp_window_coef = c.coef;
    gp_.gp_window_min = c.min;
    gp_.gp_window_max = c.max;
    add(0, 0, 0, 20, 20, 100, {{0, 0, 20}});
    MA* last = add(0, 30, 30, 50, 50, 100, {{30, 30, 20}});
    MA stray;
    last->next = &stray;  // grouping ends the list whatever happens
    EXPECT_EQ(run(), "");
    EXPECT_EQ(last->next, nullptr);
    EXPECT_EQ(rows(), (std::vector<Row>{{0, 0, 20, 20, 100, 0}, {30, 30, 50, 50, 100, 0}}));
    EXPECT_EQ(f_->nb_align_postpros, 0);
    EXPECT_EQ(f_->nb_grouping_tests, 0);
  }
}

TEST_F(Grouping, WindowsGrowUntilTheMaximumOrTheIntRange) {
  struct Case {
    const char* name;
    double coef;
    int min;
    int max;
    int passes;
    int last_window;
  };
  const Case kCases[] = {
      {"defaults_64_1025_16401", 16.0, 64, 65536, 3, 16401},
      {"W_100_100_one_pass", 16.0, 100, 100, 1, 100},
      {"w_1e16_from_0", 1e16, 0, INT_MAX, 2, 1},  // 0, then 1; 1e16 + 1 passes the int range
      {"W_intmax", 2.0, INT_MAX, INT_MAX, 1, INT_MAX},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    f_.reset(InitFeature());
    gp_.gp_window_coef = c.coef;
    gp_.gp_window_min = c.min;
    gp_.gp_window_max = c.max;
    // Far apart: never linked, so every pass enters both.
    add(0, 0, 0, 20, 20, 100, {{0, 0, 20}});
    add(0, 5000, 5000, 5020, 5020, 100, {{5000, 5000, 20}});
    EXPECT_EQ(run(), "");
    EXPECT_EQ(f_->nb_align_postpros, 2 * c.passes);
    EXPECT_EQ(last_window_, c.last_window);
    EXPECT_EQ(rows().size(), 2u);
  }
}

TEST_F(Grouping, RunsOfDifferentChunksAreGroupedSeparately) {
  // P would absorb Q1 if they shared a chunk; Q1 absorbs Q2 in its own run.
  add(0, 0, 0, 20, 20, 100, {{0, 0, 20}});
  add(1, 30, 30, 50, 50, 100, {{30, 30, 20}});
  add(1, 60, 60, 80, 80, 100, {{60, 60, 20}});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(rows(), (std::vector<Row>{{0, 0, 20, 20, 100, 0}, {30, 30, 80, 80, 134, 1}}));
  EXPECT_EQ(f_->nb_align_linked, 1);
  EXPECT_EQ(f_->MA_last->next, nullptr);
}

TEST_F(Grouping, LinkMustBeatBothScores) {
  // 100 + 10 - 16 - 50 = 44: not above 100.
  add(0, 0, 0, 20, 20, 100, {{0, 0, 20}});
  add(0, 30, 30, 50, 50, 10, {{30, 30, 20}});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(rows(), (std::vector<Row>{{0, 0, 20, 20, 100, 0}, {30, 30, 50, 50, 10, 0}}));
  EXPECT_EQ(f_->nb_align_linked, 0);
}

TEST_F(Grouping, BestCustomerPreferringAnotherProducer) {
  // Y1 on diagonal 0, Z on diagonal 5 (overlapping Y1), X on diagonal 0.
  // Links: Z<-Y1 514, X<-Y1 884, X<-Z 500 + 500 - 16 - 4 x 5 - 5 x 5 = 939.
  // Y1's best customer X prefers Z: Y1 retires alone and Z absorbs X.
  add(0, 80, 80, 180, 180, 500, {{80, 80, 100}});
  add(0, 90, 95, 190, 195, 500, {{90, 95, 100}});
  add(0, 200, 200, 300, 300, 500, {{200, 200, 100}});
  gp_.gp_window_min = 64;
  gp_.gp_window_max = 64;
  EXPECT_EQ(run(), "");
  EXPECT_EQ(rows(), (std::vector<Row>{{80, 80, 180, 180, 500, 0}, {90, 95, 300, 300, 939, 0}}));
  EXPECT_EQ(f_->nb_align_linked, 1);
  EXPECT_EQ(sizes(f_->MA_first->next), (std::vector<int>{100, 100}));
}

TEST_F(Grouping, LaterPassJoinsWhatTheFirstLeftApart) {
  // As above with the three default windows: in the second pass the merged
  // Z (now ending on diagonal 0) is Y1's customer: 939 + 500 - 16 - 4 x 5 -
  // 90 x 5 = 953, and the overlapping tuple of Z is cut to 10 letters.
  add(0, 80, 80, 180, 180, 500, {{80, 80, 100}});
  add(0, 90, 95, 190, 195, 500, {{90, 95, 100}});
  add(0, 200, 200, 300, 300, 500, {{200, 200, 100}});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(rows(), (std::vector<Row>{{80, 80, 300, 300, 953, 0}}));
  EXPECT_EQ(sizes(f_->MA_first), (std::vector<int>{100, 10, 100}));
  const tuple* cut = f_->MA_first->tuples->next;
  EXPECT_EQ(cut->end, 195);  // other [185, 195), query [180, 190)
  EXPECT_EQ(cut->diag, 5);
  EXPECT_EQ(f_->nb_align_linked, 2);
}

TEST_F(Grouping, GapExtendZeroLeavesTheWalkUnbounded) {
  struct Case {
    const char* name;
    int extend;
    std::vector<Row> rows;
    int tests;
  };
  // X starts on diagonal -1000, far from Y's 0; with extension 0 the link is
  // 100 + 100 - 16 - 0 - 5 x 5 = 159.
  const Case kCases[] = {
      {"extend_0", 0, {{0, 0, 45, 1045, 159, 0}}, 4},
      {"extend_4_bounds_the_walk", -4, {{0, 0, 20, 20, 100, 0}, {25, 1025, 45, 1045, 100, 0}}, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    f_.reset(InitFeature());
    gp_.gp_gap_extend = c.extend;
    gp_.gp_window_min = 64;
    gp_.gp_window_max = 64;
    add(0, 0, 0, 20, 20, 100, {{0, 0, 20}});
    add(0, 25, 1025, 45, 1045, 100, {{25, 1025, 20}});
    EXPECT_EQ(run(), "");
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(f_->nb_grouping_tests, c.tests);
  }
}

TEST_F(Grouping, DistantTuplesAreNotLinkedDespite32BitWrap) {
  // (13 + 1400000) x 99900 overflows 32 bits (and wraps negative there).
  add(0, 0, 0, 100, 100, 500, {{0, 0, 100}});
  add(0, 105, 105, 100100, 1500100, 500, {{100000, 1500000, 100}});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(f_->nb_align_linked, 0);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Grouping, LinkedPairWithoutJunctionStaysApart) {
  // Linked (12000 - 16 - 5000 > 6000), but the gap area 1000 x 1000 is above
  // the junction bound.
  add(0, 0, 0, 100, 100, 6000, {{0, 0, 100}});
  add(0, 1100, 1100, 1200, 1200, 6000, {{1100, 1100, 100}});
  EXPECT_EQ(run(), "");
  EXPECT_EQ(rows(),
            (std::vector<Row>{{0, 0, 100, 100, 6000, 0}, {1100, 1100, 1200, 1200, 6000, 0}}));
  EXPECT_EQ(f_->nb_align_linked, 0);
  EXPECT_EQ(sizes(f_->MA_first), (std::vector<int>{100}));
}

TEST_F(Grouping, FirstMAOfRunAbsorbedLeavesTheListSound) {
  // Scores far above 5 per letter let an MA re-entered after an absorption
  // become the customer of a later MA: M1 absorbs M2 (1934), then M3 absorbs
  // M1: 1934 + 1000 - 16 - 150 x 5 = 2168. M1 and M2, both before the
  // run's first survivor, leave the list with a warning each.
  add(0, 100, 100, 200, 200, 1000, {{100, 100, 100}});
  add(0, 210, 210, 300, 300, 1000, {{210, 210, 90}});
  add(0, 150, 150, 250, 250, 1000, {{150, 150, 100}});
  const std::string warning = "* Warning : \"main_regroup() : prev_MA undefined\" \n";
  EXPECT_EQ(run(), warning + warning);
  EXPECT_EQ(rows(), (std::vector<Row>{{150, 150, 300, 300, 2168, 0}}));
  EXPECT_EQ(sizes(f_->MA_first), (std::vector<int>{100, 50}));
  EXPECT_EQ(f_->nb_align_linked, 2);
  EXPECT_EQ(f_->ma_pool.live(), 1u);
}

TEST(TreeQDelete, RemovesTheElementAndItsEmptiedDiagonal) {
  avl_tree T;
  MA mas[3];
  const int ends[3][2] = {{100, 100}, {100, 100}, {110, 100}};  // diagonals 0, 0, 10
  MAQueue q;
  for (int i = 0; i < 3; ++i) {
    mas[i].right1 = ends[i][0];
    mas[i].right2 = ends[i][1];
    list_MA* qe = queue_push_and_sort_MA(T.pools, q, &mas[i], nullptr);
    const int key = mas[i].right1 - mas[i].right2;
    tree_data* n = avl_find_nearest(T, key);
    tree_data* d = avl_insert(T, key);
    if (d->first == nullptr) {
      new_data(T.pools, d, n, qe);
    } else {
      queue_push_and_sort_MA(T.pools, *d, &mas[i], qe);
    }
  }
  tree_data* zero = avl_search(T, 0);
  tree_data* ten = avl_search(T, 10);
  ASSERT_EQ(zero->next, ten);

  EXPECT_EQ(tree_q_delete(T, &mas[0], stderr)->ma, &mas[0]);
  EXPECT_EQ(avl_search(T, 0), zero);  // mas[1] still lies there
  EXPECT_EQ(tree_q_delete(T, &mas[1], stderr)->ma, &mas[1]);
  EXPECT_EQ(avl_search(T, 0), nullptr);
  EXPECT_EQ(ten->prev, nullptr);

  MA stranger;
  stranger.right1 = 50;
  testing::internal::CaptureStderr();
  EXPECT_EQ(tree_q_delete(T, &stranger, stderr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "* Warning : \"tree_q_delete() searched element not found : data empty\" \n");
  EXPECT_EQ(T.nodes.live(), 1u);
}

}  // namespace
}  // namespace zelk
