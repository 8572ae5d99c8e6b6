#include "seeds/seed_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/nucleotide_code.hpp"
#include "seeds/scan_test_util.hpp"
#include "support/team_runs.hpp"

namespace zelk {
namespace {

using test::encode;
using test::params_with;
using test::plain_key;

// Every key of a window whose care positions hold only bases x and y.
void two_letter_keys(const Parameters& gp, const std::string& p, std::uint8_t x, std::uint8_t y,
                     std::set<long>& out) {
  std::vector<int> care;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '#' || p[i] == '@') care.push_back(static_cast<int>(i));
  }
  for (unsigned long m = 0; m < (1ul << care.size()); ++m) {
    std::vector<std::uint8_t> w(p.size(), x);
    for (std::size_t j = 0; j < care.size(); ++j) {
      if ((m >> j) & 1) w[static_cast<std::size_t>(care[j])] = y;
    }
    out.insert(plain_key(gp, p, w.data()));
  }
}

// Positions of every key by brute force, with the low-complexity keys left out.
std::map<long, std::vector<int>> plain_index(const Parameters& gp, const std::string& p,
                                             const std::vector<std::uint8_t>& q) {
  std::set<long> excluded;
  const int w = test::pattern_weight(p);
  for (std::uint8_t b = 0; b < 4; ++b) {
    if (w >= 12) two_letter_keys(gp, p, b, b, excluded);
    for (std::uint8_t c = b + 1; c < 4 && w >= 16; ++c) two_letter_keys(gp, p, b, c, excluded);
  }
  std::map<long, std::vector<int>> index;
  const int s = static_cast<int>(p.size());
  for (int pos = 0; pos + s <= static_cast<int>(q.size()); ++pos) {
    const long key = plain_key(gp, p, q.data() + pos);
    if (key >= 0 && excluded.count(key) == 0) index[key].push_back(pos + s);
  }
  return index;
}

TEST(SeedIndex, MatchesBruteForceOnRandomChunks) {
  const std::string kPatterns[] = {
      "##-#",
      "#@#",
      "@@",
      "###-#@-##@##",
      "###--#-#--#-###",
      "@@@@@@@@@@@@",
      "######-@@@@",
      "#------------------------------#",   // span 32
      "#@-----------------------------@#",  // span 33: letter by letter
      "@-#--------------------------##-@",
  };
  std::mt19937 rng(20240611);
  for (const std::string& p : kPatterns) {
    for (int lowercase_masked = 0; lowercase_masked < 2; ++lowercase_masked) {
      SCOPED_TRACE(p + (lowercase_masked != 0 ? " with -l" : ""));
      Parameters gp = params_with({p});
      if (lowercase_masked != 0) {
        for (int c = 16; c < 32; ++c) gp.code_masked[static_cast<std::size_t>(c)] = 1;
      }
      const std::vector<std::uint8_t> q = encode(test::random_letters(rng, 3000, true));
      feature f;
      SeedIndex index;
      CreateKeyList(gp, q.data(), static_cast<int>(q.size()), 0, index, f);

      const auto expected = plain_index(gp, p, q);
      const std::size_t n = std::size_t{1} << test::pattern_weight(p);
      ASSERT_EQ(index.first.size(), n + 1);
      int total = 0;
      for (std::size_t u = 0; u < n; ++u) {
        const auto it = expected.find(static_cast<long>(u));
        const std::vector<int> got(index.begin_of(static_cast<int>(u)),
                                   index.end_of(static_cast<int>(u)));
        if (it == expected.end()) {
          ASSERT_TRUE(got.empty()) << "key " << u;
        } else {
          ASSERT_EQ(got, it->second) << "key " << u;
          total += static_cast<int>(got.size());
        }
      }
      EXPECT_EQ(index.first[n], total);
      EXPECT_EQ(index.listcompress.size(), static_cast<std::size_t>(total) + 1);
      EXPECT_EQ(f.nb_keys_removed, 0);
    }
  }
}

