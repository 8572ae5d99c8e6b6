#include "seeds/alignment_acceptance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "align/quick_lanes.hpp"
#include "support/full_matrix_dp.hpp"
#include "support/shared_feature.hpp"

namespace zelk {
namespace {

using test::encode;

// Every word of 3 letters once (a de Bruijn sequence, 66 letters).
std::string all_trinucleotides() {
  std::string out;
  std::vector<int> a(8, 0);
  std::function<void(int, int)> db = [&](int t, int p) {
    if (t > 3) {
      if (3 % p == 0) {
        for (int k = 1; k <= p; ++k) out += "ACGT"[a[k]];
      }
      return;
    }
    a[t] = a[t - p];
    db(t + 1, p);
    for (int j = a[t - p] + 1; j < 4; ++j) {
      a[t] = j;
      db(t + 1, t);
    }
  };
  db(1, 1);
  return out + out.substr(0, 2);
}

TEST(Entropy, BitsOfTheWordDistribution) {
  struct Case {
    const char* name;
    std::string letters;
    int start, length, k;
    double bits;
  };
  const Case kCases[] = {
      {"no_letter", "ACGT", 0, 0, 3, 0.0},
      {"fewer_letters_than_a_word", "ACGT", 0, 2, 3, 0.0},
      {"one_word", "ACG", 0, 3, 3, 0.0},
      {"two_words", "ACGT", 0, 4, 3, 1.0},
      {"one_repeated_word", "AAAAAAA", 0, 7, 3, 0.0},
      {"alternating_a_t", "ATATATATAT", 0, 10, 3, 1.0},
      {"two_thirds_one_third", "AAAAC", 0, 5, 3, 0.9182958340544896},
      {"lowercase_as_uppercase", "acgt", 0, 4, 3, 1.0},
      {"n_counts_as_a", "NAAAC", 0, 5, 3, 0.9182958340544896},
      {"from_an_offset", "GGGACGT", 3, 4, 3, 1.0},
      {"single_letters", "ACGT", 0, 4, 1, 2.0},
      {"every_word_once", all_trinucleotides(), 0, 66, 3, 6.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto codes = encode(c.letters);
    EXPECT_NEAR(Entropy(codes.data(), c.start, c.length, c.k), c.bits, 1e-12);
  }
}

struct Region {
  int left1, left2, right1, right2, score;
  bool operator==(const Region&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Region& r) {
  return out << "(" << r.left1 << "," << r.left2 << "," << r.right1 << "," << r.right2 << " score "
             << r.score << ")";
}

class CloseChainTest : public test::SharedFeatureTest {
 protected:
  static constexpr int kOffset = 500;

  void SetUp() override {
    test::set_simple_scores(gp_);
    gp_.gp_rho = 6;
    gp_.gp_delta = 2;
    gp_.gp_hit_window = 9;
    gp_.gp_xdrop = 25;
    gp_.gp_entropy_min = 1.0;
    feature& w = f();
    w.diag_offset = kOffset;
    w.min_score = 0;
    w.MA_first = w.MA_last = nullptr;
    live_before_ = w.store.tuples.live();
  }

  // CloseChain on one tuple [qs, qs + size) x [os, os + size) with score s;
  // returns the MAs made (and frees them).
  std::vector<Region> close_one(const std::string& q, const std::string& o, int qs, int os,
                                int size, int s) {
    feature& w = f();
    const auto qc = encode(q);
    const auto oc = encode(o);
    tuple_list* tl = w.store.lists.alloc("_tl_tmp", "CreateTupleList()");
    tl->tuples = w.store.new_tuple(os + size, os - qs + kOffset, size);
    CloseChain(gp_, tl, nullptr, tl->tuples, tl->tuples, s, qc.data(), static_cast<int>(qc.size()),
               oc.data(), static_cast<int>(oc.size()), w);
    EXPECT_EQ(tl->tuples, nullptr);  // detached into the MA or freed
    w.store.lists.release(tl);
    std::vector<Region> out;
    for (MA* ma = w.MA_first; ma != nullptr;) {
      out.push_back({ma->left1, ma->left2, ma->right1, ma->right2, ma->score});
      MA* next = ma->next;
      FreeMA(w, ma);
      ma = next;
    }
    w.MA_first = w.MA_last = nullptr;
    EXPECT_EQ(w.store.tuples.live(), live_before_);
    return out;
  }

  Parameters gp_;
  std::size_t live_before_ = 0;
};

// Both sides have a full window (9) of room: the quick estimates decide.
// Left of the tuple only mismatches; right of it 9 identical letters, of
// which the quick estimate sees 7 (min(9, 9) - delta) and the exact one 9.
TEST_F(CloseChainTest, QuickEstimateDecidesExactExtensionIsKept) {
  const std::string tuple_letters = "ACGTTGCAGTCAGGATCCAT";
  const std::string right = "GATTACAGC";
  const std::string q = std::string(9, 'A') + tuple_letters + right;
  const std::string o = std::string(9, 'C') + tuple_letters + right;
  {
    SCOPED_TRACE("quick total 135 above 134");
    f().min_score = 134;
    EXPECT_EQ(close_one(q, o, 9, 9, 20, 100), (std::vector<Region>{{9, 9, 38, 38, 145}}));
  }
  {
    SCOPED_TRACE("quick total equal to min_score is dropped");
    f().min_score = 135;
    EXPECT_EQ(close_one(q, o, 9, 9, 20, 100), std::vector<Region>{});
  }
}

// A run starting at query position 10 has 10 letters of room there, less
// than the window (12): the exact extension runs at once and scores all 10
// letters (the quick one would see only 7 and fail the threshold).
TEST_F(CloseChainTest, ShortRoomOnOneSequenceUsesTheExactExtension) {
  gp_.gp_rho = 9;
  gp_.gp_hit_window = 12;
  const std::string q = "CACAAACAAAACCAAACAAAACAAAACCAACAAACAAAAC";  // 40 letters of A and C
  const std::string query = q.substr(0, 30);
  const std::string other = "GTTGTGGTGT" + query;
  f().min_score = 140;
  EXPECT_EQ(close_one(query, other, 10, 20, 20, 100), (std::vector<Region>{{0, 10, 30, 40, 150}}));
}

// Rooms of 5 letters on both sides (less than the window, 9): both sides are
// exact, and a side is skipped only when even its whole reach (5 matches, 25)
// could not pass. A chain whose exact sides score exactly their reach passes
// one point above the threshold and fails at it, as does one whose left side
// scores nothing.
TEST_F(CloseChainTest, ExactSidesDecideAtTheEdgeOfTheirReach) {
  const std::string letters = "ACGTTGCAGTCAGGATCCAT";
  std::string other_left = letters;
  other_left.replace(0, 5, "TACGC");  // 5 mismatches left of the tuple
  struct Case {
    const char* name;
    const std::string& other;
    int min_score;
    std::vector<Region> want;
  };
  const Case kCases[] = {
      {"both_sides_at_their_reach_pass", letters, 99, {{0, 0, 20, 20, 100}}},
      {"both_sides_at_their_reach_fail", letters, 100, {}},
      {"left_side_scoring_nothing_passes", other_left, 74, {{5, 5, 20, 20, 75}}},
      {"left_side_scoring_nothing_fails", other_left, 75, {}},
      {"no_reach_can_pass", letters, 150, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    f().min_score = c.min_score;
    EXPECT_EQ(close_one(letters, c.other, 5, 5, 10, 50), c.want);
  }
}

TEST_F(CloseChainTest, LowEntropyRegionIsRejected) {
  gp_.gp_entropy_min = 2.8;
  const std::string at = "ATATATATATATATATATAT";
  EXPECT_EQ(close_one(at, at, 0, 0, 20, 100), std::vector<Region>{});
}

// The entropy stretch includes the letter at the region's exclusive end:
// ACGT plus that letter has three words (1.58 bits), ACGT alone two (1 bit).
TEST_F(CloseChainTest, EntropyCountsTheLetterAfterTheRegionWhenItExists) {
  gp_.gp_entropy_min = 1.2;
  EXPECT_EQ(close_one("ACGTA", "ACGTC", 0, 0, 4, 20), (std::vector<Region>{{0, 0, 4, 4, 20}}));
  // At the end of the letters there is none (and nothing past them is read).
  EXPECT_EQ(close_one("ACGT", "ACGT", 0, 0, 4, 20), std::vector<Region>{});
}

// The output limit only cuts the written list: with -O 1 the same candidate
// passes again and again, silently, and the threshold stays.
TEST_F(CloseChainTest, OutputLimitNeverRaisesTheThreshold) {
  gp_.gp_output_limit = 1;
  f().min_score = 10;
  const std::string s = "ACGTTGCAGTCAGGATCCAT";
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(close_one(s, s, 0, 0, 20, 100), (std::vector<Region>{{0, 0, 20, 20, 100}}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(f().min_score, 10);
  }
}

// Chains left to PendingAcceptances, with runs dropped between them, and
// settled together come out as when each is decided in its turn: the same
// MAs in the same order, the same counter, and the tuples back in the store
// in the same order (the next allocations reuse them alike). Chains of
// single tuples on related random letters, with rooms near both ends (exact
// sides that decide) and in the middle (quick sides, then exact ones for the
// survivors).
TEST(PendingAcceptances, SettledTogetherMatchesEachInItsTurn) {
  Parameters gp;
  test::set_simple_scores(gp);
  gp.gp_delta = 3;
  gp.gp_hit_window = 40;
  gp.gp_xdrop = 20;
  gp.gp_entropy_min = 1.0;
  std::mt19937 rng(99);
  const int n = 3000;
  std::vector<std::uint8_t> q(n), o(n);
  for (auto& c : q) c = static_cast<std::uint8_t>(rng() % 4);
  // Stretches of 100 letters, identical and 60 % substituted in turn.
  for (int k = 0; k < n; ++k) {
    const bool substituted = static_cast<int>(rng() % 100) < (k / 100) % 2 * 60;
    o[k] = substituted ? static_cast<std::uint8_t>(rng() % 4) : q[k];
  }
  struct Run {
    int qs, os, size, s;
    bool chain;  // closed as a chain, or only dropped
  };
  std::vector<Run> runs(300);  // closed as chains or dropped, in this order
  for (Run& r : runs) {
    r.size = 10 + static_cast<int>(rng() % 20);
    const int where = static_cast<int>(rng() % 3);
    r.qs = where == 0 ? static_cast<int>(rng() % 30) : where == 1 ? n - r.size - static_cast<int>(rng() % 30) : 100 + static_cast<int>(rng() % (n - 200));
    r.os = std::clamp(r.qs + static_cast<int>(rng() % 5) - 2, 0, n - r.size);
    r.s = static_cast<int>(rng() % 120);
    r.chain = rng() % 4 != 0;
  }
  struct Outcome {
    std::vector<Region> mas;
    long detected;
    std::vector<int> reuse;  // creation index of each tuple that the next allocations return
  };
  auto run_all = [&](bool together) {
    std::unique_ptr<feature> f(InitFeature());
    f->min_score = 150;
    f->diag_offset = 7;
    // As in a flush, every tuple exists before the first chain closes.
    std::vector<tuple_list> lists(runs.size());
    std::map<const tuple*, int> index;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const Run& r = runs[k];
      lists[k].tuples = f->store.new_tuple(r.os + r.size, r.os - r.qs + f->diag_offset, r.size);
      index[lists[k].tuples] = static_cast<int>(k);
    }
    quick_lanes::BaseScores scores;
    PendingAcceptances pending;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const Run& r = runs[k];
      tuple_list* tl = &lists[k];
      if (!r.chain) {
        pending.drop(f->store, tl, nullptr, tl->tuples, tl->tuples);
      } else if (together) {
        CloseChain(gp, tl, nullptr, tl->tuples, tl->tuples, r.s, q.data(), n, o.data(), n, *f,
                   scores, pending);
      } else {
        CloseChain(gp, tl, nullptr, tl->tuples, tl->tuples, r.s, q.data(), n, o.data(), n, *f,
                   scores);
      }
    }
    pending.settle(gp, *f);
    Outcome out;
    for (MA* ma = f->MA_first; ma != nullptr; ma = ma->next) {
      out.mas.push_back({ma->left1, ma->left2, ma->right1, ma->right2, ma->score});
    }
    out.detected = f->nb_align_detected;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const tuple* t = f->store.new_tuple(0, 0, 0);
      out.reuse.push_back(index.count(t) != 0 ? index[t] : -1);
    }
    return out;
  };
  const Outcome each = run_all(false);
  const Outcome together = run_all(true);
  EXPECT_GT(each.mas.size(), 3u);
  EXPECT_LT(each.mas.size(), runs.size() / 2);
  EXPECT_EQ(together.mas, each.mas);
  EXPECT_EQ(together.detected, each.detected);
  EXPECT_EQ(together.reuse, each.reuse);
}

}  // namespace
}  // namespace zelk
