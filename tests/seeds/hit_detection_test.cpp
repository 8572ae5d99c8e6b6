#include "seeds/hit_detection.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"
#include "seeds/hit_processing.hpp"
#include "seeds/scan_test_util.hpp"
#include "seeds/seed_index.hpp"
#include "seeds/window_key_cache.hpp"

namespace zelk {
namespace {

using test::encode;
using test::make_data;
using test::params_with;

// +5 for equal codes, -4 otherwise.
void fill_simple_matrix(Parameters& gp) {
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      gp.gp_substitution_matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          a == b ? 5 : -4;
    }
  }
  gp.gp_max_abs_cost = 5;
}

std::string reverse_complement(const std::string& s) {
  const std::vector<std::uint8_t> codes = encode(s);
  std::string r;
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) r += code_letter[code_complement[*it]];
  return r;
}

std::unique_ptr<feature> fresh_feature(int min_score = 0) {
  std::unique_ptr<feature> f(InitFeature());
  f->dots = 0;
  f->dots_limit = 0;
  f->min_score = min_score;
  return f;
}

TEST(HitDetection, DeltaShiftsListNearestDiagonalsFirstLowerBeforeUpper) {
  Parameters gp;
  gp.gp_delta = 6;
  EXPECT_EQ(initialise_deltashift(gp),
            (std::vector<int>{0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6}));
  gp.gp_delta = 1;
  EXPECT_EQ(initialise_deltashift(gp), (std::vector<int>{0, -1, 1}));
  gp.gp_delta = 0;
  EXPECT_EQ(initialise_deltashift(gp), (std::vector<int>{0}));
}

TEST(HitDetection, DiagMaskIsTheSmallestAllOnesStrictlyAboveTheNeed) {
  EXPECT_EQ(compute_diag_mask(135, 6, 100000), (1 << 17) - 1);
  EXPECT_EQ(compute_diag_mask(0, 0, 32767 - 16388), 65535);  // need 32767 exactly
  EXPECT_EQ(compute_diag_mask(0, 0, 32766 - 16388), 32767);
  Parameters gp = params_with({"###-#@-##@##", "###--#-#--#-###"});
  feature f;
  f.diag_offset = 100000;
  HitDetector<ScanMode::kAssemble> det(gp, initialise_deltashift(gp), 100000, f);
  EXPECT_EQ(det.diag_mask(), (1u << 17) - 1);
}

// Query of 1000 letters, Assemble (diag_offset 1000), spans 12 and 15.
struct DetectorCase {
  Parameters gp = params_with({"###-#@-##@##", "###--#-#--#-###"});
  feature f;
  std::vector<int> shifts;
  DetectorCase() {
    f.diag_offset = 1000;
    f.tl_first = f.tl_last = CreateTupleList(f.store);
  }
  tuple* list_tuples(int k) const {  // tuples of the k-th real list
    tuple_list* tl = f.tl_first->next;
    for (int i = 0; i < k && tl != nullptr; ++i) tl = tl->next;
    return tl != nullptr ? tl->tuples : nullptr;
  }
};

TEST(HitDetector, TwoHitsOnOneDiagonalBuildOneTupleAndHitsInsideItAreDropped) {
  DetectorCase c;
  c.shifts = initialise_deltashift(c.gp);
  HitDetector<ScanMode::kAssemble> det(c.gp, c.shifts, 1000, c.f);
  const int d = 1000 + 115 - 500;

  det.set_scan_pos(100);
  det.hit(115, 500, 15);  // lone: nothing near
  EXPECT_EQ(c.f.tl_first->next, nullptr);
  EXPECT_EQ(det.pos_at(d), 115);
  EXPECT_EQ(det.ptr_at(d), nullptr);

  det.set_scan_pos(101);
  det.hit(116, 501, 15);  // finds the lone hit: tuple of span_min 12 ending at 115, grown to 116
  EXPECT_EQ(c.f.nb_chains_built, 1);
  tuple* t = c.list_tuples(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(c.f.tl_last, c.f.tl_first->next);
  EXPECT_EQ(t->end, 116);
  EXPECT_EQ(t->diag, d);
  EXPECT_EQ(t->size, 13);
  EXPECT_EQ(t->next, nullptr);
  EXPECT_EQ(det.ptr_at(d), t);
  EXPECT_EQ(det.pos_at(d), 116);

  det.set_scan_pos(102);
  det.hit(114, 499, 12);  // the span-12 window ends inside the tuple: dropped
  EXPECT_EQ(t->end, 116);
  EXPECT_EQ(t->size, 13);
  EXPECT_EQ(det.pos_at(d), 116);

  det.set_scan_pos(117);
  det.hit(129, 514, 12);  // one letter between tuple and window: the tuple covers it
  EXPECT_EQ(t->end, 129);
  EXPECT_EQ(t->size, 26);
  EXPECT_EQ(t->next, nullptr);

  det.set_scan_pos(132);
  det.hit(144, 529, 12);  // two letters between: a new tuple at the end of the chain
  ASSERT_NE(t->next, nullptr);
  EXPECT_EQ(t->next->end, 144);
  EXPECT_EQ(t->next->diag, d);
  EXPECT_EQ(t->next->size, 12);
  EXPECT_EQ(det.ptr_at(d), t->next);
  EXPECT_EQ(c.f.tl_first->next->next, nullptr);  // still one chain
  EXPECT_EQ(c.f.nb_chains_built, 1);
}

TEST(HitDetector, NeighbourDiagonalsAreExaminedOnlyWithinDelta) {
  for (int delta = 0; delta < 2; ++delta) {
    SCOPED_TRACE(delta);
    DetectorCase c;
    c.gp.gp_delta = delta;
    c.shifts = initialise_deltashift(c.gp);
    HitDetector<ScanMode::kAssemble> det(c.gp, c.shifts, 1000, c.f);
    det.set_scan_pos(100);
    det.hit(115, 500, 15);  // diagonal 615
    det.set_scan_pos(101);
    det.hit(116, 500, 15);  // diagonal 616
    if (delta == 0) {
      EXPECT_EQ(c.f.nb_chains_built, 0);
      EXPECT_EQ(c.f.tl_first->next, nullptr);
      EXPECT_EQ(det.ptr_at(616), nullptr);
    } else {
      // Joined to the chain of diagonal 615, as a new tuple of its own diagonal.
      EXPECT_EQ(c.f.nb_chains_built, 1);
      tuple* t = c.list_tuples(0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->diag, 615);
      EXPECT_EQ(t->end, 115);
      EXPECT_EQ(t->size, 12);
      ASSERT_NE(t->next, nullptr);
      EXPECT_EQ(t->next->diag, 616);
      EXPECT_EQ(t->next->end, 116);
      EXPECT_EQ(t->next->size, 15);
      EXPECT_EQ(det.ptr_at(616), t->next);
    }
    EXPECT_EQ(det.pos_at(616), 116);
  }
}

// The earlier hit must end at most rho (135) letters before the new one on
// both sequences. New hit: off 300, query end 685, diagonal 615.
TEST(HitDetector, WindowTestBoundsBothDistancesByRho) {
  struct Case {
    int diag, off;  // the earlier hit
    bool joined;
  };
  const Case kCases[] = {
      {615, 165, true},   // same diagonal: 135 letters on both
      {615, 164, false},  // 136
      {616, 166, true},   // upper neighbour: 134 on the other, 135 on the query
      {616, 165, false},  // 135 on the other, 136 on the query
      {614, 165, true},   // lower neighbour: 135 on the other, 134 on the query
      {614, 164, false},  // 136 on the other
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.diag << " " << k.off);
    DetectorCase c;
    c.shifts = initialise_deltashift(c.gp);
    HitDetector<ScanMode::kAssemble> det(c.gp, c.shifts, 1000, c.f);
    det.set_scan_pos(k.off - 15);
    det.hit(k.off, 1000 + k.off - k.diag, 15);
    det.set_scan_pos(285);
    det.hit(300, 685, 15);
    EXPECT_EQ(c.f.nb_chains_built, k.joined ? 1 : 0);
  }
}

// Neighbours below the hit's own end position cannot hold a hit of this
// scan position: the window test clamps them to off and finds nothing.
TEST(HitDetector, NeighboursBelowTheWindowEndAreClampedAway) {
  DetectorCase c;
  c.gp.gp_delta = 5;
  c.shifts = initialise_deltashift(c.gp);
  HitDetector<ScanMode::kAssemble> det(c.gp, c.shifts, 1000, c.f);
  det.set_scan_pos(100);
  det.hit(115, 1000, 15);  // diagonal 115
  det.set_scan_pos(105);
  det.hit(120, 1000, 15);  // diagonal 120 = off: 119..115 clamp to 120
  EXPECT_EQ(c.f.nb_chains_built, 0);
  EXPECT_EQ(det.pos_at(115), 115);
  EXPECT_EQ(det.pos_at(120), 120);
}

