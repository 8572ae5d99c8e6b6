// The cached rings against the plain ones: the same random hits go through a
// HitDetector on PlainRing without the coarse filter of recent blocks (the
// reference), through three on PlainRing with it (the neighbour pre-test in
// its SSE2, AVX2 and AVX-512 forms), and through HitDetectors on CachedRing
// with the filter (each form), the default table and tables small enough
// that live slots collide all the time (so that the slots put aside, their
// reading back and the pre-test's misses are common), for the three scanners, a batch of chunks
// sharing the rings, both hit criteria (-c 1 extends hits far beyond their
// window) and resets between chunks of the other sequence (of few slots and
// of more than the list of used slots holds). The same hits also go in runs,
// as the scan loop hands them over, through hits() (one chunk and pattern)
// and batch_hits() (one pattern), each run ended by a query position at the
// scanner's stop. After every scan position the live slots around its hits
// must read the same (a dead one may read as empty), and at the end the
// tuple lists and the counters must be equal. Then the hash of the slots put
// aside, alone.
#include "seeds/diagonal_rings.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "seeds/hit_detection.hpp"
#include "seeds/hit_processing.hpp"
#include "seeds/scan_test_util.hpp"

namespace zelk {
namespace {

// The forms of the neighbour pre-test: each detector runs one (the AVX2 and
// AVX-512 forms where the processor has them, the one below otherwise).
enum class PreTest { kSse2, kAvx2, kAvx512 };

// One detector with the chunks it fills.
template <ScanMode kMode, class Ring>
struct Side {
  feature worker;  // holds the tuples
  std::vector<feature> chunks;
  std::vector<ScanTarget> targets;
  std::unique_ptr<HitDetector<kMode, Ring>> det;

  Side(const Parameters& gp, const std::vector<int>& shifts,
       const std::vector<std::vector<std::uint8_t>>& queries, std::size_t cache_slots,
       bool recent_filter = true, PreTest form = PreTest::kAvx2)
      : chunks(queries.size()), targets(queries.size()) {
    for (std::size_t i = 0; i < queries.size(); ++i) {
      feature& f = chunks[i];
      f.query = queries[i].data();
      f.query_size = static_cast<int>(queries[i].size());
      f.diag_offset = kMode == ScanMode::kSelf ? 0 : f.query_size;
      f.min_score = 30;
      f.tl_first = f.tl_last = CreateTupleList(worker.store);
      targets[i] = {&f, &worker.store, f.query, f.query_size, f.diag_offset, 0};
    }
    det = std::make_unique<HitDetector<kMode, Ring>>(
        gp, shifts, LayOutTargets(gp.gp_rho, gp.gp_delta, targets), chunks[0], cache_slots,
        recent_filter);
    if (form == PreTest::kAvx512) {
      det->use_avx512(true);
    } else {
      det->use_avx2(form == PreTest::kAvx2);
    }
  }
};

template <ScanMode kMode>
void check_against_plain(int criterion, int delta, const std::vector<int>& lengths,
                         unsigned seed) {
  SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(kMode) << " -c " << criterion
                                  << " delta " << delta << " chunks " << lengths.size());
  Parameters gp = test::params_with({"###-#@-##@##", "###--#-#--#-###"});
  for (int a = 0; a < 32; ++a) {
    for (int b = 0; b < 32; ++b) {
      gp.gp_substitution_matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          a == b ? 5 : -4;
    }
  }
  gp.gp_hitcriterion = criterion;
  gp.gp_rho = 40;
  gp.gp_delta = delta;
  const std::vector<int> shifts = initialise_deltashift(gp);
  std::mt19937 rng(seed);
  // Two letters only: extensions of -c 1 often pass and run far.
  auto letters = [&](int n) {
    std::vector<std::uint8_t> v(static_cast<std::size_t>(n));
    for (auto& c : v) c = static_cast<std::uint8_t>(rng() % 2);
    return v;
  };
  std::vector<std::vector<std::uint8_t>> queries;
  for (const int len : lengths) queries.push_back(letters(len));

  Side<kMode, PlainRing> plain(gp, shifts, queries, 0, false);
  // The neighbour pre-test in its SSE2 form (filtered, cached[0]) and in
  // its AVX2 form where the processor has it (the other detectors).
  Side<kMode, PlainRing> filtered(gp, shifts, queries, 0, true, PreTest::kSse2);
  Side<kMode, PlainRing> filtered_avx2(gp, shifts, queries, 0);
  Side<kMode, PlainRing> filtered_avx512(gp, shifts, queries, 0, true, PreTest::kAvx512);
  std::vector<std::unique_ptr<Side<kMode, CachedRing>>> cached;
  cached.push_back(
      std::make_unique<Side<kMode, CachedRing>>(gp, shifts, queries, 0, true, PreTest::kSse2));
  for (const std::size_t cache_slots : {std::size_t{0}, std::size_t{16}, std::size_t{64}}) {
    cached.push_back(std::make_unique<Side<kMode, CachedRing>>(gp, shifts, queries, cache_slots));
  }
  for (const std::size_t cache_slots : {std::size_t{0}, std::size_t{64}}) {
    cached.push_back(std::make_unique<Side<kMode, CachedRing>>(gp, shifts, queries, cache_slots,
                                                               true, PreTest::kAvx512));
  }
  // The same hits in runs, as the scan loop gives them: hits() for a run of
  // one chunk and one pattern, batch_hits() for a run of one pattern.
  Side<kMode, CachedRing> runs(gp, shifts, queries, 64);
  Side<kMode, CachedRing> batch_runs(gp, shifts, queries, 64, true, PreTest::kSse2);
  Side<kMode, PlainRing> plain_runs(gp, shifts, queries, 0);
  std::vector<int> run_counts(lengths.size(), 0);
  int longest = 0;
  for (const ScanTarget& t : plain.targets) longest = std::max(longest, t.diag_offset);
  struct Hit {
    std::size_t chunk;
    int span;
    int R;
  };
  std::vector<Hit> hits;
  long run_hits = 0;

  // Chunks of the other sequence: short ones (the used slots are reset one
  // by one) and long ones (more slots than the list holds: reset all).
  for (const int len : {3000, 70000, 2000}) {
    if (kMode != ScanMode::kAssemble && len != 70000) continue;  // one chunk, as they scan
    const std::vector<std::uint8_t> other = letters(len);
    auto each_detector = [&](auto&& fn) {
      fn(plain);
      fn(filtered);
      fn(filtered_avx2);
      fn(filtered_avx512);
      for (auto& c : cached) fn(*c);
      fn(runs);
      fn(batch_runs);
      fn(plain_runs);
    };
    each_detector([&](auto& side) {
      side.det->reset_used();
      side.det->set_other(other.data(), len, longest);
    });
    for (int pos = 0; pos + 15 <= len; pos += 1 + static_cast<int>(rng() % 2)) {
      each_detector([&](auto& side) { side.det->set_scan_pos(pos); });
      hits.clear();
      const int nb = 1 + static_cast<int>(rng() % 3);
      for (int h = 0; h < nb; ++h) {
        const std::size_t i = rng() % lengths.size();
        const int qlen = lengths[i];
        const int span = rng() % 2 == 0 ? 12 : 15;
        const int off = pos + span;
        // The query ends the scanner of this mode could pass on.
        int r_end = qlen + 1;
        if (kMode == ScanMode::kReverse) r_end = std::min(r_end, len - off);
        if (kMode == ScanMode::kSelf) r_end = std::min(r_end, off);
        if (r_end <= span) continue;
        const int room = r_end - span;
        int R = span + static_cast<int>(rng() % static_cast<unsigned>(room));
        if (rng() % 4 == 0) R = span + static_cast<int>(rng() % std::min(room, 8));
        if (rng() % 4 == 0) R = r_end - 1 - static_cast<int>(rng() % std::min(room, 8));
        // Mostly near recent hits, so that many join.
        if (rng() % 2 == 0 && h > 0) R = std::clamp(R % 16 + span, span, r_end - 1);
        hits.push_back({i, span, R});
      }
      for (const Hit& h : hits) {
        plain.det->hit(plain.targets[h.chunk], pos + h.span, h.R, h.span);
        filtered.det->hit(filtered.targets[h.chunk], pos + h.span, h.R, h.span);
        filtered_avx2.det->hit(filtered_avx2.targets[h.chunk], pos + h.span, h.R, h.span);
        filtered_avx512.det->hit(filtered_avx512.targets[h.chunk], pos + h.span, h.R, h.span);
        for (auto& c : cached) c->det->hit(c->targets[h.chunk], pos + h.span, h.R, h.span);
      }
      // Runs of consecutive hits of one pattern (and one chunk for hits()),
      // each ended by a position at the scanner's stop, which they skip.
      for (std::size_t a = 0; a < hits.size();) {
        std::size_t e = a + 1;
        while (e < hits.size() && hits[e].span == hits[a].span) ++e;
        const int span = hits[a].span;
        const int off = pos + span;
        // The first R past every R drawn above (Assemble does not stop).
        const int r_stop = kMode == ScanMode::kReverse ? len - off
                           : kMode == ScanMode::kSelf  ? off
                                                       : INT_MAX;
        const int stop_r = kMode == ScanMode::kAssemble ? -1 : r_stop;
        std::vector<int> lc;
        std::vector<std::uint16_t> owner;
        for (std::size_t k = a; k < e; ++k) {
          lc.push_back(hits[k].R);
          owner.push_back(static_cast<std::uint16_t>(hits[k].chunk));
        }
        if (stop_r >= 0) {
          lc.push_back(stop_r);
          owner.push_back(0);
        }
        const int n = static_cast<int>(e - a);
        const int m = static_cast<int>(lc.size());
        batch_runs.det->batch_hits(batch_runs.targets, lc.data(), owner.data(), 0,
                                   stop_r >= 0 ? m : n, off, span, r_stop, run_counts.data());
        for (std::size_t k = a; k < e;) {
          std::size_t f = k + 1;
          while (f < e && hits[f].chunk == hits[k].chunk) ++f;
          std::vector<int> one(lc.begin() + static_cast<long>(k - a),
                               lc.begin() + static_cast<long>(f - a));
          if (stop_r >= 0) one.push_back(stop_r);
          const int count = static_cast<int>(f - k);
          const int given = stop_r >= 0 ? count + 1 : count;
          ASSERT_EQ(runs.det->hits(runs.targets[hits[k].chunk], one.data(), 0, given, off, span,
                                   r_stop),
                    count);
          ASSERT_EQ(plain_runs.det->hits(plain_runs.targets[hits[k].chunk], one.data(), 0, given,
                                         off, span, r_stop),
                    count);
          run_hits += count;
          k = f;
        }
        a = e;
      }
      for (const Hit& h : hits) {
        const ScanTarget& t = plain.targets[h.chunk];
        const int off = pos + h.span;
        const int d = t.diag_offset + off - h.R + static_cast<int>(t.ring_offset);
        for (int g = d - delta - 1; g <= d + delta + 1; ++g) {
          const int z = plain.det->pos_at(g);
          const bool alive = z >= pos - gp.gp_rho;
          ASSERT_EQ(filtered.det->pos_at(g), z) << "pos " << pos << " slot " << g;
          ASSERT_EQ(filtered_avx2.det->pos_at(g), z) << "pos " << pos << " slot " << g;
          ASSERT_EQ(filtered_avx512.det->pos_at(g), z) << "pos " << pos << " slot " << g;
          ASSERT_EQ(plain_runs.det->pos_at(g), z) << "pos " << pos << " slot " << g;
          for (const auto* c : {cached[0].get(), cached[1].get(), cached[2].get(),
                                cached[3].get(), cached[4].get(), cached[5].get(), &runs,
                                &batch_runs}) {
            const int y = c->det->pos_at(g);
            if (!alive) {
              ASSERT_LT(y, pos - gp.gp_rho) << "pos " << pos << " slot " << g;
              continue;
            }
            ASSERT_EQ(y, z) << "pos " << pos << " slot " << g;
            const tuple* p = plain.det->ptr_at(g);
            const tuple* q = c->det->ptr_at(g);
            ASSERT_EQ(p == nullptr, q == nullptr) << "pos " << pos << " slot " << g;
            if (p != nullptr) {
              ASSERT_EQ(p->end, q->end);
              ASSERT_EQ(p->diag, q->diag);
              ASSERT_EQ(p->size, q->size);
            }
          }
        }
      }
    }
  }
  long counted = 0;
  for (const int c : run_counts) counted += c;
  EXPECT_EQ(counted, run_hits);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    test::expect_same_tuple_lists(plain.chunks[i], filtered.chunks[i]);
    test::expect_same_tuple_lists(plain.chunks[i], filtered_avx2.chunks[i]);
    test::expect_same_tuple_lists(plain.chunks[i], filtered_avx512.chunks[i]);
    for (auto& c : cached) test::expect_same_tuple_lists(plain.chunks[i], c->chunks[i]);
    test::expect_same_tuple_lists(plain.chunks[i], runs.chunks[i]);
    test::expect_same_tuple_lists(plain.chunks[i], batch_runs.chunks[i]);
    test::expect_same_tuple_lists(plain.chunks[i], plain_runs.chunks[i]);
  }
  EXPECT_GT(plain.chunks[0].nb_chains_built + plain.chunks.back().nb_chains_built, 100);
  // The small tables put live slots aside.
  EXPECT_GT(cached[2]->det->ring().write_backs(), 1000);
  EXPECT_GT(cached[3]->det->ring().write_backs(), 100);
}

TEST(CachedRing, ReadsAsThePlainRingOnRandomHitsWithSmallTables) {
  unsigned seed = 1;
  for (const int criterion : {1, 2}) {
    for (const int delta : {0, 6}) {
      check_against_plain<ScanMode::kAssemble>(criterion, delta, {300}, ++seed);
      check_against_plain<ScanMode::kAssemble>(criterion, delta, {15, 300, 16, 90, 1200}, ++seed);
      // Long enough that most blocks of the filter are quiet (with -c 2:
      // the extensions of -c 1 would run through the whole chunk).
      if (criterion == 2) {
        check_against_plain<ScanMode::kAssemble>(criterion, delta, {20000}, ++seed);
      }
      check_against_plain<ScanMode::kReverse>(criterion, delta, {300}, ++seed);
      check_against_plain<ScanMode::kSelf>(criterion, delta, {300}, ++seed);
      if (criterion == 2) check_against_plain<ScanMode::kSelf>(criterion, delta, {20000}, ++seed);
    }
  }
}

// The AVX-512 pre-test, where the processor runs it (valgrind hides it): the
// detectors above that ask for it run it for the 16 lanes of delta 6.
TEST(CachedRing, AVX512PreTestReadsAsThePlainRing) {
  if (!HitDetector<ScanMode::kAssemble>::avx512_available()) {
    GTEST_SKIP() << "no AVX-512F on this processor";
  }
  Parameters gp = test::params_with({"###-#@-##@##"});
  gp.gp_delta = 6;
  feature f;
  HitDetector<ScanMode::kAssemble, CachedRing> det(gp, initialise_deltashift(gp), 1000, f);
  det.use_avx512(true);
  ASSERT_TRUE(det.uses_avx512());
  check_against_plain<ScanMode::kAssemble>(2, 6, {15, 300, 16, 90, 1200}, 101);
  check_against_plain<ScanMode::kSelf>(1, 6, {300}, 102);
}

// The slots put aside: found again through growth and the dropping of the
// dead, a dead word never stored for a new slot, an old slot overwritten.
TEST(SpilledSlots, KeepsTheLiveWordsThroughGrowthAndDropsTheDead) {
  ring_detail::SpilledSlots kept;
  std::mt19937 rng(5);
  std::vector<std::uint32_t> slots;
  for (int i = 0; i < 5000; ++i) {
    const std::uint32_t s = rng() % 100000000u;
    slots.push_back(s);
    // Word of slot i: end i + 1000 (+1), alive while dead_below <= i + 1000.
    kept.put(s, static_cast<std::uint32_t>(i + 1001), nullptr, i);
  }
  std::vector<int> last(slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) last[i] = static_cast<int>(i);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    for (std::size_t j = i + 1; j < slots.size(); ++j) {
      if (slots[j] == slots[i]) last[i] = static_cast<int>(j);
    }
  }
  // The words from 4000 on were alive at every put; the oldest may be gone.
  for (std::size_t i = 4000; i < slots.size(); ++i) {
    const auto* e = kept.find(slots[i]);
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->word, static_cast<std::uint32_t>(last[i] + 1001)) << i;
  }
  kept.put(slots[4500], 7u, nullptr, 100000);  // a dead word replaces a kept one
  EXPECT_EQ(kept.find(slots[4500])->word, 7u);
  kept.put(100000001u, 7u, nullptr, 100000);  // but is not stored for a new slot
  EXPECT_EQ(kept.find(100000001u), nullptr);
  kept.clear();
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(kept.find(slots[4999]), nullptr);
}

}  // namespace
}  // namespace zelk
