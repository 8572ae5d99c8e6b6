/*
 * Exercises the records used for grouping: score-sorted tables of customers and producers, a queue
 * of MAs sorted by right2, and the chain of diagonals. A link between two elements is stored
 * twice, in a table of one and in the opposite table of the other, so the table tests look at both
 * sides after an operation. Queue and chain are doubly linked and are walked in both directions,
 * so that a wrong prev link shows up as well. Pools supply the elements and tables.
 */
#include "postproc/grouping_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zelk {
namespace {

// An owner element and six partners, each with both tables.
struct Elements {
  // Must stay the first member: the initializer of owner calls make(), which allocates from the
  // pools.
  GroupingPools pools;
  list_MA* owner = make();
  std::vector<list_MA*> e;
  Elements() {
    for (int i = 0; i < 6; ++i) e.push_back(make());
  }
  list_MA* make() {
    list_MA* x = pools.elems.alloc("t", "t");
    x->customer = pools.tables.alloc("t", "t");
    x->producer = pools.tables.alloc("t", "t");
    return x;
  }
  // (partner index, score) of a table, in table order.
  std::vector<std::pair<int, int>> entries(const table_MA* t) const {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < t->count; ++i) {
      // Stays -1 for an element that is none of the six partners, so a stray pointer fails the
      // comparison.
      int index = -1;
      for (int k = 0; k < 6; ++k) {
        if (e[k] == t->elem[i]) index = k;
      }
      out.emplace_back(index, t->score[i]);
    }
    return out;
  }
};

enum class Op { kInsertCustomer, kInsertProducer, kInsertForeign, kDeleteCustomer };

