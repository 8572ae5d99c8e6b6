/*
 * Checks the batched one-sided extensions, leftward and rightward, against a plain reference on
 * random input. Each round picks a scoring system, two sequences and a workspace, then builds a
 * batch of side tasks for each direction. The same tasks run three times from identical copies:
 * through the batch's default form, through its one-by-one form and through the reference. Best
 * score and both ends must agree for each task. All three runs share one workspace, so a later run
 * starts on whatever the earlier one left there.
 */
#include "align/extension_lanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "align/substitution_matrix.hpp"
#include "align/xdrop.hpp"
#include "support/full_matrix_dp.hpp"
#include "support/shared_feature.hpp"
#include "support/xdrop_reference.hpp"

namespace zelk {
namespace {

class ExtensionLanes : public test::SharedFeatureTest {
 protected:
  void SetUp() override { test::set_simple_scores(gp_); }
  Parameters gp_;
};

// Both directions, in lanes and one by one, against the plain reference:
// related and unrelated sides, rooms from 0 to past the lanes' limit and up
// to the ends of the data, X from 0 to beyond 16 bits, start bests, scores
// and gap costs whose values pass 16 bits, asymmetric matrices, lowercase
// and other letters, one array on both sides, a narrowed band, and stale
// workspace contents.
TEST_F(ExtensionLanes, MatchOneByOneAndPlainReferenceOnRandomTasks) {
  if (!extension_lanes_available()) std::printf("note: no AVX2 here, the tasks run one by one\n");
  // The fixed seed makes failures repeatable. Adding, removing or reordering a draw changes all
  // the input after it.
  std::mt19937 rng(1717);
  std::vector<int> small(4 * (5 + 2), 0);
  const int n = 1500;
  // The settings hang on different moduli of the round so that they combine: 8 and 3 share no
  // factor, so 24 rounds pair each scoring choice with each letter kind.
  for (int round = 0; round < 160; ++round) {
    // A fresh copy per round keeps one round's matrix and gap costs out of the next.
    Parameters gp = gp_;
    gp.gp_delta = round % 10 == 9 ? 40 : static_cast<int>(rng() % 14);
    if (round % 8 == 1) {
      int values[16];  // values beyond 16 bits over long rooms
      // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 table, the matches. At 120 each, 274
      // matches give 32880, past the 16-bit maximum of 32767.
      for (int k = 0; k < 16; ++k) values[k] = k % 5 == 0 ? 120 : -110;
      initialise_substitution_matrix_values(gp, values);
    } else if (round % 8 == 3) {
      const int values[16] = {6, -5, -1, -4, -3, 4, -6, -2, 0, -4, 5, -7, -5, -1, -3, 7};
      initialise_substitution_matrix_values(gp, values);
    } else if (round % 8 == 5) {
      gp.gp_gap_open = -900;
      gp.gp_gap_extend = -300;
    } else if (round % 8 == 7) {
      int values[16];  // beyond a byte
      for (int k = 0; k < 16; ++k) values[k] = k % 5 == 0 ? 300 : -200;
      initialise_substitution_matrix_values(gp, values);
    }
    const int kind = round % 3;  // bases; both cases; any code
    // Code 17 is lowercase c (1 + 16), so its row now differs from that of uppercase C.
    if (kind == 1 && round % 4 == 0) gp.gp_substitution_matrix[17][2] += 3;
    std::vector<std::uint8_t> data(n), other(n);
    for (auto& c : data) c = static_cast<std::uint8_t>(rng() % 4);
    const int rate = static_cast<int>(rng() % 60);
    for (int k = 0; k < n; ++k) {
      // A redrawn letter equals the old one a quarter of the time, so a rate of 40 changes about
      // 30 letters in 100.
      other[k] = static_cast<int>(rng() % 100) < rate ? static_cast<std::uint8_t>(rng() % 4)
                                                       : data[k];
    }
    auto vary = [&](std::vector<std::uint8_t>& s) {
      for (auto& c : s) {
        if (kind == 1 && rng() % 2 == 0) c = static_cast<std::uint8_t>(c + 16);
        if (kind == 2 && rng() % 50 == 0) c = static_cast<std::uint8_t>(rng() % 32);
      }
    };
    // Varied only after the copy, so the two sides get their cases and odd codes independently.
    vary(data);
    vary(other);
    const bool same = round % 5 == 0;
    const std::uint8_t* s1 = data.data();
    const std::uint8_t* s2 = same ? data.data() : other.data();
    const std::span<int> buf = round % 11 == 4 ? std::span<int>(small) : band();
    if (round % 4 == 2) {
      for (int& v : buf.first(std::min<std::size_t>(buf.size(), 1 << 16))) v = static_cast<int>(rng());
    }
    for (const int dir : {-1, 1}) {
      std::vector<SideTask> tasks(round % 9 == 4 ? 1 + rng() % 3 : 1 + rng() % 200);
      for (auto& k : tasks) {
        const int span = rng() % 10 == 0 ? 600 : 150;
        k.s1 = s1;
        k.s2 = s2;
        k.l1 = static_cast<int>(rng() % span);
        // A left extension needs l1 letters before p1, so p1 lies in [l1, n]; a right one needs
        // them from p1 on, so p1 lies in [0, n - l1].
        k.l2 = rng() % 3 == 0 ? static_cast<int>(rng() % span) : k.l1;
        // Rooms that reach the ends of the data now and then.
        const int lo1 = dir < 0 ? k.l1 : 0, hi1 = dir < 0 ? n : n - k.l1;
        k.p1 = rng() % 6 == 0 ? (dir < 0 ? lo1 : hi1) : lo1 + static_cast<int>(rng() % (hi1 - lo1 + 1));
        const int lo2 = dir < 0 ? k.l2 : 0, hi2 = dir < 0 ? n : n - k.l2;
        // Half of the starts lie within 4 of p1, which on a shared array puts the self-aligned
        // diagonal close to the extension's own.
        k.p2 = rng() % 2 == 0 ? std::clamp(k.p1 + static_cast<int>(rng() % 9) - 4, lo2, hi2)
                              : lo2 + static_cast<int>(rng() % (hi2 - lo2 + 1));
        k.X = rng() % 4 == 0 ? static_cast<int>(rng() % 12) : rng() % 40 == 0 ? 40000 : 20 + static_cast<int>(rng() % 60);
        k.best = rng() % 5 == 0 ? static_cast<int>(rng() % 40) - 10 : 0;
        // Impossible offsets, so that ends left untouched differ from any real position.
        k.end1 = -7;
        k.end2 = -9;
      }
      std::vector<SideTask> lanes = tasks, one = tasks, plain = tasks;
      if (dir < 0) {
        left_alignment_SG_score_Border_batch(gp, lanes, buf);
        left_alignment_SG_score_Border_batch(gp, one, buf, SideTaskForm::kOneByOne);
      } else {
        right_alignment_SG_score_Border_batch(gp, lanes, buf);
        right_alignment_SG_score_Border_batch(gp, one, buf, SideTaskForm::kOneByOne);
      }
      for (auto& k : plain) {
        auto run = dir < 0 ? xdrop_reference::left_alignment_SG_score_Border
                           : xdrop_reference::right_alignment_SG_score_Border;
        run(gp, k.s1, k.p1, k.l1, k.s2, k.p2, k.l2, k.X, &k.best, &k.end1, &k.end2, buf);
      }
      for (std::size_t q = 0; q < tasks.size(); ++q) {
        const SideTask& k = tasks[q];
        SCOPED_TRACE("round " + std::to_string(round) + " dir " + std::to_string(dir) + " task " +
                     std::to_string(q) + " l1 " + std::to_string(k.l1) + " l2 " +
                     std::to_string(k.l2) + " X " + std::to_string(k.X));
        for (const auto* r : {&lanes[q], &one[q]}) {
          ASSERT_EQ(r->best, plain[q].best);
          ASSERT_EQ(r->end1, plain[q].end1);
          ASSERT_EQ(r->end2, plain[q].end2);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelk
