// Fuzz target: the command line on arbitrary argument vectors (the input is
// split at NUL bytes into arguments), followed by the derived parameters and
// the hit-window shifts, which is everything a run does before it reads a
// file. A FatalError is a normal end: status 0 only for -h and -v, 1 for
// every error, whose text starts with the error block or a warning. After a
// parse that succeeds, every parameter lies in its range.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "align/substitution_matrix.hpp"
#include "core/fatal.hpp"
#include "core/parameters.hpp"
#include "driver/command_line.hpp"
#include "driver/derive_parameters.hpp"
#include "fuzz_support.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/seed_pattern.hpp"

namespace {

using zelk::fuzz::check;

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

void check_ranges(const zelk::Parameters& gp) {
  check(gp.gp_nb_files == 1 || gp.gp_nb_files == 2, "file count");
  check(gp.gp_display >= 0 && gp.gp_display < zelk::kNbDisplayModes, "-d range");
  check(gp.gp_reverse >= 0 && gp.gp_reverse <= 2, "-r range");
  check(gp.gp_sort >= 0 && gp.gp_sort <= 89 && gp.gp_sort % 10 <= 8, "-s range");
  check(gp.gp_sort_group == gp.gp_sort / 10, "-s group");
  check(gp.gp_tandem >= 0 && gp.gp_output_limit >= 1 && gp.gp_selected_chunk >= 0, "-T -O -S");
  check(gp.gp_query_size >= 0, "--query-size range");
  check(gp.gp_xdrop >= 0 && gp.gp_xdrop <= 100, "-X range");
  check(gp.gp_gap_open <= 0 && gp.gp_gap_extend <= 0, "gap costs are not negative");
  check(gp.gp_gap_open >= -100000 && gp.gp_gap_extend >= -100000, "gap range");
  check(gp.gp_evalue >= 1e-100 && gp.gp_evalue <= 1e10, "-E range");
  check((gp.gp_lambda < 0) == (gp.gp_k < 0), "-L sets both");
  check(gp.gp_mutations >= 0 && gp.gp_mutations <= 99, "-m range");
  check(gp.gp_indels >= 0 && gp.gp_indels <= 100, "-i range");
  check(gp.gp_alpha >= 1 && gp.gp_alpha <= 99, "-a range");
  check(gp.gp_hitcriterion == 1 || gp.gp_hitcriterion == 2, "-c range");
  check(gp.gp_entropy_min >= 0 && gp.gp_entropy_min <= 6, "-e range");
  check(gp.gp_trim >= 0 && gp.gp_window_coef >= 0, "-t -w range");
  check(gp.gp_window_min >= 0 && gp.gp_window_max >= 0, "-W range");
  check(gp.gp_nb_seeds >= 1 && gp.gp_nb_seeds <= zelk::kMaxSeeds, "seed count");
  int span_min = 1 << 30, span_max = 0;
  long long slots = 0;
  for (int i = 0; i < gp.gp_nb_seeds; ++i) {
    const std::string& m = gp.gp_motif[static_cast<std::size_t>(i)];
    int weight = 0;
    for (const char c : m) {
      check(c == '#' || c == '@' || c == '-', "pattern symbol after the analysis", m);
      weight += c == '#' ? 2 : c == '@' ? 1 : 0;
    }
    check(gp.gp_seeds_span[static_cast<std::size_t>(i)] == static_cast<int>(m.size()), "span", m);
    check(gp.gp_seeds_bitweight[static_cast<std::size_t>(i)] == weight, "weight", m);
    check(weight <= zelk::kMaxSeedBitweight, "weight bound", m);
    if (i > 0) check(gp.gp_seeds_span[i - 1] <= gp.gp_seeds_span[i], "spans ordered");
    span_min = std::min(span_min, static_cast<int>(m.size()));
    span_max = std::max(span_max, static_cast<int>(m.size()));
    slots += 1LL << weight;
  }
  check(gp.gp_seeds_span_min == span_min && gp.gp_seeds_span_max == span_max, "span bounds");
  check(slots <= zelk::kMaxSeedIndexSlots, "index slots bound");
  check(gp.gp_max_abs_cost >= 0, "largest cost");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // File names are looked up from here: two small files, nothing else.
  const std::string& dir = zelk::fuzz::scratch_dir();
  if (::chdir(dir.c_str()) != 0) zelk::fuzz::fail("chdir");
  zelk::fuzz::write_file("a.fa", std::string(">a\nACGTACGTACGTACGTACGT\n"));
  zelk::fuzz::write_file("b.fa", std::string(">b\nTTGCATTGCAGGCATTACGA\n"));
  zelk::fuzz::keep_reports_on_original_stderr();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::vector<std::string> args{"zelk"};
  std::string current;
  for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
    if (bytes[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(bytes[i]);
    }
  }
  if (args.size() < 64 && !current.empty()) args.push_back(current);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  zelk::fuzz::StderrCapture capture;  // warnings of -C and -G land here
  zelk::Parameters gp;
  zelk::initialise_substitution_matrix(gp);
  try {
    zelk::ParseCommandLine(static_cast<int>(args.size()), argv.data(), gp);
  } catch (const zelk::FatalError& e) {
    if (e.status == 0) {
      check(e.message == "version 1.14\n" || starts_with(e.message, "*  usage:\n"),
            "status 0 without -h or -v", e.message);
    } else {
      check(e.status == 1, "command-line error status", std::to_string(e.status));
      check(starts_with(e.message, "** ERROR:\n  "), "error without the error block", e.message);
      check(e.message.find("*  usage:\n") != std::string::npos, "error without usage", e.message);
    }
    return 0;
  }
  check_ranges(gp);
  // Mutation rates above 50 % make rho, and the random walk behind delta,
  // grow into minutes of work (a known slow path); the windows are fuzzed
  // below that.
  if (gp.gp_mutations > 50) return 0;
  zelk::DeriveParameters(gp);
  check(gp.gp_rho >= 0 && gp.gp_delta >= 0, "rho and delta",
        std::to_string(gp.gp_rho) + " " + std::to_string(gp.gp_delta));
  check(gp.gp_hit_window == gp.gp_rho + 1 + gp.gp_delta, "hit window");
  const std::vector<int> shifts = zelk::initialise_deltashift(gp);
  (void)shifts;
  return 0;
}