TEST(TableMA, OrderingEvictionAndDeletion) {
  struct Case {
    const char* name;
    std::vector<int> initial;  // scores of e0, e1, ... entered in that order, linked both ways
    Op op;
    int partner;
    int score;
    // Insertion gives 1 when the partner entered and 0 when a full table turned it down; deletion
    // gives 1 even when the partner was not there.
    int ret;
    std::vector<std::pair<int, int>> expected;  // the operated table afterwards
    std::vector<int> still_linked;  // partners whose opposite table still holds the owner
    std::string err;
  };
  const std::string kMissing = "* Warning : \"table_MA_delete() element not found\" \n";
  // Four entries fill a table. When 25 meets 40, 30, 20, 10, it goes in behind 30, e3 with its 10
  // drops out, and the owner is also removed from e3's opposite table, leaving partners 0, 1 and 2
  // linked. A score of 10 would have to go behind the equal one, past the end, so it is refused.
  const Case kCases[] = {
      {"higher_score_moves_front",
       {10, 30},
       Op::kInsertCustomer,
       2,
       20,
       1,
       {{1, 30}, {2, 20}, {0, 10}},
       {0, 1},
       ""},
      {"equal_scores_keep_arrival",
       {10, 10},
       Op::kInsertCustomer,
       2,
       10,
       1,
       {{0, 10}, {1, 10}, {2, 10}},
       {0, 1},
       ""},
      {"full_rejects_score_equal_to_smallest",
       {40, 30, 20, 10},
       Op::kInsertCustomer,
       4,
       10,
       0,
       {{0, 40}, {1, 30}, {2, 20}, {3, 10}},
       {0, 1, 2, 3},
       ""},
      {"full_evicts_last_and_its_link",
       {40, 30, 20, 10},
       Op::kInsertCustomer,
       4,
       25,
       1,
       {{0, 40}, {1, 30}, {4, 25}, {2, 20}},
       {0, 1, 2},
       ""},
      {"new_best_goes_first",
       {40, 30, 20, 10},
       Op::kInsertCustomer,
       4,
       50,
       1,
       {{4, 50}, {0, 40}, {1, 30}, {2, 20}},
       {0, 1, 2},
       ""},
      {"producer_side_eviction",
       {40, 30, 20, 10},
       Op::kInsertProducer,
       4,
       11,
       1,
       {{0, 40}, {1, 30}, {2, 20}, {4, 11}},
       {0, 1, 2},
       ""},
      {"foreign_table_warns_and_keeps_links",
       {40, 30, 20, 10},
       Op::kInsertForeign,
       4,
       35,
       1,
       {{0, 40}, {4, 35}, {1, 30}, {2, 20}},
       {0, 1, 2, 3},
       "* Warning : \"table_MA_insert() : missing l in concurrent list\" \n"},
      {"delete_index_1_of_full_table",
       {40, 30, 20, 10},
       Op::kDeleteCustomer,
       1,
       0,
       1,
       {{0, 40}, {2, 20}, {3, 10}},
       {0, 1, 2, 3},
       ""},
      {"delete_missing_warns",
       {40, 30},
       Op::kDeleteCustomer,
       5,
       0,
       1,
       {{0, 40}, {1, 30}},
       {0, 1},
       kMissing},
      {"a_newcomer_evicts_the_last",
       {40, 30, 20, 10},
       Op::kInsertCustomer,
       5,
       99,
       1,
       {{5, 99}, {0, 40}, {1, 30}, {2, 20}},
       {0, 1, 2},
       ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Elements s;
    const bool producer_side = c.op == Op::kInsertProducer;
    // The table operated on belongs to the owner; its partners hold the owner
    // in their opposite table.
    table_MA* table = producer_side ? s.owner->producer : s.owner->customer;
    for (std::size_t i = 0; i < c.initial.size(); ++i) {
      // Both halves of a link are entered by hand, since an insertion fills just the table it is
      // given. Without the second call an eviction would find no opposite entry to remove.
      table_MA_insert(table, s.e[i], c.initial[i], s.owner, stderr);
      table_MA_insert(producer_side ? s.e[i]->customer : s.e[i]->producer, s.owner, c.initial[i],
                      s.e[i], stderr);
    }
    // Copied after the filling, so it starts with the same entries. An eviction from it cannot
    // tell which opposite table to clean, hence the warning and the link that e3 keeps.
    table_MA foreign = *table;  // a copy that is neither of the owner's tables
    // Capture starts after the setup, so the text compared comes from the tested operation alone.
    testing::internal::CaptureStderr();
    int ret = 0;
    switch (c.op) {
      case Op::kInsertCustomer:
      case Op::kInsertProducer:
        ret = table_MA_insert(table, s.e[c.partner], c.score, s.owner, stderr);
        break;
      case Op::kInsertForeign:
        ret = table_MA_insert(&foreign, s.e[c.partner], c.score, s.owner, stderr);
        // The checks below must read the copy, as the owner's own table was not touched.
        table = &foreign;
        break;
      case Op::kDeleteCustomer:
        // No owner is passed, so one side is deleted: partner 1 still lists the owner afterwards.
        ret = table_MA_delete(table, s.e[c.partner], stderr);
        break;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ret, c.ret);
    EXPECT_EQ(s.entries(table), c.expected);
    // Slots past the count must be null again, which catches a pointer left behind by a deletion.
    for (int k = table->count; k < kTableSize; ++k) EXPECT_EQ(table->elem[k], nullptr);
    std::vector<int> linked;
    for (int k = 0; k < 6; ++k) {
      const table_MA* opposite = producer_side ? s.e[k]->customer : s.e[k]->producer;
      // The newcomer is not expected here, because its own half of the link was never entered.
      if (table_MA_contains(opposite, s.owner)) linked.push_back(k);
    }
    EXPECT_EQ(linked, c.still_linked);
    EXPECT_EQ(err, c.err);
  }
}

TEST(TableMA, ClearEmptiesEverything) {
  Elements s;
  table_MA_insert(s.owner->customer, s.e[0], 7, s.owner, stderr);
  table_MA_clear(s.owner->customer);
  EXPECT_EQ(s.owner->customer->count, 0);
  EXPECT_EQ(s.owner->customer->score[0], 0);
  EXPECT_EQ(s.owner->customer->elem[0], nullptr);
}

// MAs that differ by right2 only.
struct Queue {
  GroupingPools pools;
  std::vector<MA> mas;
  // The vector gets its full size here and must not grow later: queue elements keep pointers into
  // it, and index() subtracts its start from them.
  explicit Queue(const std::vector<int>& right2) : mas(right2.size()) {
    for (std::size_t i = 0; i < right2.size(); ++i) mas[i].right2 = right2[i];
  }
  int index(const list_MA* e) const { return static_cast<int>(e->ma - mas.data()); }
  std::vector<int> order(const MAQueue& q) const {
    std::vector<int> forward;
    for (const list_MA* e = q.first; e != nullptr; e = e->next) forward.push_back(index(e));
    std::vector<int> backward;
    for (const list_MA* e = q.last; e != nullptr; e = e->prev)
      backward.insert(backward.begin(), index(e));
    EXPECT_EQ(forward, backward) << "prev links disagree with next links";
    return forward;
  }
};

TEST(QueueMA, PushKeepsRight2OrderWithTiesBehind) {
  struct Case {
    const char* name;
    std::vector<int> right2;  // pushed in this order
    std::vector<int> order;   // indices from first to last
  };
  // In the last case the second 10 goes behind the first and before 30, giving the order 0, 2, 1.
  const Case kCases[] = {
      {"increasing", {10, 20, 30}, {0, 1, 2}},
      {"equal_goes_after_equals", {10, 20, 20, 20}, {0, 1, 2, 3}},
      {"smallest_goes_to_head", {10, 20, 5}, {2, 0, 1}},
      {"middle_after_equal", {10, 30, 10}, {0, 2, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Queue s(c.right2);
    MAQueue q;
    for (MA& m : s.mas) {
      // With a null last argument the new element has no tables; new_data() is what supplies an
      // element with empty ones.
      list_MA* e = queue_push_and_sort_MA(s.pools, q, &m, nullptr);
      EXPECT_EQ(e->customer, nullptr);
      EXPECT_EQ(e->producer, nullptr);
    }
    EXPECT_EQ(s.order(q), c.order);
  }
}

TEST(QueueMA, ExtractAndPop) {
  Queue s({10, 20, 30});
  MAQueue q;
  for (MA& m : s.mas) queue_push_and_sort_MA(s.pools, q, &m, nullptr);

  MA stranger;
  testing::internal::CaptureStderr();
  // An MA that was never queued gives null and a warning, and the queue keeps its order.
  EXPECT_EQ(queue_extract_MA(q, &stranger, stderr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "* Warning : \"queue_extract_MA() : missing MA in the queue\" \n");
  EXPECT_EQ(s.order(q), (std::vector<int>{0, 1, 2}));

  // Taking out the tail must move q.last back to the element before it, which the backward walk in
  // order() confirms.
  list_MA* last = queue_extract_MA(q, &s.mas[2], stderr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->ma, &s.mas[2]);
  EXPECT_EQ(s.order(q), (std::vector<int>{0, 1}));

  list_MA* head = queue_pop_MA(q);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->ma, &s.mas[0]);
  EXPECT_EQ(s.order(q), (std::vector<int>{1}));
  EXPECT_EQ(queue_pop_MA(q)->ma, &s.mas[1]);
  // Popping the last element must clear both ends, or a later push would link to an element
  // already taken out.
  EXPECT_EQ(q.first, nullptr);
  EXPECT_EQ(q.last, nullptr);
  EXPECT_EQ(queue_pop_MA(q), nullptr);
}

TEST(NewData, FillsPayloadAndLinksNextToNeighbour) {
  GroupingPools pools;
  MA mas[4];
  // Diagonals (right1 - right2): 0, 10, -5, 5.
  const int ends[4][2] = {{100, 100}, {110, 100}, {95, 100}, {105, 100}};
  tree_data d[4];
  MAQueue q;
  for (int i = 0; i < 4; ++i) {
    mas[i].right1 = ends[i][0];
    mas[i].right2 = ends[i][1];
  }
  auto add = [&](int i, tree_data* neighbour) {
    list_MA* qe = queue_push_and_sort_MA(pools, q, &mas[i], nullptr);
    // The diagonal is not set by the test: new_data() derives it from the MA, for example 95 - 100
    // = -5, and compares it with the neighbour's to choose the side.
    list_MA* e = new_data(pools, &d[i], neighbour, qe);
    EXPECT_EQ(e->ma, &mas[i]);
    EXPECT_EQ(e->queue_elem, qe);
    EXPECT_EQ(e->customer->count, 0);
    EXPECT_EQ(e->producer->count, 0);
    EXPECT_EQ(d[i].first, e);
    EXPECT_EQ(d[i].last, e);
  };
  add(0, nullptr);  // alone: nothing linked
  add(1, &d[0]);    // neighbour smaller: after it
  add(2, &d[0]);    // neighbour greater (no smaller key): in front
  // 5 is above the neighbour's 0, so it goes right after it and must also be hooked in before 10.
  add(3, &d[0]);    // between 0 and 10
  std::vector<int> chain;
  // Starts at d[2], the smallest diagonal and so the head of the chain; the walk back starts at
  // d[1], the greatest.
  for (tree_data* p = &d[2]; p != nullptr; p = p->next) chain.push_back(p->diagonal);
  EXPECT_EQ(chain, (std::vector<int>{-5, 0, 5, 10}));
  std::vector<int> back;
  for (tree_data* p = &d[1]; p != nullptr; p = p->prev) back.push_back(p->diagonal);
  EXPECT_EQ(back, (std::vector<int>{10, 5, 0, -5}));

  // Removing 5 from the middle must join 0 and 10 directly and clear the removed payload's own
  // links.
  data_unlink(&d[3]);
  EXPECT_EQ(d[3].prev, nullptr);
  EXPECT_EQ(d[3].next, nullptr);
  EXPECT_EQ(d[0].next, &d[1]);
  EXPECT_EQ(d[1].prev, &d[0]);

  EXPECT_EQ(new_data(pools, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace zelk
