// The parse loop: accepted values, conversions, the special options, the
// error block with its exact texts, warnings, -h and -v.
#include "driver/command_line.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "align/substitution_matrix.hpp"
#include "core/fatal.hpp"
#include "support/run_binary.hpp"

namespace zelk {
namespace {

// The path is built on the first call and kept for the whole run, so the returned reference stays
// valid and later tests compare file names with the very string they passed in.
const std::string& small_file() {
  static const std::string path = test::data_path("cli_small.fa");
  return path;
}

// Start-up as the driver does it, then the parse of `args` (argv[1..]).
void parse_into(Parameters& gp, std::vector<std::string> args) {
  initialise_substitution_matrix(gp);
  // argv mimics what main() receives. The cast only drops the const of the literal, whose
  // characters must not be written to.
  std::vector<char*> argv{const_cast<char*>("zelk")};
  // The pointers lead into the strings of `args`, which is this function's own copy; neither the
  // vector nor its strings may change before the parse returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The closing null pointer is in the vector but not in the count, as in main(): for {"-d", "2"}
  // the vector holds 4 entries and argc is 3.
  ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data(), gp);
}

// For command lines that must be accepted. A FatalError is not caught here, so it leaves through
// the test body and GoogleTest reports the test as failed.
Parameters parse(std::vector<std::string> args) {
  Parameters gp;
  parse_into(gp, std::move(args));
  return gp;
}

// The FatalError of a parse that must end early, and what it wrote as warnings.
struct Ending {
  // Status -1 is neither the 0 of -h and -v nor the 1 of an error, so a parse that returned
  // normally cannot look like either ending.
  FatalError error{-1, ""};
  std::string warnings;
  // Filled by reference during the parse, so it still holds what was set before the throw. The
  // usage text prints current values, and the expected message has to be built from this same
  // state.
  Parameters gp;
};

// Runs a parse that has to throw and gathers its three results. Standard error is captured around
// the parse alone, and the error is copied out of the handler because the caught object ends with
// it.
Ending parse_ending(std::vector<std::string> args) {
  Ending e;
  testing::internal::CaptureStderr();
  try {
    parse_into(e.gp, std::move(args));
    // A non-fatal failure, so control still reaches the end of the capture below; a capture left
    // open would disturb the next test that starts one.
    ADD_FAILURE() << "the parse did not end";
  } catch (const FatalError& error) {
    e.error = error;
  }
  e.warnings = testing::internal::GetCapturedStderr();
  return e;
}

// The start of every error message: a heading line, then the text indented by two blanks. The
// usage text follows it directly, so the final newline belongs here.
std::string error_block(const std::string& texts) { return "** ERROR:\n  " + texts + "\n"; }

// Builds comma lists without a trailing comma: joined("#", 3) gives "#,#,#", and a count of 0
// gives an empty string. The tests use it to land exactly on a limit or one past it.
std::string joined(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i > 0 ? "," : "") + piece;
  return out;
}

