// Seed analysis (jokers, spans, weights, the exchange sort) and seed keys.
#include "seeds/seed_pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "seeds/window_keys.hpp"

namespace zelk {
namespace {

Parameters with_patterns(const std::vector<std::string>& patterns) {
  Parameters gp;
  gp.gp_nb_seeds = static_cast<int>(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) gp.gp_motif[i] = patterns[i];
  initialise_seeds(gp);
  return gp;
}

// Codes of an upper- or lowercase ACGTN text.
std::vector<std::uint8_t> codes(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (char c : text) {
    for (int k = 0; k < kNbCodes; ++k) {
      if (code_letter[k] == c) out.push_back(static_cast<std::uint8_t>(k));
    }
  }
  EXPECT_EQ(out.size(), text.size()) << text;
  return out;
}

TEST(SeedAnalysis, EveryNonCareCharacterBecomesAJoker) {
  for (const char* p : {"#_#", "#-#", "#x#"}) {
    SCOPED_TRACE(p);
    const Parameters gp = with_patterns({p});
    EXPECT_EQ(gp.gp_motif[0], "#-#");
    EXPECT_EQ(gp.gp_seeds_span[0], 3);
    EXPECT_EQ(gp.gp_seeds_bitweight[0], 4);
    EXPECT_EQ(gp.gp_seeds_span_min, 3);
    EXPECT_EQ(gp.gp_seeds_span_max, 3);
  }
}

TEST(SeedAnalysis, DefaultPatternsAnalyseToTheirStartUpValues) {
  const Parameters defaults;
  const Parameters gp = with_patterns({"###-#@-##@##", "###--#-#--#-###"});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(gp.gp_motif[i], defaults.gp_motif[i]);
    EXPECT_EQ(gp.gp_seeds_span[i], defaults.gp_seeds_span[i]);
    EXPECT_EQ(gp.gp_seeds_bitweight[i], defaults.gp_seeds_bitweight[i]);
  }
  EXPECT_EQ(gp.gp_seeds_span_min, 12);
  EXPECT_EQ(gp.gp_seeds_span_max, 15);
}

TEST(SeedAnalysis, PatternsAreOrderedBySpanWithTheExchangeSort) {
  const Parameters gp = with_patterns({"###-###", "##"});
  EXPECT_EQ(gp.gp_motif[0], "##");
  EXPECT_EQ(gp.gp_seeds_span[0], 2);
  EXPECT_EQ(gp.gp_seeds_bitweight[0], 4);
  EXPECT_EQ(gp.gp_motif[1], "###-###");
  EXPECT_EQ(gp.gp_seeds_span[1], 7);
  EXPECT_EQ(gp.gp_seeds_bitweight[1], 12);
  EXPECT_EQ(gp.gp_seeds_span_min, 2);
  EXPECT_EQ(gp.gp_seeds_span_max, 7);

  // Spans 3, 3, 2: i=2 exchanges with j=0 (2 < 3), then the pattern now at 2
  // (the first one) is not below the one at 1, so the two of span 3 end up
  // in reverse order -- not what a stable sort gives.
  const Parameters ties = with_patterns({"###", "#@#", "##"});
  EXPECT_EQ(ties.gp_motif[0], "##");
  EXPECT_EQ(ties.gp_motif[1], "#@#");
  EXPECT_EQ(ties.gp_motif[2], "###");
  EXPECT_EQ(ties.gp_seeds_bitweight[1], 5);
  EXPECT_EQ(ties.gp_seeds_bitweight[2], 6);
}

TEST(SeedKey, HandComputedKeys) {
  struct Case {
    const char* pattern;
    const char* window;
    int key;
  };
  const Case kCases[] = {
      {"##-#", "ACGT", 7},  // 00 01 11, the G under the joker ignored
      {"#@#", "AGC", 1},    // 00 0 01
      {"#@#", "AAC", 1},    // A and G are a transition apart
      {"#@#", "GTC", 21},   // 10 1 01
      {"@@", "AC", 1},
      {"@@", "GT", 1},
      {"##", "TG", 14},   // the first care position is the most significant
      {"##", "acgt", 1},  // lowercase reads like uppercase without -l
      {"###-#@-##@##", "TTTTTTTTTTTT", (1 << 18) - 1},
      {"###############", "TTTTTTTTTTTTTTT", (1 << 30) - 1},
      {"################", "TTTTTTTTTTTTTTTT", -1},  // 32 bits: no key
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.window);
    const Parameters gp = with_patterns({c.pattern});
    EXPECT_EQ(seed_key(gp, 0, codes(c.window).data()), c.key);
  }
}

