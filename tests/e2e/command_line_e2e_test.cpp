// Runs of the binary that end in the command line: every option's range or
// conversion error, the file checks, warnings before an error, -h and -v.
// Standard error is compared whole: warnings, the error block, the usage
// text (tests/e2e/expected/usage*.txt, written from the usage items).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// joined("1", 17) gives seventeen ones with sixteen commas between them, and a count of 0 gives an
// empty string. The cases use it to build lists long enough to be refused: 17 costs for -C and 33
// seeds for --pattern.
std::string joined(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? "," : "") + piece;
  return out;
}

// The message is indented by two spaces and closed by one newline, with the usage text expected
// right after it. Messages that themselves begin with a space, such as the one for a wrong number
// of costs, therefore stand three spaces in.
std::string block(const std::string& texts) { return "** ERROR:\n  " + texts + "\n"; }

// Each row is one run of the binary. The rows differ in the arguments, the exit status and what
// standard error must hold, while standard output must stay empty in all of them. To cover a new
// option, add a row; the loop at the end needs no change.
TEST(CommandLineE2E, EndsOfTheRunDecidedByTheCommandLine) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err_head;    // what comes before the usage text (all of it without usage)
    const char* usage_file;  // expected usage text after err_head, or nullptr
  };
  const std::string f = data_path("cli_small.fa");
  const char* u = "usage.txt";
  // These endings start with the quote that closes the option's name, so a row supplies only the
  // opening quote and the spelling it used: "\"-d" plus int_out reads "-d" is followed by an
  // integer outside the range. The std::string around them in the rows is needed because two
  // character pointers cannot be added.
  const char* not_int = "\" is not followed by an integer or by an integer outside the range";
  const char* int_out = "\" is followed by an integer outside the range";
  const char* not_real = "\" is not followed by a double";
  const char* real_out = "\" is followed by a double outside the range";
  // The space between the closing quote and the newline belongs to the expected text. Standard
  // error is compared exactly, so trimming it here would fail the row that uses it.
  const char* mismatch_warning =
      "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative "
      "values\" \n";
  // A value that parses but lies outside the limits gives the range message, and one that does not
  // parse gives the conversion message. A number too large for an int counts as the second kind:
  // 2147483648, one more than the largest 32-bit int, is expected to be "not followed by an
  // integer". Messages quote the option as it was typed, which is why short and long spellings are
  // spread over the rows. Arguments take effect from left to right: -v before a bad -d ends with
  // status 0, and a bad -d before -v ends with status 1.
  const Case kCases[] = {
      {"display_range", {f, "-d", "11"}, 1, block("\"-d" + std::string(int_out)), u},
      {"display_conversion",
       {"--display", "x", f},
       1,
       block("\"--display" + std::string(not_int)),
       u},
      {"reverse_range", {"-r", "3", f}, 1, block("\"-r" + std::string(int_out)), u},
      {"reverse_overflow",
       {"--reverse", "99999999999", f},
       1,
       block("\"--reverse" + std::string(not_int)),
       u},
      {"sort_criterion_9",
       {"-s", "29", f},
       1,
       block("\"-s\" is followed by integers outside the range"),
       u},
      {"sort_range", {"--sort", "-1", f}, 1, block("\"--sort" + std::string(int_out)), u},
      {"output_without_filename",
       {f, "--output"},
       1,
       block("\"--output\" found without filename"),
       u},
      {"tandem_range", {"-T", "-1", f}, 1, block("\"-T" + std::string(int_out)), u},
      {"tandem_conversion",
       {"--Tandems", "2147483648", f},
       1,
       block("\"--Tandems" + std::string(not_int)),
       u},
      {"output_limit_range", {"--nbO", "0", f}, 1, block("\"--nbO" + std::string(int_out)), u},
      {"selected_chunk_conversion", {"-S", "one", f}, 1, block("\"-S" + std::string(not_int)), u},
      {"selected_chunk_range", {"--nbs", "-3", f}, 1, block("\"--nbs" + std::string(int_out)), u},
      {"matrix_range", {"-M", "5", f}, 1, block("\"-M" + std::string(int_out)), u},
      {"matrix_without_argument",
       {f, "--Matrix"},
       1,
       block("\"--Matrix\" found without argument"),
       u},
      {"costs_count",
       {"-C", "5,-4,-3,-4,-1", f},
       1,
       block(" -\"-C\" has an incorrect number of arguments"),
       u},
      {"costs_conversion",
       {"--Costs", "5,a", f},
       1,
       block("\"--Costs\" is not followed by a list of integers"),
       u},
      {"costs_too_many",
       {"-C", joined("1", 17), f},
       1,
       block(" -\"-C\" has too many arguments"),
       u},
      {"gaps_form", {"-G", "16", f}, 1, block("\"-G\" is not followed by an <int>,<int>"), u},
      {"gaps_range",
       {"--Gaps", "0,100001", f},
       1,
       block("\"--Gaps\" is followed by integers  outside the range"),
       u},
      {"xdrop_range", {"-X", "101", f}, 1, block("\"-X" + std::string(int_out)), u},
      {"xdrop_conversion", {"--Xdrop", "", f}, 1, block("\"--Xdrop" + std::string(not_int)), u},
      {"evalue_range", {"-E", "1e11", f}, 1, block("\"-E" + std::string(real_out)), u},
      {"evalue_conversion",
       {"--Expectation", "e", f},
       1,
       block("\"--Expectation" + std::string(not_real)),
       u},
      {"lambda_form", {"-L", "0.2", f}, 1, block("\"-L\" is not followed by an <real>,<real>"), u},
      {"lambda_range",
       {"--Lambda", "0,1", f},
       1,
       block("\"--Lambda\" is followed by integers outside the range"),
       u},
      {"windows_form",
       {"-W", "64;128", f},
       1,
       block("\"-W\" is not followed by an <int>,<int>"),
       u},
      {"windows_range",
       {"--Windows", "-1,5", f},
       1,
       block("\"--Windows\" is followed by integers  outside the range"),
       u},
      {"window_coef_range", {"-w", "-0.5", f}, 1, block("\"-w" + std::string(real_out)), u},
      {"window_coef_conversion",
       {"--window", "big", f},
       1,
       block("\"--window" + std::string(not_real)),
       u},
      {"pattern_no_care",
       {"-p", ",,,", f},
       1,
       block(" pattern \",,,\"  doesn't have any \"#\" or \"@\" symbol"),
       u},
      {"pattern_too_many",
       {"--pattern", joined("#", 33), f},
       1,
       block(" pattern \"--pattern\" has too many seeds"),
       nullptr},  // usage shows the 32
      {"pattern_without_motif", {f, "-p"}, 1, block("\"-p\" found without motif"), u},
      {"criterion_range", {"-c", "3", f}, 1, block("\"-c" + std::string(int_out)), u},
      {"criterion_conversion",
       {"--hitcriterion", "two", f},
       1,
       block("\"--hitcriterion" + std::string(not_int)),
       u},
      {"entropy_range", {"-e", "7", f}, 1, block("\"-e" + std::string(real_out)), u},
      {"entropy_conversion",
       {"--entropy", "-", f},
       1,
       block("\"--entropy" + std::string(not_real)),
       u},
      {"trim_range", {"-t", "-1", f}, 1, block("\"-t" + std::string(real_out)), u},
      {"trim_conversion", {"--trim", "1e999", f}, 1, block("\"--trim" + std::string(not_real)), u},
      {"mutations_range", {"-m", "100", f}, 1, block("\"-m" + std::string(int_out)), u},
      {"mutations_conversion",
       {"--mutations", "x", f},
       1,
       block("\"--mutations" + std::string(not_int)),
       u},
      {"alpha_range", {"-a", "0", f}, 1, block("\"-a" + std::string(int_out)), u},
      {"alpha_conversion", {"--alpha", "", f}, 1, block("\"--alpha" + std::string(not_int)), u},
      {"indels_range", {"-i", "101", f}, 1, block("\"-i" + std::string(int_out)), u},
      {"indels_conversion", {"--indels", "+", f}, 1, block("\"--indels" + std::string(not_int)), u},
      {"not_an_option", {f, "-Q"}, 1, block("\"-Q\" is not a valid argument"), u},
      {"empty_argument", {"", f}, 1, block("Can't open file \"\""), u},
      {"missing_file", {"cli_missing.fa"}, 1, block("Can't open file \"cli_missing.fa\""), u},
      {"third_file",
       {f, f, "cli_third.fa"},
       1,
       block("Too many files : \"cli_third.fa\" is the third one ..."),
       u},
      {"no_file", {"-l"}, 1, block("No file found ... give at least one file ..."), u},
      {"no_argument", {}, 1, block("No file found ... give at least one file ..."), u},
      {"warning_then_error",
       {"-G", "10,-2", "-d", "11", f},
       1,
       "* Warning : \"gaps costs are converted into negative values\" \n" +
           block("\"-d" + std::string(int_out)),
       u},
      {"both_cost_warnings",
       {"-C", "-5,4", "-r", "9", f},
       1,
       "* Warning : \"match costs are converted into positive value\" \n" +
           std::string(mismatch_warning) + block("\"-r" + std::string(int_out)),
       u},
      {"usage_after_error_shows_current_values",
       {"-X", "30", "-d", "11", f},
       1,
       block("\"-d" + std::string(int_out)),
       "usage_x30.txt"},
      {"help", {"-h"}, 0, "", u},
      {"help_long_after_xdrop", {"-X", "30", "--help", "-d", "9"}, 0, "", "usage_x30.txt"},
      {"version", {"-v"}, 0, "version 1.14\n", nullptr},
      {"version_long_before_file", {"--version", f}, 0, "version 1.14\n", nullptr},
      {"version_hides_later_errors",
       {"-v", "-d", "9", "cli_missing.fa"},
       0,
       "version 1.14\n",
       nullptr},
      {"error_before_version", {"-d", "11", "-v"}, 1, block("\"-d" + std::string(int_out)), u},
  };
  for (const Case& c : kCases) {
    // The rows share the same checks below, so a failure can be told apart only by this name.
    SCOPED_TRACE(c.name);
    // The second argument is the folder the binary runs in. The bare names cli_missing.fa and
    // cli_third.fa are looked up from there.
    const RunResult r = run_zelk(c.args, ZELK_TEST_DATA);
    EXPECT_EQ(r.status, c.status);
    // Help and version text also go to standard error, so this holds for the rows that succeed as
    // well as for the errors.
    EXPECT_EQ(r.out, "");
    // There are three ways to check standard error: head plus a whole usage file, the head alone
    // for a successful run, or only the beginning of the text for an error whose usage has no
    // expected file.
    if (c.usage_file != nullptr) {
      // The usage text shows current values, so the file depends on what was parsed before the end
      // of the run. With -X 30 ahead of the error or of --help, it is usage_x30.txt instead of
      // usage.txt.
      EXPECT_EQ(r.err, c.err_head + expected_text(c.usage_file));
    } else if (c.status == 0) {
      EXPECT_EQ(r.err, c.err_head);
    } else {
      // rfind with position 0 can match only at the very start, so a result of 0 means that the
      // text begins with the message and the usage heading. The row with too many seeds is the one
      // that gets here.
      EXPECT_EQ(r.err.rfind(c.err_head + "*  usage:\n", 0), 0u) << r.err;
    }
  }
}