TEST(CommandLine, AcceptedValuesReachTheirParameters) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const Parameters&)> check;
  };
  // Each row gives only the options under test; the loop below appends the input file. The checks
  // are separate functions because each row looks at different fields.
  const Case kCases[] = {
      {"trailing_text_ignored",
       {"-d", "2x"},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_display, 2); }},
      {"display_by_name",
       {"-d", "blast6", "-q"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_display, kDisplayBlast6);
         EXPECT_EQ(gp.gp_quiet, 1);
       }},
      {"display_new_mode_by_number",
       {"--display", "10", "--quiet"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_display, kDisplayBed12);
         EXPECT_EQ(gp.gp_quiet, 1);
       }},
      {"leading_blanks_and_sign",
       {"--reverse", " +1"},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_reverse, 1); }},
      {"int_upper_bound",
       {"-T", "2147483647", "-O", "1", "--nbs", "2147483647"},
       [](const Parameters& gp) {
         // 2147483647 is the largest 32-bit int. The error table holds the other side of this
         // limit, where 2147483648 for -T is refused.
         EXPECT_EQ(gp.gp_tandem, 2147483647);
         EXPECT_EQ(gp.gp_output_limit, 1);
         EXPECT_EQ(gp.gp_selected_chunk, 2147483647);
       }},
      {"ints",
       {"-X", "0", "-c", "1", "-m", "99", "-a", "1", "-i", "100", "-l"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_xdrop, 0);
         EXPECT_EQ(gp.gp_hitcriterion, 1);
         EXPECT_EQ(gp.gp_mutations, 99);
         EXPECT_EQ(gp.gp_alpha, 1);
         EXPECT_EQ(gp.gp_indels, 100);
         EXPECT_EQ(gp.gp_lowercase, 1);
       }},
      {"real_bounds_are_inclusive",
       {"-E", "1e-100", "-w", "1e16", "-e", "6", "-t", "0"},
       [](const Parameters& gp) {
         // Compared exactly, without a tolerance: the values sit on the limits themselves and must
         // come through the conversion unchanged.
         EXPECT_EQ(gp.gp_evalue, 1e-100);
         EXPECT_EQ(gp.gp_window_coef, 1e16);
         EXPECT_EQ(gp.gp_entropy_min, 6.0);
         EXPECT_EQ(gp.gp_trim, 0.0);
       }},
      {"query_size_long_form_only",
       {"--query-size", "2147483647"},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_query_size, 2147483647); }},
      {"later_option_wins",
       {"-X", "30", "--Xdrop", "40"},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_xdrop, 40); }},
      {"pair_with_blanks_and_tail",
       {"-W", " 100, 50xyz"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_window_min, 100);  // no check against the maximum
         EXPECT_EQ(gp.gp_window_max, 50);
       }},
      {"negative_values_are_values",
       {"-G", "-10,-2"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_gap_open, -10);
         EXPECT_EQ(gp.gp_gap_extend, -2);
       }},
      {"lambda_and_k",
       {"--Lambda", "0.2,0.05"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_lambda, 0.2);
         EXPECT_EQ(gp.gp_k, 0.05);
       }},
      {"sort_78",
       {"-s", "78"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_sort, 78);
         // The number is read as two digits: 78 gives group 7 and alignment comparator 8. The
         // chunk comparator follows the tens digit here, and the next two rows show 3 giving none
         // (-1) and 4 giving 4.
         EXPECT_EQ(gp.gp_sort_group, 7);
         EXPECT_EQ(gp.gp_ma_compare, 8);
         EXPECT_EQ(gp.gp_chunk_compare, 7);
       }},
      {"sort_38_has_no_chunk_comparator",
       {"--sort", "38"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_sort_group, 3);
         EXPECT_EQ(gp.gp_ma_compare, 8);
         EXPECT_EQ(gp.gp_chunk_compare, -1);
       }},
      {"sort_40",
       {"-s", "40"},
       [](const Parameters& gp) {
         EXPECT_EQ(gp.gp_sort_group, 4);
         EXPECT_EQ(gp.gp_ma_compare, 0);
         EXPECT_EQ(gp.gp_chunk_compare, 4);
       }},
      {"only_the_last_output_name",
       {"-o", "first.txt", "--output", "-second"},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_output_name, "-second"); }},
      {"patterns_are_analysed",
       {"-p", "###-###,##"},
       [](const Parameters& gp) {
         // The patterns are stored in another order than given: "##" was second and comes first.
         // Its two "#" count 2 bits each, hence the weight of 4, and the spans 2 and 7 are the
         // lengths of "##" and "###-###".
         EXPECT_EQ(gp.gp_nb_seeds, 2);
         EXPECT_EQ(gp.gp_motif[0], "##");
         EXPECT_EQ(gp.gp_motif[1], "###-###");
         EXPECT_EQ(gp.gp_seeds_bitweight[0], 4);
         EXPECT_EQ(gp.gp_seeds_span_min, 2);
         EXPECT_EQ(gp.gp_seeds_span_max, 7);
       }},
      {"later_pattern_replaces_all",
       {"-p", "##,###,#_#", "--pattern", "#x@"},
       [](const Parameters& gp) {
         // Three patterns were set before, so a count of 1 and an empty second slot show that
         // nothing of them is left. "x" is stored as "-", and the weight is 2 for "#" plus 1 for
         // "@".
         EXPECT_EQ(gp.gp_nb_seeds, 1);
         EXPECT_EQ(gp.gp_motif[0], "#-@");
         EXPECT_EQ(gp.gp_seeds_bitweight[0], 3);
         EXPECT_EQ(gp.gp_motif[1], "");
       }},
      {"thirty_two_patterns",
       {"-p", joined("#", 32)},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_nb_seeds, 32); }},
      // 4 x 2^28 = 2^30 entries: the largest index accepted.
      {"index_at_its_bound",
       {"-p", joined(std::string(14, '#'), 4)},
       [](const Parameters& gp) { EXPECT_EQ(gp.gp_seeds_bitweight[3], 28); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // The file is needed because a command line without one ends with an error. It goes last so
    // that it cannot be taken as the value of an option.
    args.push_back(small_file());
    const Parameters gp = parse(args);
    EXPECT_EQ(gp.gp_nb_files, 1);
    EXPECT_EQ(gp.gp_filenames[0], small_file());
    c.check(gp);
  }
}