TEST(HitDetector, ResetBetweenChunksForgetsEveryDiagonalUsed) {
  for (int writes : {1, 65534, 65535, 65536, 70000}) {
    SCOPED_TRACE(writes);
    DetectorCase c;
    c.gp.gp_rho = 0;  // every hit is alone
    c.gp.gp_delta = 0;
    c.shifts = initialise_deltashift(c.gp);
    // A ring of 2^17 slots, so that the 70000 diagonals written are distinct.
    c.f.diag_offset = 100000;
    HitDetector<ScanMode::kAssemble> det(c.gp, c.shifts, 100000, c.f);
    ASSERT_EQ(det.diag_mask(), (1u << 17) - 1);
    for (int i = 0; i < writes; ++i) {
      det.set_scan_pos(i);
      det.hit(i + 12, 500, 12);
    }
    EXPECT_EQ(c.f.nb_chains_built, 0);
    EXPECT_EQ(det.nb_used(), std::min(writes, kDiagUsedSize));
    det.reset_used();
    EXPECT_EQ(det.nb_used(), 0);
    for (int d = 0; d <= static_cast<int>(det.diag_mask()); ++d) {
      ASSERT_EQ(det.pos_at(d), -1) << d;
      ASSERT_EQ(det.ptr_at(d), nullptr) << d;
    }
  }
}

TEST(HitDetector, SingleHitExtensionLetsTheSumFallToMinusXdropMinusBest) {
  // Window W on the query at [10, 18) and on the other at [20, 28); to the
  // right 3 matches, 10 mismatches, 20 matches; mismatching flanks elsewhere.
  const std::string w = "ACGTTGCA";
  const std::string r3 = "TAC";
  const std::string r20 = "GATTACAGATTACAGATTAC";
  const std::vector<std::uint8_t> q =
      encode(std::string(10, 'C') + w + r3 + std::string(10, 'C') + r20 + std::string(20, 'C'));
  const std::vector<std::uint8_t> o =
      encode(std::string(20, 'G') + w + r3 + std::string(10, 'G') + r20 + std::string(20, 'G'));
  // Left: 8 matches = 40 from 20; right: best 15 - 40 + 100 = 75 ending at 61.
  for (int min_score : {114, 115}) {
    SCOPED_TRACE(min_score);
    DetectorCase c;
    c.gp.gp_hitcriterion = 1;
    fill_simple_matrix(c.gp);
    c.f.min_score = min_score;
    c.f.diag_offset = static_cast<int>(q.size());
    c.shifts = initialise_deltashift(c.gp);
    HitDetector<ScanMode::kAssemble> det(c.gp, c.shifts, static_cast<int>(q.size()), c.f);
    det.set_chunk(q.data(), o.data(), static_cast<int>(o.size()));
    det.set_scan_pos(20);
    det.hit(28, 18, 8);
    const int d = static_cast<int>(q.size()) + 10;
    EXPECT_EQ(c.f.nb_single_hit_tests, 1);
    if (min_score == 114) {
      EXPECT_EQ(c.f.nb_single_hit_exts, 1);
      EXPECT_EQ(c.f.nb_chains_built, 1);
      tuple* t = c.list_tuples(0);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->end, 61);
      EXPECT_EQ(t->size, 41);
      EXPECT_EQ(t->diag, d);
      EXPECT_EQ(det.ptr_at(d), t);
      EXPECT_EQ(det.pos_at(d), 61);
    } else {
      EXPECT_EQ(c.f.nb_single_hit_exts, 0);
      EXPECT_EQ(c.f.nb_chains_built, 0);
      EXPECT_EQ(c.f.tl_first->next, nullptr);
      EXPECT_EQ(det.ptr_at(d), nullptr);
      EXPECT_EQ(det.pos_at(d), 28);
    }
  }
}