// 5-letter pattern (n = 1024, sqrt(n) = 32): key X = ACGTA at 8 places
// (class 3), key Y = CATGC at 4 places (class 2), every other key absent
// (class 0: 1022 keys). The limit is 1024 - (trim + 1e-32) x 32.
TEST(SeedIndex, TrimsWholeCountClassesFromTheTop) {
  std::string chunk;
  for (int i = 0; i < 8; ++i) chunk += "ACGTAN";
  for (int i = 0; i < 4; ++i) chunk += "CATGCN";
  const std::vector<std::uint8_t> q = encode(chunk);
  const int key_x = 0b0001101100;  // A C G T A
  const int key_y = 0b0100111001;  // C A T G C
  struct Case {
    double trim;
    int removed;
    bool x_kept, y_kept;
  };
  const Case kCases[] = {
      {0.0, 0, true, true},      // limit n: no class passes it
      {0.001, 0, true, true},    // limit 1023.97: cut at class 3, nothing above
      {0.05, 1, false, true},    // limit 1022.4: cut at class 2
      {0.0625, 1, false, true},  // limit exactly 1022: class 0 does not pass it
      {0.07, 2, false, false},   // limit 1021.76: cut at class 0
      {-1.0, 0, true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.trim);
    Parameters gp = params_with({"#####"});
    gp.gp_trim = c.trim;
    feature f;
    f.nb_keys_removed = 5;
    SeedIndex index;
    CreateKeyList(gp, q.data(), static_cast<int>(q.size()), 0, index, f);
    EXPECT_EQ(f.nb_keys_removed, 5 + c.removed);
    const std::vector<int> x(index.begin_of(key_x), index.end_of(key_x));
    const std::vector<int> y(index.begin_of(key_y), index.end_of(key_y));
    const std::vector<int> all_x{5, 11, 17, 23, 29, 35, 41, 47};
    const std::vector<int> all_y{53, 59, 65, 71};
    EXPECT_EQ(x, c.x_kept ? all_x : std::vector<int>());
    EXPECT_EQ(y, c.y_kept ? all_y : std::vector<int>());
    EXPECT_EQ(index.first[1024], (c.x_kept ? 8 : 0) + (c.y_kept ? 4 : 0));
  }
}

TEST(SeedIndex, LeavesOutLowComplexityKeys) {
  struct Case {
    const char* pattern;
    std::string chunk;
    int stored;
  };
  const Case kCases[] = {
      {"#####", "TTTTTTTT", 4},   // 10 bits: homopolymers are indexed
      {"######", "TTTTTTTT", 0},  // 12 bits: not any more
      {"######", "ACACACAC", 3},  // two-letter words only from 16 bits
      {"########", "ACACACACAC", 0},
      {"########", "ACGTACGTAC", 3},
      // '@' reads A and G alike: A/G under '@' and A/C under '#' give the key
      // of an {A, C} window, so this three-letter window is left out too.
      {"@@@@@@@@######", "AGAGAGAGACACAC", 0},
      {"@@@@@@@@######", "AGAGAGAGACACAT", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.chunk);
    Parameters gp = params_with({c.pattern});
    const std::vector<std::uint8_t> q = encode(c.chunk);
    feature f;
    SeedIndex index;
    CreateKeyList(gp, q.data(), static_cast<int>(q.size()), 0, index, f);
    EXPECT_EQ(index.first.back(), c.stored);
    EXPECT_EQ(f.nb_keys_removed, 0);
  }
}

TEST(SeedIndex, PolyTChunkOfTheDefaultPatternStoresNothing) {
  Parameters gp;  // default patterns and trimming
  const std::vector<std::uint8_t> q(100000, 3);
  feature f;
  SeedIndex index;
  CreateKeyList(gp, q.data(), static_cast<int>(q.size()), 0, index, f);
  EXPECT_EQ(index.first.back(), 0);
  EXPECT_EQ(f.nb_keys_removed, 0);
}

TEST(SeedIndex, MaskedLettersAnywhereUnderTheSpanForbidTheKey) {
  struct Case {
    std::string chunk;
    bool lowercase_masked;
    std::vector<int> key0, key5;  // positions of keys A.A (0) and C.C (5)
  };
  const Case kCases[] = {
      {"ANAC", false, {}, {}},    // N under the joker, then under a care position
      {"AcAC", false, {3}, {4}},  // lowercase reads as uppercase
      {"AcAC", true, {}, {}},
      {"ACAC", false, {3}, {4}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.chunk + (c.lowercase_masked ? " with -l" : ""));
    Parameters gp = params_with({"#-#"});
    if (c.lowercase_masked) {
      for (int k = 16; k < 32; ++k) gp.code_masked[static_cast<std::size_t>(k)] = 1;
    }
    const std::vector<std::uint8_t> q = encode(c.chunk);
    feature f;
    SeedIndex index;
    CreateKeyList(gp, q.data(), static_cast<int>(q.size()), 0, index, f);
    EXPECT_EQ(std::vector<int>(index.begin_of(0), index.end_of(0)), c.key0);
    EXPECT_EQ(std::vector<int>(index.begin_of(5), index.end_of(5)), c.key5);
    EXPECT_EQ(index.first.back(), static_cast<int>(c.key0.size() + c.key5.size()));
  }
}

TEST(SeedIndex, ChunkShorterThanTheSpanGivesAnAllZeroIndex) {
  Parameters gp;
  const std::vector<std::uint8_t> q = encode("ACGTACGTAC");
  feature f;
  SeedIndex index;
  CreateKeyList(gp, q.data(), static_cast<int>(q.size()), 1, index, f);  // span 15
  ASSERT_EQ(index.first.size(), (std::size_t{1} << 18) + 1);
  for (int v : index.first) ASSERT_EQ(v, 0);
  EXPECT_EQ(index.listcompress.size(), 1u);
}

