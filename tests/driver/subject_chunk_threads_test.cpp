// AssembleOnThreads (the subject chunks scanned on several
// threads) against Assemble alone: the same MA list, tuples included, the
// same counters, histogram, threshold, chunk fields, dots and text, whether
// the output limit fires or not and with the single-hit extension.
#include "driver/subject_chunk_threads.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/feature.hpp"
#include "driver/unit_figures.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/scan_test_util.hpp"

namespace zelk {
namespace {

using test::encode;

std::string mutated(std::mt19937& rng, const std::string& s) {
  static const char kBases[] = "ACGT";
  std::string out;
  for (char c : s) {
    const unsigned r = rng() % 100;
    if (r == 0) continue;                   // deletion
    if (r == 1) out += kBases[rng() % 4];   // insertion
    out += r < 10 ? kBases[rng() % 4] : c;  // substitution
  }
  return out;
}

std::string reverse_complement(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'A';
  return out;
}

// Fourteen subject chunks, most holding mutated copies of query pieces
// (chunk 5 several), one longer than the flush period, two unrelated.
struct Inputs {
  std::string query;
  SequenceData other;
};

Inputs make_inputs() {
  std::mt19937 rng(20261223);
  Inputs in;
  in.query = test::random_letters(rng, 2500, false);
  for (int k = 0; k < 14; ++k) {
    std::string chunk = test::random_letters(rng, 100, false);
    const int copies = k == 4 || k == 9 ? 0 : k == 5 ? 5 : 1 + k % 2;
    for (int c = 0; c < copies; ++c) {
      const int length = 200 + static_cast<int>(rng() % 400);
      const int start = static_cast<int>(rng() % (2500 - length));
      std::string piece = mutated(rng, in.query.substr(start, length));
      if (rng() % 3 == 0) piece = reverse_complement(piece);
      chunk += piece + test::random_letters(rng, 80, false);
    }
    if (k == 7) chunk += test::random_letters(rng, 17000, false);
    const std::vector<std::uint8_t> codes = encode(chunk);
    in.other.chunkstart.push_back(in.other.size);
    in.other.chunksize.push_back(static_cast<int>(codes.size()));
    in.other.chunkname.push_back("c");
    in.other.data.insert(in.other.data.end(), codes.begin(), codes.end());
    in.other.size += static_cast<int>(codes.size());
    ++in.other.nbchunks;
  }
  return in;
}

struct Outcome {
  std::vector<std::vector<int>> mas;  // fields, then end, diag, size of each tuple
  std::array<int, kNbUnitCounters> counters{};
  std::array<int, 32> histogram{};
  int min_score = 0;
  int chunk = 0;
  int dots = 0;
  std::string text;
};

Outcome run_assemble(const Parameters& gp, const Inputs& in, int helpers, int min_score) {
  std::vector<std::unique_ptr<feature>> keep;  // the MAs live in these pools
  keep.emplace_back(InitFeature());
  feature& f = *keep.front();
  f.dots = 0;
  f.dots_limit = 80;
  f.min_score = min_score;
  f.reverse = 1;
  f.query_chunk = 3;
  std::vector<feature*> helper_features;
  for (int h = 0; h < helpers; ++h) {
    keep.emplace_back(InitFeature());
    helper_features.push_back(keep.back().get());
  }
  const std::vector<std::uint8_t> q = encode(in.query);
  // The strand's sink: its text in a buffer, its dots in a scratch file.
  TextBuffer log;
  std::FILE* const dots = std::tmpfile();
  std::FILE* const text = log.open();
  f.diagnostics = {text, dots};
  // No helpers: the serial Assemble itself, the reference.
  if (helpers == 0) {
    Assemble(gp, initialise_deltashift(gp), q.data(), static_cast<int>(q.size()), in.other, f);
  } else {
    AssembleOnThreads(gp, initialise_deltashift(gp), q.data(), static_cast<int>(q.size()), in.other,
                      f, helper_features);
  }
  // The helpers' sinks were the strand's only while they ran.
  EXPECT_EQ(f.diagnostics.text, text);
  EXPECT_EQ(f.diagnostics.dots, dots);
  Outcome o;
  for (const MA* m = f.MA_first; m != nullptr; m = m->next) {
    std::vector<int> v{m->left1, m->left2, m->right1,      m->right2,
                       m->score, m->chunk, m->query_chunk, m->reverse};
    for (const tuple* t = m->tuples; t != nullptr; t = t->next) {
      v.insert(v.end(), {t->end, t->diag, t->size});
    }
    o.mas.push_back(v);
  }
  if (f.MA_last != nullptr) {
    EXPECT_EQ(f.MA_last->next, nullptr);
  }
  for (int k = 0; k < kNbUnitCounters; ++k) o.counters[k] = f.*kUnitCounters[k];
  o.histogram = f.MAcount;
  o.min_score = f.min_score;
  o.chunk = f.chunk;
  o.dots = f.dots;
  EXPECT_EQ(std::ftell(dots), f.dots);  // one byte a dot, all on the dots stream
  std::fclose(dots);
  o.text = std::string(log.text());
  return o;
}

TEST(ParallelSubjectAssemble, HelpersGiveTheSerialResultsAndFigures) {
  const Inputs in = make_inputs();
  struct Case {
    const char* name;
    int output_limit;
    int hit_criterion;
    int min_score;
    bool fires;
  };
  const Case kCases[] = {
      {"no_limit", 1 << 30, 2, 40, false},
      {"limit_fires_midway", 3, 2, 40, true},
      {"single_hits", 1 << 30, 1, 60, false},
      {"single_hits_and_limit", 4, 1, 60, true},
  };
  for (const Case& c : kCases) {
    Parameters gp;
    gp.gp_rho = 135;
    gp.gp_delta = 6;
    gp.gp_hit_window = 142;
    gp.gp_output_limit = c.output_limit;
    gp.gp_hitcriterion = c.hit_criterion;
    for (int a = 0; a < 32; ++a) {
      for (int b = 0; b < 32; ++b) {
        gp.gp_substitution_matrix[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
            a == b ? 5 : -4;
      }
    }
    gp.gp_max_abs_cost = 5;
    const Outcome serial = run_assemble(gp, in, 0, c.min_score);
    SCOPED_TRACE(c.name);
    ASSERT_GT(serial.mas.size(), 5u);
    EXPECT_EQ(serial.min_score != c.min_score, c.fires);
    EXPECT_EQ(serial.text.find("-O limit reached") != std::string::npos, c.fires);
    EXPECT_EQ(serial.chunk, 14);
    EXPECT_EQ(serial.dots, 80);
    for (const int helpers : {1, 3, 13}) {
      SCOPED_TRACE(helpers);
      const Outcome many = run_assemble(gp, in, helpers, c.min_score);
      EXPECT_EQ(many.mas, serial.mas);
      EXPECT_EQ(many.counters, serial.counters);
      EXPECT_EQ(many.histogram, serial.histogram);
      EXPECT_EQ(many.min_score, serial.min_score);
      EXPECT_EQ(many.chunk, serial.chunk);
      EXPECT_EQ(many.dots, serial.dots);
      EXPECT_EQ(many.text, serial.text);
    }
  }
}

}  // namespace
}  // namespace zelk