// A lone hit 25 letters after the last one on its diagonal (rho 20): too far
// for the window test; AssembleReverse and AssembleSelf still skip the
// extension because that hit ends after scan_pos - rho, Assemble tries it.
template <ScanMode kMode>
int tests_after_two_lone_hits(int diag_offset) {
  Parameters gp = params_with({"########"});
  gp.gp_rho = 20;
  gp.gp_hitcriterion = 1;
  fill_simple_matrix(gp);
  const std::vector<std::uint8_t> letters(1000, 0);
  feature f;
  f.min_score = 1 << 30;  // every extension fails
  f.diag_offset = diag_offset;
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  const std::vector<int> shifts = initialise_deltashift(gp);
  HitDetector<kMode> det(gp, shifts, 1000, f);
  det.set_chunk(letters.data(), letters.data(), 1000);
  det.set_scan_pos(100);
  det.hit(108, 50, 8);
  det.set_scan_pos(125);
  det.hit(133, 75, 8);
  return f.nb_single_hit_tests;
}

TEST(HitDetector, SingleHitGuardOfTheSelfAndReverseScanners) {
  EXPECT_EQ(tests_after_two_lone_hits<ScanMode::kAssemble>(1000), 2);
  EXPECT_EQ(tests_after_two_lone_hits<ScanMode::kReverse>(1000), 1);
  EXPECT_EQ(tests_after_two_lone_hits<ScanMode::kSelf>(0), 1);
}

// Whole scans. Expected counters are those of hit detection, which hold
// whatever chain assembly does with the lists.

// Default patterns: only the span-15 one hits, at two consecutive positions
// on one diagonal. The sequences are random with the span-15 care letters of
// two windows copied; brute force confirms that these are the only hits.
TEST(Assemble, TwoSpan15HitsMakeOneChainOfOneTuple) {
  Parameters gp;
  gp.gp_rho = 135;
  gp.gp_delta = 6;
  gp.gp_hit_window = 142;
  fill_simple_matrix(gp);
  const std::string p1 = gp.gp_motif[1];
  std::mt19937 rng(7);
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 1000);
    std::string q = test::random_letters(rng, 80, false);
    std::string o = test::random_letters(rng, 80, false);
    for (int shift = 0; shift < 2; ++shift) {
      for (std::size_t i = 0; i < p1.size(); ++i) {
        if (p1[i] != '-') o[30 + shift + i] = q[20 + shift + i];
      }
    }
    const std::vector<std::uint8_t> qc = encode(q);
    const std::vector<std::uint8_t> oc = encode(o);
    int hits[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const std::string& p = gp.gp_motif[static_cast<std::size_t>(k)];
      const int s = static_cast<int>(p.size());
      for (int a = 0; a + s <= 80; ++a) {
        for (int b = 0; b + s <= 80; ++b) {
          if (test::plain_key(gp, p, qc.data() + a) == test::plain_key(gp, p, oc.data() + b)) {
            ++hits[k];
          }
        }
      }
    }
    if (hits[0] != 0 || hits[1] != 2) continue;
    auto f = fresh_feature();
    const SequenceData other = make_data({o});
    Assemble(gp, initialise_deltashift(gp), qc.data(), 80, other, *f);
    EXPECT_EQ(f->nb_single_hit, 2);
    EXPECT_EQ(f->nb_chains_built, 1);
    EXPECT_EQ(f->diag_offset, 80);
    EXPECT_EQ(f->tl_first->tuples, nullptr);
    break;
  }
}

// The same window at the same place of two chunks: one diagonal, but the
// second chunk starts from clean tables.
TEST(Assemble, EachChunkStartsFromCleanTables) {
  Parameters gp = params_with({"########"});
  fill_simple_matrix(gp);
  const std::string w = "ACGTTGCA";
  const std::vector<std::uint8_t> q = encode("NNNN" + w + "NNNN");
  const SequenceData other = make_data({"NNNNN" + w + "NNNNN", "NNNNN" + w + "NNNNN"});
  auto f = fresh_feature();
  Assemble(gp, initialise_deltashift(gp), q.data(), static_cast<int>(q.size()), other, *f);
  EXPECT_EQ(f->nb_single_hit, 2);
  EXPECT_EQ(f->nb_chains_built, 0);
  EXPECT_EQ(f->chunk, 2);
}