// A batch holds, for every key, the positions each chunk has when indexed
// alone, chunk after chunk, and counts the keys trimmed from each chunk by
// that chunk's own count classes: chunks of very different lengths, some
// shorter than the span, some of few letters (so that keys repeat and get
// trimmed), under trims that remove nothing, some classes or most keys.
TEST(SeedIndex, BatchOfChunksHoldsEachChunksOwnIndex) {
  const std::string kPatterns[] = {"###-#@-##@##", "##-#", "#@#", "######"};
  const double kTrims[] = {0.001, 0.3, 3.0};
  std::mt19937 rng(20261224);
  for (const std::string& p : kPatterns) {
    for (const double trim : kTrims) {
      SCOPED_TRACE(p + " -t " + std::to_string(trim));
      Parameters gp = params_with({p});
      gp.gp_trim = trim;
      std::vector<std::vector<std::uint8_t>> chunks;
      for (const int len : {0, 3, 40, 2500, 11, 700, 1, 90}) {
        std::string letters = test::random_letters(rng, len, true);
        if (len == 700) letters = std::string(350, 'A') + letters.substr(350);  // repeats
        chunks.push_back(encode(letters));
      }
      std::vector<QueryPiece> pieces;
      for (const auto& c : chunks) pieces.push_back({c.data(), static_cast<int>(c.size())});
      SeedIndex batch;
      std::vector<int> removed(pieces.size(), 0);
      CreateKeyList(gp, pieces, 0, batch, removed);

      const std::size_t n = batch.first.size() - 1;
      std::vector<std::vector<std::pair<int, int>>> expected(n);  // (chunk, position) per key
      for (std::size_t c = 0; c < pieces.size(); ++c) {
        feature f;
        SeedIndex alone;
        CreateKeyList(gp, pieces[c].letters, pieces[c].length, 0, alone, f);
        EXPECT_EQ(removed[c], f.nb_keys_removed) << "chunk " << c;
        for (std::size_t u = 0; u < n; ++u) {
          for (const int* q = alone.begin_of(static_cast<int>(u));
               q != alone.end_of(static_cast<int>(u)); ++q) {
            expected[u].emplace_back(static_cast<int>(c), *q);
          }
        }
      }
      ASSERT_EQ(batch.owner.size(), batch.listcompress.size());
      for (std::size_t u = 0; u < n; ++u) {
        std::vector<std::pair<int, int>> got;
        for (int i = batch.first[u]; i < batch.first[u + 1]; ++i) {
          got.emplace_back(batch.owner[static_cast<std::size_t>(i)],
                           batch.listcompress[static_cast<std::size_t>(i)]);
        }
        ASSERT_EQ(got, expected[u]) << "key " << u;
      }
    }
  }
}

// The team's indexes are the serial ones, entry for entry, with the same
// keys trimmed: chunks of various lengths (shorter than the spans too),
// with masked letters, N runs and repeats that get trimmed, patterns with
// '@', jokers and low-complexity keys left out.
TEST(ParallelSeedIndex, TeamBuildGivesTheSerialIndexes) {
  std::mt19937 rng(20261225);
  Parameters gp = params_with({"###-#@-##@##", "##-#", "#@#--#@@######", "#------#"});
  for (int c = 16; c < 32; ++c) gp.code_masked[static_cast<std::size_t>(c)] = 1;  // -l
  gp.gp_trim = 0.3;
  const int patterns = gp.gp_nb_seeds;
  int trimmed = 0;
  for (const int len : {0, 3, 7, 12, 500, 20000, 70001}) {
    std::string letters = test::random_letters(rng, len, true);
    if (len > 1000) {
      letters.replace(100, 600, std::string(600, 'A'));  // repeats, trimmed
      letters.replace(900, 40, std::string(40, 'N'));
    }
    const std::vector<std::uint8_t> q = encode(letters);
    std::vector<SeedIndex> serial(static_cast<std::size_t>(patterns));
    std::vector<int> serial_removed;
    for (int k = 0; k < patterns; ++k) {
      feature f;
      CreateKeyList(gp, q.data(), len, k, serial[static_cast<std::size_t>(k)], f);
      serial_removed.push_back(f.nb_keys_removed);
      trimmed += f.nb_keys_removed;
    }
    for (const test::NamedTeamRun& team : test::team_runs()) {
      for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << len << " letters, " << team.name << ", " << threads);
        std::vector<SeedIndex> built(static_cast<std::size_t>(patterns));
        std::vector<int> removed(static_cast<std::size_t>(patterns), 0);
        CreateKeyListsOnThreads(gp, q.data(), len, threads, team.run, built, removed);
        EXPECT_EQ(removed, serial_removed);
        for (std::size_t k = 0; k < built.size(); ++k) {
          EXPECT_TRUE(built[k].first == serial[k].first) << "pattern " << k;
          EXPECT_TRUE(built[k].listcompress == serial[k].listcompress) << "pattern " << k;
          EXPECT_TRUE(built[k].owner.empty());
        }
      }
    }
  }
  EXPECT_GT(trimmed, 0);
}

}  // namespace
}  // namespace zelk
