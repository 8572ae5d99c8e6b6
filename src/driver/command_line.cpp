// The command line, read from left to right into the parameters. An option
// that takes a value consumes the next argument whatever it looks like; an
// argument that does not begin with '-' is a file name. Every error goes
// through error_exit (error block + usage text, status 1); -h and -v end the
// run with status 0. A lone "-" is a file name: the standard input.
#include "driver/command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "align/substitution_matrix.hpp"
#include "core/fatal.hpp"
#include "driver/presets.hpp"
#include "input/byte_source.hpp"
#include "seeds/seed_pattern.hpp"

namespace zelk {
namespace {

constexpr char kVersionLine[] = "version 1.14\n";

constexpr char kWithoutArgument[] = "\" found without argument";
constexpr char kNotInteger[] =
    "\" is not followed by an integer or by an integer outside the range";
constexpr char kIntegerOutside[] = "\" is followed by an integer outside the range";
constexpr char kNotDouble[] = "\" is not followed by a double";
constexpr char kDoubleOutside[] = "\" is followed by a double outside the range";
constexpr char kNotPair[] = "\" is not followed by an <int>,<int>";
constexpr char kPairOutside[] = "\" is followed by integers  outside the range";
// One blank before "outside": the message of -s and -L.
constexpr char kIntegersOutside[] = "\" is followed by integers outside the range";

// Bound of every -C value, the same as the gap costs': it keeps the
// absolute values and the unscored cells of a 16-value matrix (minus the
// largest absolute score) within int, and DP sums far from overflow.
constexpr long kMaxCostMagnitude = 100000;

// Sides of the dot plot in pixels: room for the labels around the frame,
// and pixel coordinates that the merging of marks can pack in 15 bits.
constexpr long kMinDotplotSide = 300;
constexpr long kMaxDotplotSide = 20000;

// Integer conversion like strtol in base 10 (blanks, sign, digits, stopping
// at the first other character). False when there is no number or when it
// does not fit 32 bits. `end` receives the first character not read.
bool convert_int(const char* text, long& value, char** end) {
  errno = 0;
  const long long v = std::strtoll(text, end, 10);
  if (*end == text) return false;
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<long>(v);
  return true;
}

// Real conversion like strtod. False when there is no number or when it
// overflows a double; an underflow reads as the tiny or zero value strtod gives.
bool convert_double(const char* text, double& value, char** end) {
  errno = 0;
  const double v = std::strtod(text, end);
  if (*end == text) return false;
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

// Outside when greater than the maximum or not at least the minimum (so NaN
// is outside too).
bool double_outside(double v, double min, double max) { return v > max || !(v >= min); }

class Parser {
 public:
  Parser(int argc, char** argv, Parameters& gp) : argc_(argc), argv_(argv), gp_(gp) {}

  // The whole command line: the options, then the check that a file was given.
  void run();
  // The options alone (also those a preset stands for).
  void read_arguments();

 private:
  bool is(const char* short_form, const char* long_form) const {
    return std::strcmp(arg(), short_form) == 0 || std::strcmp(arg(), long_form) == 0;
  }
  bool is(const char* long_only) const { return std::strcmp(arg(), long_only) == 0; }
  const char* arg() const { return argv_[i_]; }

  // Advances to the value of the option at i_; error exit with `missing`
  // when the option is the last argument.
  const char* value(const char* missing = kWithoutArgument) {
    if (i_ + 1 >= argc_) error_exit(gp_, "\"", arg(), missing);
    return argv_[++i_];
  }

  [[noreturn]] void fail(const char* opt, const char* text) const {
    error_exit(gp_, "\"", opt, text);
  }

  void read_int_option(int& target, long min, long max);
  void read_double_option(double& target, double min, double max);
  void read_int_pair_option(int& first, long min1, long max1, int& second, long min2, long max2);

  void file_name();
  void display_option();
  void sort_option();
  void matrix_option();
  void costs_option();
  void gaps_option();
  void lambda_option();
  void pattern_option();
  void preset_option();
  void check_seed_index_size() const;

  int argc_;
  char** argv_;
  Parameters& gp_;
  int i_ = 1;
};

void Parser::read_int_option(int& target, long min, long max) {
  const char* opt = arg();
  const char* text = value();
  long v = 0;
  char* end = nullptr;
  if (!convert_int(text, v, &end)) fail(opt, kNotInteger);
  if (v < min || v > max) fail(opt, kIntegerOutside);
  target = static_cast<int>(v);
}

void Parser::read_double_option(double& target, double min, double max) {
  const char* opt = arg();
  const char* text = value();
  double v = 0;
  char* end = nullptr;
  if (!convert_double(text, v, &end)) fail(opt, kNotDouble);
  if (double_outside(v, min, max)) fail(opt, kDoubleOutside);
  target = v;
}

// "%ld,%ld": blanks before each number, the comma right after the first
// number, anything after the second number ignored.
void Parser::read_int_pair_option(int& first, long min1, long max1, int& second, long min2,
                                  long max2) {
  const char* opt = arg();
  const char* text = value();
  long a = 0;
  long b = 0;
  char* end = nullptr;
  if (!convert_int(text, a, &end) || *end != ',' || !convert_int(end + 1, b, &end)) {
    fail(opt, kNotPair);
  }
  if (a < min1 || a > max1 || b < min2 || b > max2) fail(opt, kPairOutside);
  first = static_cast<int>(a);
  second = static_cast<int>(b);
}

void Parser::file_name() {
  const std::string name = arg();
  if (gp_.gp_nb_files == 2) error_exit(gp_, "Too many files : \"", name, "\" is the third one ...");
  if (name.size() >= static_cast<std::size_t>(kFilenameBuffer)) {
    error_exit(gp_, "File name too long : ", std::to_string(name.size()) + " characters",
               " (at most 16383 are allowed)");
  }
  if (name == kStandardInput) {
    // The standard input is read once, so it can stand for one file only.
    if (gp_.gp_nb_files == 1 && gp_.gp_filenames[0] == kStandardInput) {
      error_exit(gp_, "Can't read the standard input twice : \"", name, "\" is the second file too");
    }
  } else if (::access(name.c_str(), R_OK) != 0) {
    // Checked without opening: opening a FIFO here would block, or take
    // its writer's first bytes and end it with SIGPIPE when closed.
    error_exit(gp_, "Can't open file \"", name, "\"");
  }
  gp_.gp_filenames[gp_.gp_nb_files++] = name;
}

// A mode name, or its number read as an integer option.
void Parser::display_option() {
  if (i_ + 1 < argc_) {
    for (int mode = 0; mode < kNbDisplayModes; ++mode) {
      if (std::strcmp(argv_[i_ + 1], kDisplayNames[mode]) == 0) {
        gp_.gp_display = mode;
        ++i_;
        return;
      }
    }
  }
  read_int_option(gp_.gp_display, 0, kNbDisplayModes - 1);
}

void Parser::sort_option() {
  const char* opt = arg();
  int code = 0;
  read_int_option(code, 0, 89);
  gp_.gp_sort = code;
  gp_.gp_sort_group = code / 10;
  if (code % 10 == 9) fail(opt, kIntegersOutside);
  gp_.gp_ma_compare = code % 10;
  gp_.gp_chunk_compare = gp_.gp_sort_group <= 3 ? -1 : gp_.gp_sort_group;  // groups 0-3: none
}

void Parser::matrix_option() {
  int row = 0;
  read_int_option(row, 0, 4);
  gp_.gp_matrix_index = row;
  gp_.gp_matrix_given = 0;
  gp_.gp_gap_open = gp_gap_presets[row][0];
  gp_.gp_gap_extend = gp_gap_presets[row][1];
  for (int k = 0; k < 4; ++k) gp_.gp_costs[k] = gp_matrix_presets[row][k];
  initialise_substitution_matrix(gp_);
}

// A list of 1 to 4 costs (match, mismatch, transition, other) or the 16
// values of the matrix in ACGT order. Each element is the text up to the
// next ',', converted like an integer option (trailing characters ignored).
void Parser::costs_option() {
  const char* opt = arg();
  const char* p = value();
  int values[16] = {};
  int n = 0;
  while (true) {
    if (n == 16) error_exit(gp_, " -\"", opt, "\" has too many arguments");
    long v = 0;
    char* end = nullptr;
    if (!convert_int(p, v, &end)) fail(opt, "\" is not followed by a list of integers");
    if (v < -kMaxCostMagnitude || v > kMaxCostMagnitude) fail(opt, kIntegerOutside);
    values[n] = static_cast<int>(v);
    if (n < 4) gp_.gp_costs[n] = values[n];
    ++n;
    const char* comma = std::strchr(end, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  if (n == 16) {
    initialise_substitution_matrix_values(gp_, values);
    gp_.gp_matrix_given = 1;
    return;
  }
  if (n > 4) error_exit(gp_, " -\"", opt, "\" has an incorrect number of arguments");
  auto& c = gp_.gp_costs;
  if (c[0] < 0) {
    print_warning(stderr, "match costs are converted into positive value");
    c[0] = -c[0];
  }
  if (c[1] > 0 || c[2] > 0 || c[3] > 0) {
    print_warning(
        stderr,
        "mismatch costs (transition/transversion/other) are converted into negative values");
    for (int k = 1; k < 4; ++k) c[k] = -std::abs(c[k]);
  }
  gp_.gp_matrix_given = 0;
  if (n == 1) {
    c[1] = c[2] = c[3] = -c[0];
  } else if (n == 2) {
    c[2] = c[3] = c[1];
  } else if (n == 3) {
    c[3] = c[1];
  }
  initialise_substitution_matrix(gp_);
}

void Parser::gaps_option() {
  read_int_pair_option(gp_.gp_gap_open, -100000, 100000, gp_.gp_gap_extend, -100000, 100000);
  if (gp_.gp_gap_open > 0 || gp_.gp_gap_extend > 0) {
    print_warning(stderr, "gaps costs are converted into negative values");
    gp_.gp_gap_open = -std::abs(gp_.gp_gap_open);
    gp_.gp_gap_extend = -std::abs(gp_.gp_gap_extend);
  }
}

// "%lf,%lf", both values within [1e-9, 1e9] (NaN refused).
void Parser::lambda_option() {
  const char* opt = arg();
  const char* text = value();
  double lambda = 0;
  double k = 0;
  char* end = nullptr;
  if (!convert_double(text, lambda, &end) || *end != ',' || !convert_double(end + 1, k, &end)) {
    fail(opt, "\" is not followed by an <real>,<real>");
  }
  if (double_outside(lambda, 1e-9, 1e9) || double_outside(k, 1e-9, 1e9)) {
    fail(opt, kIntegersOutside);
  }
  gp_.gp_lambda = lambda;
  gp_.gp_k = k;
}

void Parser::pattern_option() {
  const char* opt = arg();
  const std::string list = value("\" found without motif");
  if (list.find_first_of("#@") == std::string::npos) {
    error_exit(gp_, " pattern \"", list, "\"  doesn't have any \"#\" or \"@\" symbol");
  }
  gp_.gp_nb_seeds = 0;
  std::size_t start = 0;
  while (true) {
    if (gp_.gp_nb_seeds == kMaxSeeds) error_exit(gp_, " pattern \"", opt, "\" has too many seeds");
    const std::size_t comma = list.find(',', start);
    const std::size_t stop = comma == std::string::npos ? list.size() : comma;
    gp_.gp_motif[gp_.gp_nb_seeds++] = list.substr(start, stop - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (int k = gp_.gp_nb_seeds; k < kMaxSeeds; ++k) {
    gp_.gp_motif[k].clear();
    gp_.gp_seeds_span[k] = 0;
    gp_.gp_seeds_bitweight[k] = 0;
  }
  initialise_seeds(gp_);
  check_seed_index_size();
}

// The seed index holds 2^weight entries per pattern: a weight of 0 would
// pair every window with every window, and large weights cannot be held.
void Parser::check_seed_index_size() const {
  long long slots = 0;
  std::string all;
  for (int k = 0; k < gp_.gp_nb_seeds; ++k) {
    const std::string& motif = gp_.gp_motif[k];
    const int weight = gp_.gp_seeds_bitweight[k];
    if (weight == 0) {
      error_exit(gp_, " pattern \"", motif, "\" has a weight of 0 bits (no \"#\" or \"@\" symbol)");
    }
    if (weight > kMaxSeedBitweight) {
      error_exit(gp_, " pattern \"", motif,
                 "\" has a weight of " + std::to_string(weight) +
                     " bits, more than the 28 bits the seed index can hold");
    }
    slots += 1LL << weight;
    if (k > 0) all += ',';
    all += motif;
  }
  if (slots > kMaxSeedIndexSlots) {
    error_exit(gp_, " patterns \"", all,
               "\" need " + std::to_string(slots) +
                   " seed index entries together, more than 1073741824 (2^30)");
  }
}

// The options of the preset, read here as if typed in its place; the run
// header names the presets given and what they stood for.
void Parser::preset_option() {
  const std::string name = value("\" found without preset name");
  const Preset* preset = find_preset(name);
  if (preset == nullptr) {
    std::string known;
    for (const Preset& p : presets()) known += (known.empty() ? "" : ", ") + std::string(p.name);
    error_exit(gp_, "\"", name, "\" is not a preset (" + known + ")");
  }
  std::vector<std::string> words{"--preset"};
  const std::string_view options = preset->options;
  for (std::size_t start = 0; start < options.size();) {
    const std::size_t blank = std::min(options.find(' ', start), options.size());
    words.emplace_back(options.substr(start, blank - start));
    start = blank + 1;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  Parser(static_cast<int>(argv.size()), argv.data(), gp_).read_arguments();
  if (!gp_.gp_presets.empty()) gp_.gp_presets += ", ";
  gp_.gp_presets += name + " (" + preset->options + ")";
}

void Parser::run() {
  read_arguments();
  if (gp_.gp_nb_files == 0) error_exit(gp_, "No file found", " ... ", "give at least one file ...");
}

void Parser::read_arguments() {
  for (; i_ < argc_; ++i_) {
    if (arg()[0] != '-' || arg() == std::string_view(kStandardInput)) {
      file_name();
    } else if (is("-h", "--help")) {
      throw FatalError(kExitSuccess, usage_text(gp_));
    } else if (is("-v", "--version")) {
      throw FatalError(kExitSuccess, kVersionLine);
    } else if (is("-d", "--display")) {
      display_option();
    } else if (is("-q", "--quiet")) {
      gp_.gp_quiet = 1;
    } else if (is("-r", "--reverse")) {
      read_int_option(gp_.gp_reverse, 0, 2);
    } else if (is("-l", "--lowercase")) {
      gp_.gp_lowercase = 1;
    } else if (is("-s", "--sort")) {
      sort_option();
    } else if (is("-o", "--output")) {
      // Only recorded: the driver opens it once every input is known.
      gp_.gp_output_name = value("\" found without filename");
      if (gp_.gp_output_name.empty()) error_exit(gp_, "Can't create file \"", "", "\"");
    } else if (is("--dotplot")) {
      gp_.gp_dotplot_name = value("\" found without filename");
      if (gp_.gp_dotplot_name.empty()) error_exit(gp_, "Can't create file \"", "", "\"");
    } else if (is("--dotplot-size")) {
      read_int_pair_option(gp_.gp_dotplot_width, kMinDotplotSide, kMaxDotplotSide,
                           gp_.gp_dotplot_height, kMinDotplotSide, kMaxDotplotSide);
    } else if (is("--dotplot-identity")) {
      gp_.gp_dotplot_identity = 1;
    } else if (is("-T", "--Tandems")) {
      read_int_option(gp_.gp_tandem, 0, INT_MAX);
    } else if (is("-j", "--threads")) {
      read_int_option(gp_.gp_threads, 1, 1024);
    } else if (is("-O", "--nbO")) {
      read_int_option(gp_.gp_output_limit, 1, INT_MAX);
    } else if (is("-S", "--nbs")) {
      read_int_option(gp_.gp_selected_chunk, 0, INT_MAX);
    } else if (is("--preset")) {
      preset_option();
    } else if (is("--batch-letters")) {
      read_int_option(gp_.gp_batch_letters, 0, INT_MAX);
    } else if (is("--query-size")) {
      read_int_option(gp_.gp_query_size, 0, INT_MAX);
    } else if (is("-M", "--Matrix")) {
      matrix_option();
    } else if (is("-C", "--Costs")) {
      costs_option();
    } else if (is("-G", "--Gaps")) {
      gaps_option();
    } else if (is("-X", "--Xdrop")) {
      read_int_option(gp_.gp_xdrop, 0, 100);
    } else if (is("-E", "--Expectation")) {
      read_double_option(gp_.gp_evalue, 1e-100, 1e10);
    } else if (is("-L", "--Lambda")) {
      lambda_option();
    } else if (is("-W", "--Windows")) {
      read_int_pair_option(gp_.gp_window_min, 0, INT_MAX, gp_.gp_window_max, 0, INT_MAX);
    } else if (is("-w", "--window")) {
      read_double_option(gp_.gp_window_coef, 0, 1e16);
    } else if (is("-p", "--pattern")) {
      pattern_option();
    } else if (is("-c", "--hitcriterion")) {
      read_int_option(gp_.gp_hitcriterion, 1, 2);
    } else if (is("-e", "--entropy")) {
      read_double_option(gp_.gp_entropy_min, 0, 6);
    } else if (is("-t", "--trim")) {
      read_double_option(gp_.gp_trim, 0, 1e100);
    } else if (is("-m", "--mutations")) {
      read_int_option(gp_.gp_mutations, 0, 99);
    } else if (is("-a", "--alpha")) {
      read_int_option(gp_.gp_alpha, 1, 99);
    } else if (is("-i", "--indels")) {
      read_int_option(gp_.gp_indels, 0, 100);
    } else {
      error_exit(gp_, "\"", arg(), "\" is not a valid argument");
    }
  }
}

}  // namespace

void ParseCommandLine(int argc, char** argv, Parameters& gp) {
  gp.gp_command_line.clear();
  for (int i = 0; i < argc; ++i) {
    if (i > 0) gp.gp_command_line += ' ';
    gp.gp_command_line += argv[i];
  }
  Parser(argc, argv, gp).run();
}

void error_exit(const Parameters& gp, std::string_view a, std::string_view b, std::string_view c) {
  std::string text = "** ERROR:\n  ";
  text += a;
  text += b;
  text += c;
  text += "\n";
  text += usage_text(gp);
  throw FatalError(kExitFailure, std::move(text));
}

}  // namespace zelk