// The position of a name in kDisplayNames is its mode number, so a name inserted or moved without
// its constant changes what -d selects.
TEST(CommandLine, EveryModeNameSelectsItsNumber) {
  for (int mode = 0; mode < kNbDisplayModes; ++mode) {
    SCOPED_TRACE(kDisplayNames[mode]);
    EXPECT_EQ(parse({"-d", kDisplayNames[mode], small_file()}).gp_display, mode);
  }
  // The recorded command line starts with argv[0] and joins the arguments with single blanks.
  EXPECT_EQ(parse({"-d", "2", small_file()}).gp_command_line, "zelk -d 2 " + small_file());
}

TEST(CommandLine, LoneDashIsTheStandardInput) {
  const Parameters gp = parse({"-", small_file()});
  EXPECT_EQ(gp.gp_nb_files, 2);
  EXPECT_EQ(gp.gp_filenames[0], "-");
  EXPECT_EQ(parse({small_file(), "-"}).gp_filenames[1], "-");
}

// Options may stand between files without disturbing the count, and the same path given twice
// counts as two files; only "-" is refused the second time.
TEST(CommandLine, FilesAreCountedInOrder) {
  const Parameters gp = parse({small_file(), "-d", "0", small_file()});
  EXPECT_EQ(gp.gp_nb_files, 2);
  EXPECT_EQ(gp.gp_filenames[1], small_file());
  EXPECT_EQ(gp.gp_output_name, "");
}

