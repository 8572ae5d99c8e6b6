// AssembleOnThreads (the subject chunks scanned on several
// threads) against Assemble alone: the same MA list, tuples included, the
// same counters, threshold, chunk fields, dots and text, with and without the
// single-hit extension.
#include "driver/subject_chunk_threads.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/feature.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/scan_test_util.hpp"
#include "support/scan_outcome.hpp"

namespace zelk {
namespace {

using test::encode;

// About 8 % substitutions and 2 % indels.
std::string mutated(std::mt19937& rng, const std::string& s) { return test::mutated(rng, s, 8); }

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
      if (rng() % 3 == 0) piece = test::reverse_complement(piece);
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

// No helpers: the serial Assemble itself, the reference.
test::ScanOutcome run_assemble(const Parameters& gp, const Inputs& in, int helpers, int min_score) {
  const std::vector<std::uint8_t> q = encode(in.query);
  return test::run_scan_with_helpers(
      helpers, min_score, 1, [&](feature& f, const std::vector<feature*>& helper_features) {
        const std::vector<int> shift = initialise_deltashift(gp);
        if (helper_features.empty()) {
          Assemble(gp, shift, q.data(), static_cast<int>(q.size()), in.other, f);
        } else {
          AssembleOnThreads(gp, shift, q.data(), static_cast<int>(q.size()), in.other, f,
                            helper_features);
        }
      });
}

TEST(ParallelSubjectAssemble, HelpersGiveTheSerialResultsAndFigures) {
  const Inputs in = make_inputs();
  struct Case {
    const char* name;
    int output_limit;
    int hit_criterion;
    int min_score;
  };
  // Each hit criterion first without a limit, then with one that many
  // candidates exceed: the limit changes nothing.
  const Case kCases[] = {
      {"no_limit", 1 << 30, 2, 40},
      {"limit_3", 3, 2, 40},
      {"single_hits", 1 << 30, 1, 60},
      {"single_hits_and_limit_1", 1, 1, 60},
  };
  std::map<int, test::ScanOutcome> unlimited;  // by hit criterion
  for (const Case& c : kCases) {
    Parameters gp = test::with_match_mismatch(Parameters{});
    gp.gp_rho = 135;
    gp.gp_delta = 6;
    gp.gp_hit_window = 142;
    gp.gp_output_limit = c.output_limit;
    gp.gp_hitcriterion = c.hit_criterion;
    const test::ScanOutcome serial = run_assemble(gp, in, 0, c.min_score);
    SCOPED_TRACE(c.name);
    ASSERT_GT(serial.mas.size(), 5u);
    EXPECT_EQ(serial.min_score, c.min_score);
    const auto [reference, first] = unlimited.emplace(c.hit_criterion, serial);
    if (!first) test::expect_same_outcome(serial, reference->second);
    EXPECT_EQ(serial.chunk, 14);
    EXPECT_EQ(serial.dots, 80);
    for (const int helpers : {1, 3, 13}) {
      SCOPED_TRACE(helpers);
      test::expect_same_outcome(run_assemble(gp, in, helpers, c.min_score), serial);
    }
  }
}

}  // namespace
}  // namespace zelk
