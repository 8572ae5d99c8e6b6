#include "seeds/chain_assembly.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/full_matrix_dp.hpp"
#include "support/shared_feature.hpp"

namespace zelk {
namespace {

using test::encode;

// Tuple letters come from A and C only, filler from G and T: any alignment of
// a tuple letter with filler scores below 0, so extensions stop at the
// tuples unless a test places matching letters on purpose.
const std::string kContent = "CACAAACAAAACCAAACAAAACAAAACCAACAAACAAAACCCCCCCAAAACCCCCAACAC";

std::string filler(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "GTTGTGGTGT"[k % 10];
  return s;
}

struct TupleShape {
  int qs;
  int os;
  int size;
};

struct Made {
  int left1, left2, right1, right2, score, tuples;
  bool operator==(const Made&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Made& m) {
  return out << "(" << m.left1 << "," << m.left2 << "," << m.right1 << "," << m.right2 << " score "
             << m.score << ", " << m.tuples << " tuples)";
}

class ChainAssembly : public test::SharedFeatureTest {
 protected:
  static constexpr int kOffset = 1000;  // diag_offset of the tuple lists

  void SetUp() override {
    test::set_simple_scores(gp_);
    gp_.gp_rho = 20;
    gp_.gp_delta = 2;
    gp_.gp_hit_window = 23;
    gp_.gp_xdrop = 25;
    gp_.gp_entropy_min = 1.0;
    feature& w = f();
    w.diag_offset = kOffset;
    w.min_score = 40;
    w.MA_first = w.MA_last = nullptr;
    w.nb_align_tested = 0;
    w.scan_pos = 0;
    w.tl_first = w.tl_last = CreateTupleList(w.store);
    live_before_ = w.store.tuples.live();
  }

  tuple* make_tuple(const TupleShape& t) {
    return f().store.new_tuple(t.os + t.size, t.os - t.qs + kOffset, t.size);
  }
  tuple_list* make_list(const std::vector<TupleShape>& shapes) {
    tuple_list* tl = f().store.lists.alloc("_tl_tmp", "CreateTupleList()");
    tuple** link = &tl->tuples;
    for (const TupleShape& s : shapes) {
      *link = make_tuple(s);
      link = &(*link)->next;
    }
    return tl;
  }

  // Chains one list over q and o; the list must be left empty.
  std::vector<Made> chain(const std::vector<TupleShape>& shapes, const std::string& q,
                          const std::string& o) {
    const auto qc = encode(q);
    const auto oc = encode(o);
    tuple_list* tl = make_list(shapes);
    ChainTupleList(gp_, tl, qc.data(), static_cast<int>(qc.size()), oc.data(),
                   static_cast<int>(oc.size()), f());
    EXPECT_EQ(tl->tuples, nullptr);
    f().store.lists.release(tl);
    return take_mas();
  }

  // The feature's MAs, freed; checks that no tuple leaked.
  std::vector<Made> take_mas() {
    std::vector<Made> out;
    for (MA* ma = f().MA_first; ma != nullptr;) {
      int n = 0;
      for (const tuple* t = ma->tuples; t != nullptr; t = t->next) ++n;
      out.push_back({ma->left1, ma->left2, ma->right1, ma->right2, ma->score, n});
      MA* next = ma->next;
      FreeMA(f(), ma);
      ma = next;
    }
    f().MA_first = f().MA_last = nullptr;
    EXPECT_EQ(f().store.tuples.live(), live_before_);
    return out;
  }