// Only the last -o names the result file: an earlier one is neither
// created nor truncated.
TEST(CommandLineE2E, OnlyTheLastOutputFileIsWritten) {
  const std::string dir = make_temp_dir();
  // The file exists before the run with known text, so that opening it for writing, even without
  // writing anything, would show as a change. early.txt covers the other half: it does not exist
  // and must not appear.
  write_file(dir + "/kept.txt", "untouched\n");
  // Both spellings of the option are mixed, so -o and --output have to replace the same setting.
  // The names are relative and resolve in dir, the folder given as the last argument.
  const RunResult r = run_zelk({"-o", "kept.txt", "-o", "early.txt", "--output", "late.txt", "-d",
                                "2", data_path("cli_small.fa")},
                               dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir + "/kept.txt"), "untouched\n");
  // The exception from read_file serves as the test that the file is absent.
  EXPECT_THROW(read_file(dir + "/early.txt"), std::runtime_error);
  // Only the existence of the last file is checked here, not its content.
  EXPECT_NO_THROW(read_file(dir + "/late.txt"));
}

// A preset gives the results of its options typed out, and the run header
// names it with its options (the only difference on the standard error).
TEST(CommandLineE2E, PresetRunsAsItsOptionsAndIsNamedInTheHeader) {
  const std::vector<std::string> files = {data_path("planted_query.fa"),
                                          data_path("planted_subject.fa")};
  struct Case {
    const char* preset;
    std::vector<std::string> options;
  };
  // The options must repeat the program's own definition of the preset, in the same order and
  // spelling. They are used twice: as arguments of the typed run and as the text expected in the
  // header.
  const Case kCases[] = {
      {"sensitive", {"-X", "100", "-m", "30"}},
      {"large-genomes", {"-p", "###-#@-##@###,####--#-#--#-###"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.preset);
    // The two command lines are the same except for the preset and its options, with -d 2 before
    // them and the files after. Any difference in the results then comes from the preset.
    std::vector<std::string> named = {"-d", "2", "--preset", c.preset};
    std::vector<std::string> typed = {"-d", "2"};
    typed.insert(typed.end(), c.options.begin(), c.options.end());
    named.insert(named.end(), files.begin(), files.end());
    typed.insert(typed.end(), files.begin(), files.end());
    const RunResult a = run_zelk(named);
    const RunResult b = run_zelk(typed);
    // A failed ASSERT leaves the whole test, so the presets after this one are not run.
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    std::string options;
    // The separator is added before each option except the first. For the first preset the line
    // becomes "  preset = sensitive (-X 100 -m 30)".
    for (const std::string& o : c.options) options += (options.empty() ? "" : " ") + o;
    const std::string line = "  preset = " + std::string(c.preset) + " (" + options + ")\n";
    // Searching for the heading and the line as one string also checks that the preset comes
    // directly below "* Parameters".
    const std::size_t at = a.err.find("* Parameters\n" + line);
    ASSERT_NE(at, std::string::npos) << a.err;
    // Options typed by hand must not be reported as a preset, even when they equal one.
    EXPECT_EQ(b.err.find("  preset = "), std::string::npos);
  }
}

}  // namespace
}  // namespace zelk::test
