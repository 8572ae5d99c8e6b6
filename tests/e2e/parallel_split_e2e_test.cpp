// -j N against -j 1 on one query chunk and one long subject chunk, the case
// where the scan of the chunk is split into ranges scanned on several
// threads: the same exit status, the same standard output byte for byte, and
// the same standard error, dots included, once the run-time figures are
// masked. The inputs are written by the test (a fixed seed): a 40 kb query
// and a 300 kb subject holding diverged copies of query pieces on both
// strands, long ones across the range boundaries of 2 to 8 ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/output_parsers.hpp"
#include "support/run_binary.hpp"
#include "support/scan_outcome.hpp"

namespace zelk::test {
namespace {

std::string random_dna(std::mt19937& rng, int n) {
  static const char kBases[] = "ACGT";
  std::string s;
  for (int i = 0; i < n; ++i) s += kBases[rng() % 4];
  return s;
}

std::string fasta(const std::string& name, const std::string& seq) {
  std::string out = ">" + name + "\n";
  for (std::size_t i = 0; i < seq.size(); i += 80) out += seq.substr(i, 80) + "\n";
  return out;
}

struct Inputs {
  std::string query;
  std::string subject;
  std::string self;  // one file of one chunk, with repeats across boundaries
};

const Inputs& inputs() {
  static const Inputs paths = [] {
    std::mt19937 rng(424242);
    const int len = 300000;
    const std::string query = random_dna(rng, 40000);
    std::string subject = random_dna(rng, len);
    std::string self = random_dna(rng, len);
    auto place = [&](std::string& into, int centre, const std::string& piece) {
      const int at = std::max(0, std::min(len - static_cast<int>(piece.size()),
                                          centre - static_cast<int>(piece.size()) / 2));
      into.replace(static_cast<std::size_t>(at), piece.size(), piece);
    };
    for (int k = 0; k < 40; ++k) {
      const int length = 200 + static_cast<int>(rng() % 800);
      const int from = static_cast<int>(rng() % (query.size() - length));
      std::string piece = mutated(rng, query.substr(from, length), 4 + rng() % 12);
      if (k % 2 == 1) piece = reverse_complement(piece);
      place(subject, static_cast<int>(rng() % len), piece);
    }
    // Long copies across the boundaries of 2, 3, 4 and 8 ranges, alternately
    // inverted; in the self file, each with a twin 150 kb away.
    int k = 0;
    for (const int at :
         {len / 2, len / 3, len / 3 * 2, len / 4, len / 4 * 3, len / 8, len / 8 * 7}) {
      const int length = 2500 + static_cast<int>(rng() % 3000);
      const int from = static_cast<int>(rng() % (query.size() - length));
      std::string piece = mutated(rng, query.substr(from, length), 6);
      if (++k % 2 == 0) piece = reverse_complement(piece);
      place(subject, at, piece);
      const std::string twin = self.substr(static_cast<std::size_t>((at + 150000) % (len - 6000)),
                                           static_cast<std::size_t>(length));
      place(self, at,
            k % 3 == 0 ? reverse_complement(mutated(rng, twin, 6)) : mutated(rng, twin, 6));
    }
    const std::string dir = make_temp_dir();
    Inputs p{dir + "/query.fa", dir + "/subject.fa", dir + "/self.fa"};
    write_file(p.query, fasta("q", query));
    write_file(p.subject, fasta("s", subject));
    write_file(p.self, fasta("self", self));
    return p;
  }();
  return paths;
}

// Where the output limit makes the strands run again on one thread, the
// dots may sit elsewhere among its warnings (see the README's -j section).
std::string without_dots(const std::string& err) {
  std::string out = err;
  out.erase(std::remove(out.begin(), out.end(), '.'), out.end());
  return out;
}

void expect_same_run(const std::vector<std::string>& args, bool exact_err = true) {
  std::vector<std::string> one_args{"-j", "1"};
  one_args.insert(one_args.end(), args.begin(), args.end());
  const RunResult one = run_zelk(one_args);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_FALSE(one.out.empty());
  for (const char* threads : {"2", "4", "8"}) {
    SCOPED_TRACE(std::string("-j ") + threads);
    std::vector<std::string> many_args{"-j", threads};
    many_args.insert(many_args.end(), args.begin(), args.end());
    const RunResult many = run_zelk(many_args);
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.out, one.out);
    if (exact_err) {
      EXPECT_EQ(mask_timings_and_threads(many.err), mask_timings_and_threads(one.err));
    } else {
      EXPECT_EQ(without_dots(mask_timings_and_threads(many.err)),
                without_dots(mask_timings_and_threads(one.err)));
    }
  }
}

TEST(ParallelSplitScan, OnePairOfChunksGivesTheSerialRunOnEveryStrandAndMode) {
  const Inputs& in = inputs();
  const std::vector<std::vector<std::string>> kCases = {
      {"-d", "2", in.query, in.subject},
      {"-d", "1", "-r", "0", in.query, in.subject},
      {"-d", "5", "-r", "1", "-S", "1", in.query, in.subject},
      {"-d", "2", "-c", "1", "-r", "0", in.query, in.subject},
      {"-d", "2", in.self},
      {"-d", "4", "-S", "1", in.self},
  };
  for (const std::vector<std::string>& args : kCases) {
    std::string options;
    for (std::size_t i = 0; i + 1 < args.size() && args[i][0] == '-'; i += 2) {
      options += args[i] + " " + args[i + 1] + " ";
    }
    SCOPED_TRACE(options);
    expect_same_run(args);
  }
  SCOPED_TRACE("-O 6");
  expect_same_run({"-d", "3", "-O", "6", in.query, in.subject}, false);
}

}  // namespace
}  // namespace zelk::test