TEST(CommandLine, ErrorsEndWithTheErrorBlockAndStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string texts;
  };
  const std::string f = small_file();
  // The texts are compared in full, so odd blanks and wording count. For -d, 11 is an integer out
  // of range, while "SAM" is no integer and gets the longer text; 2147483648 for -T gets that one
  // too, as it does not fit an int. The pattern limits are worked out from the weights: fourteen
  // "#" and one "@" make 14 x 2 + 1 = 29 bits, and four patterns of 28 bits with one of 2 bits
  // need 4 x 2^28 + 2^2 = 1073741828 entries. That message lists "#" first, as the patterns are
  // stored.
  const Case kCases[] = {
      {"int_above", {"-d", "11"}, "\"-d\" is followed by an integer outside the range"},
      {"display_name_is_exact", {"-d", "SAM"},
       "\"-d\" is not followed by an integer or by an integer outside the range"},
      {"int_below", {"-O", "0"}, "\"-O\" is followed by an integer outside the range"},
      {"int_not_a_number",
       {"--display", "x"},
       "\"--display\" is not followed by an integer or by an integer outside the range"},
      {"int_sign_only",
       {"-X", "-"},
       "\"-X\" is not followed by an integer or by an integer outside the range"},
      {"int_over_32_bits",
       {"-T", "2147483648"},
       "\"-T\" is not followed by an integer or by an integer outside the range"},
      {"int_under_32_bits",
       {"-S", "-2147483649"},
       "\"-S\" is not followed by an integer or by an integer outside the range"},
      {"int_empty",
       {"-c", ""},
       "\"-c\" is not followed by an integer or by an integer outside the range"},
      {"last_argument", {f, "-d"}, "\"-d\" found without argument"},
      {"preset_unknown",
       {"--preset", "fast"},
       "\"fast\" is not a preset (sensitive, large-genomes)"},
      {"preset_without_name", {f, "--preset"}, "\"--preset\" found without preset name"},
      {"query_size_negative",
       {"--query-size", "-1"},
       "\"--query-size\" is followed by an integer outside the range"},
      {"sort_criterion_9", {"-s", "29"}, "\"-s\" is followed by integers outside the range"},
      {"sort_above", {"-s", "90"}, "\"-s\" is followed by an integer outside the range"},
      {"real_below", {"-E", "0"}, "\"-E\" is followed by a double outside the range"},
      {"real_above",
       {"--entropy", "6.0001"},
       "\"--entropy\" is followed by a double outside the range"},
      {"real_nan", {"-t", "nan"}, "\"-t\" is followed by a double outside the range"},
      {"real_not_a_number", {"-w", "x1"}, "\"-w\" is not followed by a double"},
      {"real_overflow", {"-t", "1e400"}, "\"-t\" is not followed by a double"},
      {"pair_single", {"-G", "10"}, "\"-G\" is not followed by an <int>,<int>"},
      {"pair_blank_before_comma", {"-W", "1 ,2"}, "\"-W\" is not followed by an <int>,<int>"},
      {"pair_over_32_bits", {"-W", "1,2147483648"}, "\"-W\" is not followed by an <int>,<int>"},
      {"pair_outside",
       {"--Gaps", "-100001,-2"},
       "\"--Gaps\" is followed by integers  outside the range"},
      {"pair_negative_window", {"-W", "0,-1"}, "\"-W\" is followed by integers  outside the range"},
      {"lambda_single", {"-L", "0.2"}, "\"-L\" is not followed by an <real>,<real>"},
      {"lambda_zero", {"-L", "0,1"}, "\"-L\" is followed by integers outside the range"},
      {"lambda_above", {"-L", "0.2,1.1e9"}, "\"-L\" is followed by integers outside the range"},
      {"lambda_nan", {"-L", "nan,1"}, "\"-L\" is followed by integers outside the range"},
      {"lambda_last", {"--Lambda"}, "\"--Lambda\" found without argument"},
      {"costs_five", {"-C", "5,-4,-3,-4,1"}, " -\"-C\" has an incorrect number of arguments"},
      {"costs_fifteen", {"-C", joined("1", 15)}, " -\"-C\" has an incorrect number of arguments"},
      {"costs_seventeen",
       {"--Costs", joined("1", 16) + ",x"},
       " -\"--Costs\" has too many arguments"},
      {"costs_empty_element", {"-C", "5,,-3"}, "\"-C\" is not followed by a list of integers"},
      {"costs_trailing_comma", {"-C", "5,"}, "\"-C\" is not followed by a list of integers"},
      {"costs_empty", {"-C", ""}, "\"-C\" is not followed by a list of integers"},
      {"costs_too_large",
       {"-C", "5,-200000"},
       "\"-C\" is followed by an integer outside the range"},
      {"costs_last", {"-C"}, "\"-C\" found without argument"},
      {"pattern_without_care",
       {"-p", ",,,"},
       " pattern \",,,\"  doesn't have any \"#\" or \"@\" symbol"},
      {"pattern_33", {"-p", joined("#", 33)}, " pattern \"-p\" has too many seeds"},
      {"pattern_33_long",
       {"--pattern", joined("#", 33)},
       " pattern \"--pattern\" has too many seeds"},
      {"pattern_last", {"-p"}, "\"-p\" found without motif"},
      {"pattern_weight_0",
       {"-p", "##,--"},
       " pattern \"--\" has a weight of 0 bits (no \"#\" or \"@\" symbol)"},
      {"pattern_empty_piece",
       {"-p", "#,"},
       " pattern \"\" has a weight of 0 bits (no \"#\" or \"@\" symbol)"},
      {"pattern_weight_29",
       {"-p", std::string(14, '#') + "@"},
       " pattern \"" + std::string(14, '#') +
           "@\" has a weight of 29 bits, more than the 28 bits "
           "the seed index can hold"},
      {"pattern_index_too_large",
       {"-p", joined(std::string(14, '#'), 4) + ",#"},
       " patterns \"#," + joined(std::string(14, '#'), 4) +
           "\" need 1073741828 seed index entries together, more than 1073741824 (2^30)"},
      {"output_last", {f, "-o"}, "\"-o\" found without filename"},
      {"output_empty", {"-o", ""}, "Can't create file \"\""},
      {"standard_input_twice", {"-", "-"},
       "Can't read the standard input twice : \"-\" is the second file too"},
      {"no_bundling", {"-ld"}, "\"-ld\" is not a valid argument"},
      {"no_equals_form", {"--display=2"}, "\"--display=2\" is not a valid argument"},
      {"case_sensitive", {"--Display", "2"}, "\"--Display\" is not a valid argument"},
      {"empty_argument_is_a_file", {""}, "Can't open file \"\""},
      {"missing_file", {"/nonexistent/cli.fa"}, "Can't open file \"/nonexistent/cli.fa\""},
      {"third_file", {f, f, "third.fa"}, "Too many files : \"third.fa\" is the third one ..."},
      {"no_file", {"-d", "2"}, "No file found ... give at least one file ..."},
      {"long_file_name",
       {std::string(16384, 'a')},
       "File name too long : 16384 characters (at most 16383 are allowed)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Ending e = parse_ending(c.args);
    EXPECT_EQ(e.error.status, 1);
    // The usage text is made from the parameters of the failed parse, not from fresh ones, because
    // options read before the error already show in it.
    EXPECT_EQ(e.error.message, error_block(c.texts) + usage_text(e.gp));
    EXPECT_EQ(e.warnings, "");
  }
}

