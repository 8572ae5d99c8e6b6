// Byte-identity guard for optimisation work.
//
// This is a RECORDED guard: the expected texts in tests/e2e/expected/guard_*
// were written by the program itself, not derived by hand, so they pin
// today's behaviour rather than prove it right. Its purpose is to show that
// a change meant to make zelk faster (scanner, chaining, X-drop, statistics,
// grouping) leaves every output byte as it was: the results of the six modes
// -d 0..5 and the standard error stream of -d 1 (progress, run header and
// report with its counters; only processor and elapsed times are masked),
// for a small generated corpus (tests/e2e/data/guard_*.fa, written by
// guard_make_corpus.py) under a set of option combinations.
//
// A deliberate change of behaviour re-records the guard, in its own commit
// that says why:
//     ZELK_RECORD_GUARD=1 build/zelk_tests --gtest_filter='IdentityGuard*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

struct GuardCase {
  const char* name;               // expected text: guard_<name>.txt
  std::vector<std::string> args;  // options and files, run in the data folder
};

// Shown by GoogleTest in place of the record's bytes.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

const GuardCase kGuardCases[] = {
    {"two_files", {"guard_query.fa", "guard_subject.fa"}},
    {"forward_only", {"-r", "0", "guard_query.fa", "guard_subject.fa"}},
    {"reverse_only", {"-r", "1", "guard_query.fa", "guard_subject.fa"}},
    {"single_hit", {"-c", "1", "guard_query.fa", "guard_subject.fa"}},
    {"selected_chunk", {"-S", "1", "guard_query.fa", "guard_subject.fa"}},
    {"sort_40", {"-s", "40", "guard_query.fa", "guard_subject.fa"}},
    {"sort_86", {"-s", "86", "guard_query.fa", "guard_subject.fa"}},
    {"pattern", {"-p", "#@#--##--#-##@#", "guard_query.fa", "guard_subject.fa"}},
    {"lowercase_masked", {"-l", "guard_query.fa", "guard_subject.fa"}},
    {"one_file_chunks", {"guard_query.fa"}},
    {"one_file_self", {"guard_self.fa"}},
    {"one_file_self_single_hit", {"-c", "1", "-T", "0", "guard_self.fa"}},
};

// One section per captured stream, each opened by a "=== " line naming it.
std::string guard_text(const GuardCase& c) {
  std::string text;
  for (int mode = 0; mode <= 5; ++mode) {
    std::vector<std::string> args = {"-d", std::to_string(mode)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zelk(args, ZELK_TEST_DATA);
    text +=
        "=== stdout of -d " + std::to_string(mode) + ", status " + std::to_string(r.status) + "\n";
    text += r.out;
    if (mode == 1) {
      text += "=== stderr of -d 1\n";
      text += mask_timings(r.err);
    }
  }
  return text;
}

// Where two texts first differ, by section and line, with both lines.
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la, section;
  for (long line = 1;; ++line) {
    const bool he = static_cast<bool>(std::getline(e, le));
    const bool ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) return "texts differ only in the final newline";
    if (he && le.rfind("=== ", 0) == 0) section = le;
    if (he != ha || le != la) {
      return "first difference at line " + std::to_string(line) + " (section \"" + section +
             "\")\n  expected: " + (he ? le : "<end>") + "\n  actual:   " + (ha ? la : "<end>");
    }
  }
}

class IdentityGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(IdentityGuard, OutputsAreByteIdenticalToTheRecordedOnes) {
  const GuardCase& c = GetParam();
  const std::string file = std::string("guard_") + c.name + ".txt";
  const std::string actual = guard_text(c);
  if (std::getenv("ZELK_RECORD_GUARD") != nullptr) {
    write_file(std::string(ZELK_TEST_EXPECTED) + "/" + file, actual);
    GTEST_SKIP() << "recorded " << file;
  }
  const std::string expected = expected_text(file);
  if (expected != actual) {
    ADD_FAILURE() << file << ": " << first_difference(expected, actual);
  }
}

std::string case_name(const ::testing::TestParamInfo<GuardCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Corpus, IdentityGuard, ::testing::ValuesIn(kGuardCases), case_name);

}  // namespace
}  // namespace zelk::test