TEST(Assemble, SingleHitCriterionCountsTestsAndExtensions) {
  // One hit: W facing W, C flanks against G flanks. Its ungapped score is 40.
  const std::string w = "ACGTTGCA";
  const std::vector<std::uint8_t> q = encode("CCCCCCCC" + w + "CCCCCCCC");
  const SequenceData other = make_data({"GGGGGGGG" + w + "GGGGGGGG"});
  struct Case {
    int criterion, min_score, tests, exts, chains;
  };
  const Case kCases[] = {{1, 39, 1, 1, 1}, {1, 40, 1, 0, 0}, {2, 0, 0, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.criterion << " " << c.min_score);
    Parameters gp = params_with({"########"});
    gp.gp_hitcriterion = c.criterion;
    fill_simple_matrix(gp);
    auto f = fresh_feature(c.min_score);
    Assemble(gp, initialise_deltashift(gp), q.data(), static_cast<int>(q.size()), other, *f);
    EXPECT_EQ(f->nb_single_hit, 1);
    EXPECT_EQ(f->nb_single_hit_tests, c.tests);
    EXPECT_EQ(f->nb_single_hit_exts, c.exts);
    EXPECT_EQ(f->nb_chains_built, c.chains);
  }
}

TEST(Assemble, ChunksShorterThanEverySpanStillDrawTheirDots) {
  Parameters gp;
  gp.gp_rho = 135;
  gp.gp_delta = 6;
  gp.gp_hit_window = 142;
  const std::vector<std::uint8_t> q = encode("ACGTACGTACGTACGTACGT");
  for (const std::vector<std::string>& chunks :
       {std::vector<std::string>{"ACGTA"}, std::vector<std::string>{"ACG", "", "ACGTAC"}}) {
    auto f = fresh_feature();
    f->dots_limit = 80;
    const SequenceData other = make_data(chunks);
    testing::internal::CaptureStderr();
    Assemble(gp, initialise_deltashift(gp), q.data(), static_cast<int>(q.size()), other, *f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(80, '.'));
    EXPECT_EQ(f->nb_single_hit, 0);
    EXPECT_EQ(f->chunk, static_cast<int>(chunks.size()));
  }
}

TEST(Assemble, RefusesChunksWhoseDiagonalsWouldNotFitAnInt) {
  Parameters gp = params_with({"########"});
  const std::vector<std::uint8_t> q = encode("ACGTTGCAACGTTGCA");
  SequenceData other;  // a chunk announced far longer than any real one; never read
  other.nbchunks = 1;
  other.size = 2147483647 - 16;
  other.chunksize = {other.size};
  other.chunkstart = {0};
  other.chunkname = {"long"};
  auto f = fresh_feature();
  try {
    Assemble(gp, initialise_deltashift(gp), q.data(), 16, other, *f);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message,
              "* Error : the query chunk and a chunk of the second sequence are too long to be "
              "compared together (their lengths add up to more than 2147483647)\n");
  }
}

// Forward chunk N X N X' N, X' the reverse complement of X: the pair of X
// with X and its mirror image, X' with X', have the same keys; only the
// first is seen (R < length - off).
TEST(AssembleReverse, SeesOnlyOneOfAPairAndItsMirrorImage) {
  Parameters gp = params_with({"########"});
  fill_simple_matrix(gp);
  const std::string x = "ACGGTCATTGCAGTCCATGA";  // 20 letters: 13 windows of span 8
  const std::string fwd = "NNNNN" + x + "NNNNN" + reverse_complement(x) + "NNNNN";
  const std::string rev = reverse_complement(fwd);
  const std::vector<std::uint8_t> fc = encode(fwd);
  const std::vector<std::uint8_t> rc = encode(rev);
  const int len = static_cast<int>(fc.size());
  int pairs = 0;
  for (int a = 0; a + 8 <= len; ++a) {
    for (int b = 0; b + 8 <= len; ++b) {
      const long ka = test::plain_key(gp, "########", rc.data() + a);
      if (ka >= 0 && ka == test::plain_key(gp, "########", fc.data() + b)) ++pairs;
    }
  }
  ASSERT_EQ(pairs, 26);
  auto f = fresh_feature();
  AssembleReverse(gp, initialise_deltashift(gp), rc.data(), fc.data(), len, *f);
  EXPECT_EQ(f->nb_single_hit, 13);
  EXPECT_EQ(f->diag_offset, len);
}