TEST(CommandLine, UsageAfterAnErrorShowsTheValuesSetSoFar) {
  // The bad option comes last, so the values before it are in place when the parse stops.
  const Ending e = parse_ending({"-X", "30", "-p", "#-#,##", "-d", "11"});
  EXPECT_EQ(e.error.status, 1);
  const std::string& m = e.error.message;
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with the error block.
  EXPECT_EQ(m.rfind(error_block("\"-d\" is followed by an integer outside the range"), 0), 0u);
  EXPECT_NE(m.find("      -X <int>  Xdrop threshold score (default 30)\n"), std::string::npos);
  // Both patterns weigh 4 bits and the shorter one is listed first, so "#-#,##" is shown as
  // "##,#-#".
  EXPECT_NE(m.find("                 (default  \"##,#-#\")\n"), std::string::npos);
}

TEST(CommandLine, VersionAndHelpEndWithStatusZeroWhereTheyStand) {
  // No file is given here, yet there is no error: -v ends the parse at once, before the check for
  // a missing file.
  const Ending v = parse_ending({"-v", "-d", "9"});
  EXPECT_EQ(v.error.status, 0);
  EXPECT_EQ(v.error.message, "version 1.14\n");

  // The same rule the other way round: the bad value stands first, so --version is never reached
  // and the status is 1.
  const Ending bad_first = parse_ending({"-d", "11", "--version"});
  EXPECT_EQ(bad_first.error.status, 1);

  // "bogus" would be opened as an input file if the parse went on past --help. The message is the
  // bare usage text without an error block, and -X 30 already shows in it.
  const Ending h = parse_ending({"-X", "30", "--help", "bogus"});
  EXPECT_EQ(h.error.status, 0);
  EXPECT_EQ(h.error.message, usage_text(h.gp));
  EXPECT_NE(h.error.message.find("(default 30)\n"), std::string::npos);
}