  Parameters gp_;
  std::size_t live_before_ = 0;
};

TEST_F(ChainAssembly, DiagonalScoreReadsOtherLetterAsRow) {
  gp_.gp_substitution_matrix[1][0] = 9;  // C (other) against A (query)
  const auto q = encode("AAG");
  const auto o = encode("CAG");
  EXPECT_EQ(DiagonalScore(gp_, q.data(), 0, o.data(), 0, 3), 9 + 5 + 5);
  EXPECT_EQ(DiagonalScore(gp_, q.data(), 1, o.data(), 1, 2), 10);
  EXPECT_EQ(DiagonalScore(gp_, q.data(), 0, o.data(), 0, 0), 0);
  EXPECT_EQ(DiagonalScore(gp_, q.data(), 0, o.data(), 0, -3), 0);
}

TEST_F(ChainAssembly, SingleTupleClosedWithItsOwnScore) {
  const std::string q = kContent.substr(0, 40);
  EXPECT_EQ(chain({{0, 0, 40}}, q, q), (std::vector<Made>{{0, 0, 40, 40, 200, 1}}));
}

TEST_F(ChainAssembly, JoinsTuplesOnOneDiagonal) {
  {
    SCOPED_TRACE("no letter between");
    const std::string q = kContent.substr(0, 24);
    EXPECT_EQ(chain({{0, 0, 12}, {12, 12, 12}}, q, q), (std::vector<Made>{{0, 0, 24, 24, 120, 2}}));
  }
  {
    SCOPED_TRACE("five letters between, one mismatch: 4 x 5 - 4");
    const std::string q = kContent.substr(0, 29);
    std::string o = q;
    o[14] = o[14] == 'A' ? 'C' : 'A';
    EXPECT_EQ(chain({{0, 0, 12}, {17, 17, 12}}, q, o),
              (std::vector<Made>{{0, 0, 29, 29, 60 + 16 + 60, 2}}));
  }
}

TEST_F(ChainAssembly, JoinedOverlapIsScoredAndTrimmed) {
  // Query ranges overlap by 3, other ranges by 1: -3 x 5 - 16 - 2 x 4 = -39.
  std::string q = kContent.substr(0, 37);
  q[19] = q[17];  // o[19] belongs to both tuples
  std::string o = q.substr(0, 20) + q.substr(18, 19);
  const auto qc = encode(q);
  const auto oc = encode(o);
  tuple_list* tl = make_list({{0, 0, 20}, {17, 19, 20}});
  ChainTupleList(gp_, tl, qc.data(), 37, oc.data(), 39, f());
  ASSERT_NE(f().MA_first, nullptr);
  const MA& ma = *f().MA_first;
  EXPECT_EQ(ma.score, 100 - 39 + 100);
  EXPECT_EQ(ma.left1, 0);
  EXPECT_EQ(ma.right1, 37);
  EXPECT_EQ(ma.right2, 39);
  // Both cut by the larger overlap; the MA's diagonals are true diagonals.
  const tuple* a = ma.tuples;
  ASSERT_NE(a->next, nullptr);
  const tuple* b = a->next;
  EXPECT_EQ(a->end, 17);
  EXPECT_EQ(a->size, 17);
  EXPECT_EQ(a->diag, 0);
  EXPECT_EQ(b->end, 39);
  EXPECT_EQ(b->size, 17);
  EXPECT_EQ(b->diag, 2);
  f().store.lists.release(tl);
  take_mas();
}

TEST_F(ChainAssembly, WeakerUnjoinableTupleIsSplitOff) {
  // T2 repeats q[5, 15) far along the other sequence: the overlap penalty
  // forbids the join, and it scores less than the sub-chain.
  const std::string q = kContent.substr(0, 20);
  const std::string o = q + filler(10) + q.substr(5, 10) + filler(5);
  const std::vector<TupleShape> shapes = {{0, 0, 20}, {5, 30, 10}};
  {
    SCOPED_TRACE("closed alone above min_score");
    EXPECT_EQ(chain(shapes, q, o),
              (std::vector<Made>{{5, 30, 15, 40, 50, 1}, {0, 0, 20, 20, 100, 1}}));
  }
  {
    SCOPED_TRACE("dropped at min_score");
    f().min_score = 50;
    EXPECT_EQ(chain(shapes, q, o), (std::vector<Made>{{0, 0, 20, 20, 100, 1}}));
  }
}

TEST_F(ChainAssembly, StrongerUnjoinableTupleEndsTheSubChain) {
  // T2 lies 20 diagonals away: the region between them costs a gap of 20.
  const std::string q = kContent.substr(0, 40);
  const std::string o = q.substr(0, 12) + filler(28) + q.substr(20, 20);
  const std::vector<TupleShape> shapes = {{0, 0, 12}, {20, 40, 20}};
  {
    SCOPED_TRACE("first sub-chain above min_score");
    EXPECT_EQ(chain(shapes, q, o),
              (std::vector<Made>{{0, 0, 12, 12, 60, 1}, {20, 40, 40, 60, 100, 1}}));
  }
  {
    SCOPED_TRACE("first sub-chain at min_score is dropped");
    f().min_score = 60;
    EXPECT_EQ(chain(shapes, q, o), (std::vector<Made>{{20, 40, 40, 60, 100, 1}}));
  }
}

TEST_F(ChainAssembly, DetourIsSkippedWhenTheNextTupleFits) {
  // T2 is a far repeat; T3 continues T1's diagonal after 4 matching letters.
  const std::string q = kContent.substr(0, 44);
  const std::string o = q + filler(6) + q.substr(5, 10);
  EXPECT_EQ(chain({{0, 0, 20}, {5, 50, 10}, {24, 24, 20}}, q, o),
            (std::vector<Made>{{0, 0, 44, 44, 100 + 20 + 100, 2}}));
}

// Letters of period 6 (o is a copy of q), so tuples on diagonals 0 and 6
// both match everywhere.
std::string periodic(int n) {
  std::string s;
  for (int k = 0; k < n; ++k) s += "AACACC"[k % 6];
  return s;
}

TEST_F(ChainAssembly, BackTracksToTheTupleBeforeWhenThatScoresBetter) {
  // T1 + T2 (pure gap of 6 between: -36) = 164; T3 overlaps T2 heavily
  // (-160) but follows T1 after 2 matching letters: 100 + 10 + 100 = 210.
  // The 4 letters after T3 extend it: + 20.
  const std::string q = periodic(46);
  EXPECT_EQ(chain({{0, 0, 20}, {20, 26, 20}, {22, 22, 20}}, q, q),
            (std::vector<Made>{{0, 0, 46, 46, 230, 2}}));
}

TEST_F(ChainAssembly, LookAheadDropsADetourBeforeABetterTuple) {
  // T1, then B one diagonal off (gap -16), then N back on T1's diagonal:
  // joining B then N would give 100 - 16 + 50 - 16 + 100 = 218; reaching N
  // directly over 11 matching letters gives 100 + 55 + 100 = 255.
  const std::string q = kContent.substr(0, 20) + std::string(11, 'A') + kContent.substr(20, 20);
  EXPECT_EQ(chain({{0, 0, 20}, {20, 21, 10}, {31, 31, 20}}, q, q),
            (std::vector<Made>{{0, 0, 51, 51, 255, 2}}));
}

TEST(ResolveOverlaps, TrimsBothTuplesByTheLargerOverlap) {
  struct Case {
    const char* name;
    TupleShape a, b;  // query start, other start, size (diag_offset 0)
    int a_end, a_size, b_end, b_size;
  };
  const Case kCases[] = {
      {"overlaps_3_and_1", {0, 0, 20}, {17, 19, 20}, 17, 17, 39, 17},
      {"first_shorter_than_overlap", {5, 5, 2}, {2, 3, 10}, 5, 0, 13, 5},
      {"second_inside_first", {0, 0, 10}, {2, 2, 6}, 2, 2, 8, 0},
      {"touching_unchanged", {0, 0, 10}, {10, 12, 5}, 10, 10, 17, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tuple a{nullptr, c.a.os + c.a.size, c.a.os - c.a.qs, c.a.size};
    tuple b{nullptr, c.b.os + c.b.size, c.b.os - c.b.qs, c.b.size};
    const int a_diag = a.diag;
    const int b_diag = b.diag;
    RESOLVE_OVERLAPS(&a, &b, 0, stderr);
    EXPECT_EQ(a.end, c.a_end);
    EXPECT_EQ(a.size, c.a_size);
    EXPECT_EQ(b.end, c.b_end);
    EXPECT_EQ(b.size, c.b_size);
    EXPECT_EQ(a.diag, a_diag);
    EXPECT_EQ(b.diag, b_diag);
  }
}

TEST(ResolveOverlaps, SecondTupleEndingBeforeTheFirstWarnsOnStderrOnly) {
  // A: query [10, 20), other [10, 20); B: query [0, 5), other [30, 35).
  tuple a{nullptr, 20, 0, 10};
  tuple b{nullptr, 35, 30, 5};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  RESOLVE_OVERLAPS(&a, &b, 0, stderr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err,
            "* Warning : \"negative tuple size in RESOLVE_OVERLAPS\" \n"
            "\t tuple : [(       10,       20),(       10,       20)] \t diag :         0 \t "
            "size :        10 \n"
            "\t tuple : [(        0,        5),(       30,       35)] \t diag :        30 \t "
            "size :         5 \n");
  EXPECT_EQ(a.end, 20);
  EXPECT_EQ(a.size, 10);
  EXPECT_EQ(b.end, 35);
  EXPECT_EQ(b.size, 5);
}

class FlushTupleListsTest : public ChainAssembly {
 protected:
  // Appends a list of one tuple of 12 letters ending at other position `end`.
  tuple_list* append(int end) { return AppendTupleList(f().store, &f().tl_last, end, kOffset, 12); }
  std::vector<int> remaining_ends() const {
    std::vector<int> ends;
    for (tuple_list* tl = f().tl_first->next; tl != nullptr; tl = tl->next) {
      ends.push_back(tl->tuples->end);
    }
    return ends;
  }
  void flush(int final_flag) {
    FlushTupleLists(gp_, letters_.data(), static_cast<int>(letters_.size()), letters_.data(),
                    static_cast<int>(letters_.size()), final_flag, f());
  }
  void SetUp() override {
    ChainAssembly::SetUp();
    f().min_score = 1000000;  // every candidate is dropped: only the bookkeeping shows
    f().scan_pos = 1000;      // alive: a tuple ending at 977 (1000 - 23) or later
    letters_ = encode(std::string(1100, 'A'));
  }
  std::vector<std::uint8_t> letters_;
};

TEST_F(FlushTupleListsTest, ProcessesFinishedListsAndKeepsAliveAndNewest) {
  append(500);
  append(977);  // alive
  append(976);  // finished
  tuple_list* newest = append(600);
  flush(0);
  EXPECT_EQ(remaining_ends(), (std::vector<int>{977, 600}));
  EXPECT_EQ(f().nb_align_tested, 2);
  EXPECT_EQ(f().tl_last, newest);

  flush(1);
  EXPECT_EQ(remaining_ends(), std::vector<int>{});
  EXPECT_EQ(f().nb_align_tested, 4);
  EXPECT_EQ(f().tl_last, f().tl_first);
  EXPECT_EQ(f().store.tuples.live(), live_before_);
}

TEST_F(FlushTupleListsTest, StopsAtTheFifthAliveList) {
  append(100);
  for (int k = 0; k < 5; ++k) append(990 + k);
  append(200);  // finished, but behind five alive lists
  append(300);  // newest
  flush(0);
  EXPECT_EQ(remaining_ends(), (std::vector<int>{990, 991, 992, 993, 994, 200, 300}));
  EXPECT_EQ(f().nb_align_tested, 1);

  flush(1);
  EXPECT_EQ(remaining_ends(), std::vector<int>{});
  EXPECT_EQ(f().tl_last, f().tl_first);
}

TEST_F(FlushTupleListsTest, ListWithAnyLateTupleIsAlive) {
  tuple_list* tl = append(100);
  tl->tuples->next = f().store.new_tuple(980, kOffset, 12);
  append(300);  // newest
  flush(0);
  EXPECT_EQ(remaining_ends(), (std::vector<int>{100, 300}));
  flush(1);
  EXPECT_EQ(f().store.tuples.live(), live_before_);
}

// The first gaps of lists over two chunks of one array, scored together as
// a batch does, score as each chunk's window alone; a window filled for a
// flush holds the lists that the flush takes.
TEST_F(FlushTupleListsTest, FirstGapsScoredTogetherScoreAsAlone) {
  std::string text;
  std::uint32_t x = 12345;
  for (int k = 0; k < 1400; ++k) {
    x = x * 1103515245u + 12345u;
    text += "ACGT"[(x >> 16) & 3];
  }
  const auto letters = encode(text);
  const std::uint8_t* chunks[2] = {letters.data() + 100, letters.data() + 700};
  for (int k = 0; k < 40; ++k) {
    // Two tuples 5-44 letters apart on the query, 8-27 on the other sequence.
    tuple_list* tl = append(20 + 12 * k);
    tl->tuples->next = make_tuple({20 + 12 * k + 5 + k, 20 + 12 * k + 8 + (k * 7) % 20, 10});
  }
  append(1000);  // alive
  f().scan_pos = 1000;
  FirstGapWindow together[2], alone[2];
  for (int c = 0; c < 2; ++c) {
    together[c].fill_for_flush(gp_, chunks[c], letters.data(), f(), false);
    alone[c].fill_for_flush(gp_, chunks[c], letters.data(), f(), false);
    alone[c].score(gp_, chunks[c], letters.data(), f().buffer01);
    EXPECT_EQ(together[c].gaps(), 40);
    EXPECT_TRUE(together[c].holds(f().tl_first->next));
  }
  FirstGapWindow* windows[2] = {&together[0], &together[1]};
  ScoreFirstGaps(gp_, windows, letters.data(), letters.data(), f().buffer01);
  int differing = 0;
  for (int k = 0; k < 40; ++k) {
    const GapHint* a[2] = {together[0].take(), together[1].take()};
    for (int c = 0; c < 2; ++c) {
      const GapHint* b = alone[c].take();
      ASSERT_NE(a[c], nullptr);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(a[c]->score, b->score) << "list " << k << ", chunk " << c;
    }
    differing += a[0]->score != a[1]->score;
  }
  EXPECT_GT(differing, 0);  // the chunks' letters do count
  EXPECT_EQ(together[0].take(), nullptr);

  // The flush given the window takes exactly its lists.
  FirstGapWindow ahead;
  ahead.fill_for_flush(gp_, letters_.data(), letters_.data(), f(), false);
  ahead.score(gp_, letters_.data(), letters_.data(), f().buffer01);
  FlushTupleLists(gp_, letters_.data(), static_cast<int>(letters_.size()), letters_.data(),
                  static_cast<int>(letters_.size()), 0, f(), &ahead);
  EXPECT_EQ(f().nb_align_tested, 40);
  EXPECT_EQ(ahead.take(), nullptr);
  flush(1);
}

}  // namespace
}  // namespace zelk