TEST(AssembleSelf, PairsCloserThanTheTandemLimitAreNotSeen) {
  struct Case {
    const char* pattern;
    std::string chunk;
    int tandem, hits;
  };
  const std::string x = "ACGGTCATTGCAGTCCATGA";  // period 20: 13 pairs on diagonal 20
  const Case kCases[] = {
      {"#####", "NNNNAAAAAANNNN", 0, 1},  // windows at 4 and 5: diagonal 1
      {"#####", "NNNNAAAAAANNNN", 1, 0},         {"########", "NN" + x + x + "NN", 0, 13},
      {"########", "NN" + x + x + "NN", 19, 13}, {"########", "NN" + x + x + "NN", 20, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " -T " << c.tandem);
    Parameters gp = params_with({c.pattern});
    gp.gp_tandem = c.tandem;
    fill_simple_matrix(gp);
    const std::vector<std::uint8_t> s = encode(c.chunk);
    auto f = fresh_feature();
    AssembleSelf(gp, initialise_deltashift(gp), s.data(), static_cast<int>(s.size()), *f);
    EXPECT_EQ(f->nb_single_hit, c.hits);
    EXPECT_EQ(f->diag_offset, 0);
  }
}

// The scanners against a plain loop over the same hits, without prefetching
// and without chain assembly: the counters must agree. The other sequence is
// long enough for several flushes, and holds mutated copies of the query.
struct Counters {
  int hits, chains, tests, exts;
  bool operator==(const Counters&) const = default;
};

template <ScanMode kMode>
Counters plain_scan(const Parameters& gp, const std::uint8_t* query, int qlen,
                    const SequenceData& other, int diag_offset, int min_score) {
  feature f;
  f.min_score = min_score;
  f.diag_offset = diag_offset;
  f.tl_first = f.tl_last = CreateTupleList(f.store);
  std::vector<SeedIndex> index(static_cast<std::size_t>(gp.gp_nb_seeds));
  for (int k = 0; k < gp.gp_nb_seeds; ++k) {
    CreateKeyList(gp, query, qlen, k, index[static_cast<std::size_t>(k)], f);
  }
  const std::vector<int> shifts = initialise_deltashift(gp);
  HitDetector<kMode> det(gp, shifts, qlen, f);
  for (int c = 0; c < other.nbchunks; ++c) {
    det.reset_used();
    const std::uint8_t* o = other.data.data() + other.chunkstart[static_cast<std::size_t>(c)];
    const int len = other.chunksize[static_cast<std::size_t>(c)];
    det.set_chunk(query, o, len);
    for (int pos = 0; pos < len; ++pos) {
      det.set_scan_pos(pos);
      for (int k = 0; k < gp.gp_nb_seeds; ++k) {
        const std::string& p = gp.gp_motif[static_cast<std::size_t>(k)];
        const int span = static_cast<int>(p.size());
        if (pos + span > len) continue;
        const long key = test::plain_key(gp, p, o + pos);
        if (key < 0) continue;
        const int off = pos + span;
        const SeedIndex& ix = index[static_cast<std::size_t>(k)];
        for (const int* r = ix.begin_of(static_cast<int>(key));
             r != ix.end_of(static_cast<int>(key)); ++r) {
          if (kMode == ScanMode::kReverse && *r >= len - off) break;
          if (kMode == ScanMode::kSelf && *r >= off - gp.gp_tandem) break;
          det.hit(off, *r, span);
          ++f.nb_single_hit;
        }
      }
    }
  }
  return {f.nb_single_hit, f.nb_chains_built, f.nb_single_hit_tests, f.nb_single_hit_exts};
}

std::string mutated_copy(std::mt19937& rng, const std::string& s) {
  std::string out;
  for (char c : s) {
    const unsigned r = rng() % 100;
    if (r < 2) continue;                    // deletion
    out += r < 20 ? "ACGT"[rng() % 4] : c;  // substitution
    if (r == 99) out += 'A';                // insertion
  }
  return out;
}

TEST(Scanners, AgreeWithAPlainLoopOverTheSameHits) {
  std::mt19937 rng(99);
  const std::string query = test::random_letters(rng, 3000, true);
  std::string o1, o2;
  for (int i = 0; i < 12; ++i) {
    o1 +=
        test::random_letters(rng, 2500, true) + mutated_copy(rng, query.substr(rng() % 2000, 900));
  }
  o2 = mutated_copy(rng, query) + test::random_letters(rng, 700, true);
  const std::vector<std::uint8_t> q = encode(query);
  const int qlen = static_cast<int>(q.size());
  for (int criterion = 1; criterion <= 2; ++criterion) {
    SCOPED_TRACE(criterion);
    Parameters gp;
    gp.gp_rho = 135;
    gp.gp_delta = 6;
    gp.gp_hit_window = 142;
    gp.gp_hitcriterion = criterion;
    fill_simple_matrix(gp);
    const std::vector<int> shifts = initialise_deltashift(gp);
    const int min_score = 60;

    const SequenceData other = make_data({o1, o2});
    auto f = fresh_feature(min_score);
    Assemble(gp, shifts, q.data(), qlen, other, *f);
    const Counters got{f->nb_single_hit, f->nb_chains_built, f->nb_single_hit_tests,
                       f->nb_single_hit_exts};
    const Counters want =
        plain_scan<ScanMode::kAssemble>(gp, q.data(), qlen, other, qlen, min_score);
    EXPECT_GT(want.chains, 20);
    EXPECT_TRUE(got == want) << got.hits << " " << got.chains << " vs " << want.hits << " "
                             << want.chains;

    // One chunk against itself and against its reverse complement.
    const std::string self = query + mutated_copy(rng, query);
    const std::vector<std::uint8_t> sc = encode(self);
    const std::vector<std::uint8_t> rc = encode(reverse_complement(self));
    const int slen = static_cast<int>(sc.size());
    const SequenceData self_data = make_data({self});
    auto fs = fresh_feature(min_score);
    AssembleSelf(gp, shifts, sc.data(), slen, *fs);
    EXPECT_TRUE((Counters{fs->nb_single_hit, fs->nb_chains_built, fs->nb_single_hit_tests,
                          fs->nb_single_hit_exts}) ==
                plain_scan<ScanMode::kSelf>(gp, sc.data(), slen, self_data, 0, min_score));
    auto fr = fresh_feature(min_score);
    AssembleReverse(gp, shifts, rc.data(), sc.data(), slen, *fr);
    EXPECT_TRUE((Counters{fr->nb_single_hit, fr->nb_chains_built, fr->nb_single_hit_tests,
                          fr->nb_single_hit_exts}) ==
                plain_scan<ScanMode::kReverse>(gp, rc.data(), slen, self_data, slen, min_score));
  }
}

// The chunks of a batch share the rings through their ring offsets: each
// must see exactly what rings of its own would show. Random hits, dense near
// the chunks' ends (where a chunk's diagonals come closest to its
// neighbours'), go once through one detector for all chunks and once through
// a detector per chunk; the tuple lists, the counters and the ring contents
// of every chunk must agree, with both hit criteria.
TEST(HitDetector, ChunksSharingTheRingsSeeOnlyTheirOwnHits) {
  std::mt19937 rng(20261224);
  for (int criterion = 1; criterion <= 2; ++criterion) {
    SCOPED_TRACE(criterion);
    Parameters gp = params_with({"###-#@-##@##", "###--#-#--#-###"});
    fill_simple_matrix(gp);
    gp.gp_hitcriterion = criterion;
    gp.gp_rho = 40;
    gp.gp_delta = 3;
    const std::vector<int> shifts = initialise_deltashift(gp);
    const std::vector<int> lengths = {15, 300, 16, 90, 1200, 20};
    const int other_size = 3000;
    const std::vector<std::uint8_t> other = encode(test::random_letters(rng, other_size, false));
    std::vector<std::vector<std::uint8_t>> queries;
    for (const int len : lengths) queries.push_back(encode(test::random_letters(rng, len, false)));

    const std::size_t n = lengths.size();
    feature worker;
    std::vector<feature> batch(n);
    std::vector<feature> alone(n);
    std::vector<ScanTarget> targets(n);
    for (std::size_t i = 0; i < n; ++i) {
      for (feature* f : {&batch[i], &alone[i]}) {
        f->query = queries[i].data();
        f->query_size = lengths[i];
        f->diag_offset = lengths[i];
        f->min_score = 30;
      }
      batch[i].tl_first = batch[i].tl_last = CreateTupleList(worker.store);
      targets[i] = {&batch[i], &worker.store, queries[i].data(), lengths[i], lengths[i], 0};
    }
    HitDetector<ScanMode::kAssemble> shared(
        gp, shifts, LayOutTargets(gp.gp_rho, gp.gp_delta, targets), batch[0]);
    shared.set_other(other.data(), other_size, 1200);
    std::vector<std::unique_ptr<HitDetector<ScanMode::kAssemble>>> own;
    for (std::size_t i = 0; i < n; ++i) {
      alone[i].tl_first = alone[i].tl_last = CreateTupleList(alone[i].store);
      own.push_back(
          std::make_unique<HitDetector<ScanMode::kAssemble>>(gp, shifts, lengths[i], alone[i]));
      own.back()->set_chunk(queries[i].data(), other.data(), other_size);
    }
    for (int pos = 0; pos + 15 <= other_size; ++pos) {
      shared.set_scan_pos(pos);
      for (auto& d : own) d->set_scan_pos(pos);
      for (int h = 0; h < 6; ++h) {
        const std::size_t i = rng() % n;
        const int span = rng() % 2 == 0 ? 12 : 15;
        if (lengths[i] < span) continue;
        // Query window ends near either end of the chunk, or anywhere.
        const int room = lengths[i] - span + 1;
        int R = span + static_cast<int>(rng() % static_cast<unsigned>(room));
        if (rng() % 3 == 0) R = span + static_cast<int>(rng() % std::min(room, 8));
        if (rng() % 3 == 0) R = lengths[i] - static_cast<int>(rng() % std::min(room, 8));
        shared.hit(targets[i], pos + span, R, span);
        own[i]->hit(pos + span, R, span);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      test::expect_same_tuple_lists(batch[i], alone[i]);
    }
    EXPECT_GT(batch[4].nb_chains_built, 0);  // the test makes chains
  }
}

// A batch's scan reads the keys of the second file's windows from the cache
// where it holds them: the same hits, chains and alignments as with the keys
// computed during the scan, for a cache of every chunk, of the first ones
// only, and none. The chunks have masked letters, and one is shorter than
// the spans.
TEST(AssembleBatch, CachedWindowKeysGiveTheResultsOfKeysComputedInTheScan) {
  std::mt19937 rng(1717);
  Parameters gp;
  gp.gp_rho = 135;
  gp.gp_delta = 6;
  gp.gp_hit_window = 142;
  fill_simple_matrix(gp);
  const std::vector<int> shifts = initialise_deltashift(gp);
  std::vector<std::string> queries;
  for (const int n : {400, 1500, 90}) queries.push_back(test::random_letters(rng, n, true));
  std::vector<std::string> chunks;
  for (int c = 0; c < 3; ++c) {
    std::string o = test::random_letters(rng, 1500, true);
    for (const std::string& q : queries)
      o += mutated_copy(rng, q) + test::random_letters(rng, 200, true);
    chunks.push_back(o);
  }
  chunks.insert(chunks.begin() + 1, "ACGTACG");
  const SequenceData other = make_data(chunks);
  // The chunks of a batch lie in one array, as those of a file do.
  const SequenceData query = make_data(queries);

  // Per chunk: the counters, then every alignment's ends and score.
  auto search = [&](const WindowKeyCache* keys) {
    auto worker = fresh_feature();
    std::vector<std::unique_ptr<feature>> members;
    std::vector<feature*> batch;
    for (int c = 0; c < query.nbchunks; ++c) {
      members.push_back(fresh_feature(60));
      members.back()->query = query.data.data() + query.chunkstart[static_cast<std::size_t>(c)];
      members.back()->query_size = query.chunksize[static_cast<std::size_t>(c)];
      batch.push_back(members.back().get());
    }
    AssembleBatch(gp, shifts, batch, other, *worker, keys);
    std::vector<long> summary;
    for (const feature* m : batch) {
      summary.insert(summary.end(), {m->nb_single_hit, m->nb_chains_built, -1});
      for (const MA* a = m->MA_first; a != nullptr; a = a->next) {
        summary.insert(summary.end(),
                       {a->left1, a->left2, a->right1, a->right2, a->score, a->chunk});
      }
    }
    return summary;
  };
  const std::vector<long> computed = search(nullptr);
  EXPECT_GT(computed.size(), 3 * 3 + 6 * 6);  // alignments found in several chunks
  const std::size_t all = WindowKeyCache::bytes_for(gp, other.size);
  for (const std::size_t budget : {all, WindowKeyCache::bytes_for(gp, 1600), std::size_t{0}}) {
    SCOPED_TRACE(budget);
    const WindowKeyCache keys(gp, other, budget);
    EXPECT_EQ(search(&keys), computed);
  }
}

}  // namespace
}  // namespace zelk