// The warnings are compared as whole lines, so the quotes and the blank before the newline are
// part of the expected text.
constexpr char kMatchWarning[] = "* Warning : \"match costs are converted into positive value\" \n";
constexpr char kMismatchWarning[] =
    "* Warning : \"mismatch costs (transition/transversion/other) are converted into negative "
    "values\" \n";
constexpr char kGapWarning[] = "* Warning : \"gaps costs are converted into negative values\" \n";

TEST(CommandLine, CostsAndGapsWithTheirWarnings) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::array<int, 4> costs;
    int gap_open, gap_extend, matrix_given;
    std::string warnings;
  };
  // Missing costs are filled in from those given: "5" becomes 5,-5,-5,-5, "5,4" uses -4 for all
  // three mismatches, and in "-5,-4,-3" the fourth cost repeats the second. Signs are corrected
  // with a warning, one for each kind even if several values change: "7,3" becomes -7,-3 with a
  // single line. A matrix preset sets costs and gaps together, so -M 0 leaves -8,-2 although only
  // -C follows it. Sixteen values set matrix_given, and a shorter -C after them clears it again.
  const Case kCases[] = {
      {"one_cost", {"-C", "5"}, {5, -5, -5, -5}, -16, -4, 0, ""},
      {"positive_mismatch", {"-C", "5,4"}, {5, -4, -4, -4}, -16, -4, 0, kMismatchWarning},
      {"negative_match", {"-C", "-5,-4,-3"}, {5, -4, -3, -4}, -16, -4, 0, kMatchWarning},
      {"both_in_order",
       {"--Costs", "-2,3"},
       {2, -3, -3, -3},
       -16,
       -4,
       0,
       std::string(kMatchWarning) + kMismatchWarning},
      {"four_costs", {"-C", "3,-1,-2,-6"}, {3, -1, -2, -6}, -16, -4, 0, ""},
      // The check looks at the held costs too: the 16-value -C keeps 1, 2, 3, 4.
      {"held_positive_costs",
       {"-C", "1,2,3,4" + std::string(",0").append(",0,0,0,0,0,0,0,0,0,0,0"), "-C", "6"},
       {6, -6, -6, -6},
       -16,
       -4,
       0,
       kMismatchWarning},
      {"preset_then_cost", {"-M", "0", "-C", "2"}, {2, -2, -2, -2}, -8, -2, 0, ""},
      {"cost_then_preset", {"-C", "1,-1,-1,-1", "--Matrix", "4"}, {5, -4, -2, -4}, -16, -4, 0, ""},
      {"sixteen_values",
       {"-C", "1,2,3,4" + std::string(",0,0,0,0,0,0,0,0,0,0,0,0")},
       {1, 2, 3, 4},
       -16,
       -4,
       1,
       ""},
      {"positive_gap", {"-G", "10,-2"}, {5, -4, -3, -4}, -10, -2, 0, kGapWarning},
      {"both_gaps_positive", {"-G", "7,3"}, {5, -4, -3, -4}, -7, -3, 0, kGapWarning},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.push_back(small_file());
    // The capture encloses only the parse, and its text is compared whole: a missing warning, an
    // extra one or a changed order fails the row.
    testing::internal::CaptureStderr();
    const Parameters gp = parse(args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_EQ(gp.gp_costs, c.costs);
    EXPECT_EQ(gp.gp_gap_open, c.gap_open);
    EXPECT_EQ(gp.gp_gap_extend, c.gap_extend);
    EXPECT_EQ(gp.gp_matrix_given, c.matrix_given);
  }
}