TEST(SeedKey, MaskedLettersAnywhereUnderTheSpanGiveNoKey) {
  const Parameters gp = with_patterns({"#-#"});
  EXPECT_EQ(seed_key(gp, 0, codes("ANC").data()), -1);  // N under the joker
  EXPECT_EQ(seed_key(gp, 0, codes("NAC").data()), -1);
  EXPECT_EQ(seed_key(gp, 0, codes("ACN").data()), -1);
  // Only the span is read: a masked letter just after it does not matter.
  EXPECT_EQ(seed_key(gp, 0, codes("AACN").data()), 1);

  Parameters masked = gp;  // as after -l
  for (int k = 16; k < kNbCodes; ++k) masked.code_masked[k] = 1;
  EXPECT_EQ(seed_key(masked, 0, codes("AcC").data()), -1);
  EXPECT_EQ(seed_key(masked, 0, codes("ACC").data()), 1);
}

TEST(SeedKey, OnlyCarePositionsDistinguishWindows) {
  const Parameters gp = with_patterns({"#@-#"});
  const int base = seed_key(gp, 0, codes("ACGT").data());
  EXPECT_EQ(seed_key(gp, 0, codes("ATGT").data()), base);  // C/T at '@'
  EXPECT_EQ(seed_key(gp, 0, codes("ACAT").data()), base);  // anything at '-'
  EXPECT_NE(seed_key(gp, 0, codes("GCGT").data()), base);  // A/G at '#'
  EXPECT_NE(seed_key(gp, 0, codes("AAGT").data()), base);  // C/A at '@'
}

TEST(SeedKey, WindowReaderKeysEveryWindowFromAnyStartLikeTheLetters) {
  // Masked letters close together, then far apart (further than the reader
  // looks ahead at once), then none for the last 10 kb; readers started
  // anywhere, masked letters and the end included, key as seed_key does;
  // for patterns of '#' and '@' runs, spans up to 32 and beyond, and keys too
  // wide for an int.
  const Parameters gp = with_patterns({"###-#@-##@##", "###--#-#--#-###", "@#@@-#", "#",
                                       "################", "@-@@@@@@@@@@@@@@@@@@@@@@@@---#-@",
                                       "##--#--#--#--#--#--#--#--#--#--#--##"});
  std::string text;
  std::uint32_t x = 12345;
  for (int i = 0; i < 30000; ++i) {
    x = x * 1103515245u + 12345u;
    text += "ACGT"[(x >> 16) & 3u];
  }
  for (const int at : {100, 103, 104, 130, 5000, 9100, 9101, 14000, 19999}) {
    text[static_cast<std::size_t>(at)] = 'N';
  }
  text[15000] = 'a';  // lowercase: masked only under -l
  const std::vector<std::uint8_t> seq = codes(text);
  const int len = static_cast<int>(seq.size());
  std::vector<SeedShape> shapes;
  for (int p = 0; p < gp.gp_nb_seeds; ++p) {
    shapes.emplace_back(gp.gp_motif[static_cast<std::size_t>(p)]);
  }
  for (const int start : {0, 90, 104, 4990, 9050, 12000, 19999, 25000, len - 40}) {
    SCOPED_TRACE(start);
    WindowReader reader(seq.data(), len, gp.code_masked, start);
    for (int pos = start;; reader.advance(), ++pos) {
      ASSERT_EQ(reader.pos(), pos);
      for (int p = 0; p < gp.gp_nb_seeds; ++p) {
        const SeedShape& shape = shapes[static_cast<std::size_t>(p)];
        if (pos > len - shape.span()) continue;
        ASSERT_EQ(reader.key(shape), seed_key(gp, p, seq.data() + pos)) << pos << " " << p;
      }
      if (pos == len - 12) break;
    }
  }
}

}  // namespace
}  // namespace zelk
