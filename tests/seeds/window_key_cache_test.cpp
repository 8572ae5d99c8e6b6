// The keys of the scanned windows computed once for every scan: the same
// keys as the plain definition at every window, and the chunks held while
// the memory budget lasts.
#include "seeds/window_key_cache.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "seeds/scan_test_util.hpp"

namespace zelk {
namespace {

using test::encode;
using test::params_with;

std::vector<SeedShape> shapes_of(const Parameters& gp) {
  std::vector<SeedShape> shapes;
  for (int k = 0; k < gp.gp_nb_seeds; ++k) shapes.emplace_back(gp.gp_motif[k]);
  return shapes;
}

// Every window of every pattern keyed as its definition says: no key where
// the span passes the end, covers a masked letter, or gives a key too wide
// for an int. Lengths around the spans (none of them, one of them), stretches
// longer than the window reader looks ahead for masked letters, N and
// lowercase letters masked, with -l or not; patterns of spans up to 32 and
// beyond, and one too wide for an int.
TEST(ComputeWindowKeys, EveryWindowHasTheKeyOfItsDefinition) {
  struct Case {
    int length;
    bool lowercase_masked;
  };
  const Case cases[] = {{0, false},  {5, false},    {11, false}, {14, true},
                        {40, false}, {9000, false}, {9000, true}};
  std::mt19937 rng(1705);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Parameters gp = params_with({"#", "###-#@-##@##", "###--#-#--#-###", "################",
                                 "##--#--#--#--#--#--#--#--#--#--#--##"});
    if (c.lowercase_masked) {
      for (int code = kLowercaseBit; code < kNbCodes; ++code) gp.code_masked[code] = 1;
    }
    std::string letters = test::random_letters(rng, c.length, true);
    // A run of masked letters long enough to cover every span.
    if (c.length > 100) letters.replace(50, 40, std::string(40, 'N'));
    const std::vector<std::uint8_t> seq = encode(letters);
    ASSERT_EQ(static_cast<int>(seq.size()), c.length);
    const std::vector<SeedShape> shapes = shapes_of(gp);
    const std::size_t nb = shapes.size();
    std::vector<int> keys(seq.size() * nb + 1, 12345);
    compute_window_keys(shapes, seq.data(), c.length, gp.code_masked, keys.data());
    EXPECT_EQ(keys.back(), 12345);  // nothing written past the last window
    for (int t = 0; t < c.length; ++t) {
      for (std::size_t k = 0; k < nb; ++k) {
        const std::string& pattern = gp.gp_motif[k];
        long want = kNoKey;
        if (t + static_cast<int>(pattern.size()) <= c.length) {
          want = test::plain_key(gp, pattern, seq.data() + t);
          if (want > INT_MAX) want = kNoKey;
        }
        ASSERT_EQ(keys[static_cast<std::size_t>(t) * nb + k], want) << t << " " << pattern;
      }
    }
  }
}

// Each chunk holds the keys of its own windows (none runs into the next
// chunk), chunk after chunk from the first while the budget lasts.
TEST(WindowKeyCache, HoldsEachChunksOwnKeysWhileTheBudgetLasts) {
  std::mt19937 rng(17);
  const Parameters gp = params_with({"###-#@-##@##", "###--#-#--#-###"});
  const std::vector<int> lengths = {300, 10, 2000, 50};
  std::vector<std::string> letters;
  for (const int n : lengths) letters.push_back(test::random_letters(rng, n, true));
  const SequenceData seq = test::make_data(letters);
  const std::vector<SeedShape> shapes = shapes_of(gp);
  const std::size_t all = WindowKeyCache::bytes_for(gp, seq.size);
  const std::size_t first_two = WindowKeyCache::bytes_for(gp, 310);
  const struct {
    std::size_t budget;
    std::size_t held;
  } cases[] = {{all, 4}, {all - 1, 3}, {first_two, 2}, {first_two - 1, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    const WindowKeyCache cache(gp, seq, c.budget);
    std::size_t held_bytes = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const int* keys = cache.chunk(static_cast<int>(i));
      ASSERT_EQ(keys != nullptr, i < c.held) << i;
      if (keys == nullptr) continue;
      std::vector<int> want(static_cast<std::size_t>(lengths[i]) * shapes.size());
      compute_window_keys(shapes, seq.data.data() + seq.chunkstart[i], lengths[i], gp.code_masked,
                          want.data());
      EXPECT_EQ(std::vector<int>(keys, keys + want.size()), want) << i;
      held_bytes += want.size() * sizeof(int);
    }
    EXPECT_EQ(cache.bytes(), held_bytes);
  }
}

// Threads compute pieces of a chunk each, starting their readers inside
// it: the keys are those of one reader over the whole chunk, also where a
// piece starts next to or inside a run of masked letters.
TEST(WindowKeyCache, ThreadsComputeTheKeysOfOneReader) {
  std::mt19937 rng(23);
  const Parameters gp = params_with({"###-#@-##@##", "###--#-#--#-###"});
  std::string letters = test::random_letters(rng, 700000, true);
  for (const int piece_start : {1 << 18, 2 << 18}) {
    letters.replace(static_cast<std::size_t>(piece_start - 7), 5, "NNNNN");
    letters.replace(static_cast<std::size_t>(piece_start + 3), 4, "NNNN");
  }
  const SequenceData seq = test::make_data({"ACGTACGTACGTACGTACGT", letters});
  const std::vector<SeedShape> shapes = shapes_of(gp);
  std::vector<int> want(letters.size() * shapes.size());
  compute_window_keys(shapes, seq.data.data() + seq.chunkstart[1], seq.chunksize[1], gp.code_masked,
                      want.data());
  for (const int workers : {1, 3, 8}) {
    SCOPED_TRACE(workers);
    const WindowKeyCache cache(gp, seq, WindowKeyCache::bytes_for(gp, seq.size), workers);
    ASSERT_NE(cache.chunk(1), nullptr);
    EXPECT_TRUE(std::vector<int>(cache.chunk(1), cache.chunk(1) + want.size()) == want);
  }
}

}  // namespace
}  // namespace zelk