// A preset is read where it stands: options after it override it, options
// before it are overridden; the run header gets each preset with its options.
TEST(CommandLine, PresetsStandForTheirOptionsWhereTheyAreGiven) {
  const std::string f = small_file();
  const Parameters alone = parse({"--preset", "sensitive", f});
  EXPECT_EQ(alone.gp_xdrop, 100);
  EXPECT_EQ(alone.gp_mutations, 30);
  EXPECT_EQ(alone.gp_presets, "sensitive (-X 100 -m 30)");
  EXPECT_EQ(alone.gp_nb_files, 1);
  EXPECT_EQ(parse({"--preset", "sensitive", "-X", "40", f}).gp_xdrop, 40);
  // Compare with the line above: the same two options in the other order give 100, because the
  // preset writes its own -X over the 40.
  EXPECT_EQ(parse({"-X", "40", "--preset", "sensitive", f}).gp_xdrop, 100);

  // The two presets set different options, so the second leaves the patterns of the first in
  // place.
  const Parameters both = parse({"--preset", "large-genomes", "--preset", "sensitive", f});
  EXPECT_EQ(both.gp_nb_seeds, 2);
  EXPECT_EQ(both.gp_motif[0], "###-#@-##@###");
  EXPECT_EQ(both.gp_motif[1], "####--#-#--#-###");
  // Both patterns weigh 20 bits: this one has ten "#", and the one before it nine "#" and two "@",
  // which is 18 + 2.
  EXPECT_EQ(both.gp_seeds_bitweight[0], 20);
  EXPECT_EQ(both.gp_xdrop, 100);
  // Presets are listed in the order given, each with the options it stands for in brackets,
  // separated by a comma and a blank.
  EXPECT_EQ(both.gp_presets,
            "large-genomes (-p ###-#@-##@###,####--#-#--#-###), sensitive (-X 100 -m 30)");
  EXPECT_EQ(parse({f}).gp_presets, "");
}

TEST(CommandLine, MatrixIsRebuiltAfterPresetsAndCosts) {
  const Parameters preset = parse({"-M", "0", small_file()});
  EXPECT_EQ(preset.gp_matrix_index, 0);
  // Rows and columns run A, C, G, T from 0 to 3, so [0][2] is a transition and [0][1] a
  // transversion. Their different costs show that the two kinds are not mixed up.
  EXPECT_EQ(preset.gp_substitution_matrix[0][0], 1);   // A/A
  EXPECT_EQ(preset.gp_substitution_matrix[0][2], -2);  // A/G
  EXPECT_EQ(preset.gp_substitution_matrix[0][1], -3);  // A/C
  EXPECT_EQ(preset.gp_max_abs_cost, 5);                // the start-up matrix counts

  const Parameters costs = parse({"-C", "7", small_file()});
  EXPECT_EQ(costs.gp_substitution_matrix[1][1], 7);
  // C against T is a transition, and the single cost 7 gives every mismatch -7.
  EXPECT_EQ(costs.gp_substitution_matrix[1][3], -7);
  // 7 is above the 5 of the start-up matrix, so here the new costs decide the maximum.
  EXPECT_EQ(costs.gp_max_abs_cost, 7);

  // Sixteen values in ACGT order, row first; unscored cells -max.
  std::string v = "9";
  // The values go row by row, so index 6 is row 1, column 2 (4 x 1 + 2). Only that cell gets 8 and
  // its mirror cell stays -1, so a matrix read with rows and columns swapped would fail.
  for (int k = 1; k < 16; ++k) v += "," + std::to_string(k == 6 ? 8 : -1);
  const Parameters full = parse({"-C", v, small_file()});
  EXPECT_EQ(full.gp_substitution_matrix[0][0], 9);
  EXPECT_EQ(full.gp_substitution_matrix[1][2], 8);  // C against G: v[6]
  EXPECT_EQ(full.gp_substitution_matrix[2][1], -1);
  // Column 6 lies outside the four letters. The largest absolute value given is 9, so the cell
  // holds -9.
  EXPECT_EQ(full.gp_substitution_matrix[0][6], -9);
}

}  // namespace
}  // namespace zelk
