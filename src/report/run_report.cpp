/*
 * Prints the human-readable text that frames a run: one entry point writes the input and parameter
 * summary, the other the statistics and the cost of each stage. Both only read the parameters and
 * run state and write to the given stream. For the statistics, each strand's counters are first
 * copied into a plain struct, so the printing code never meets a null feature. The strands are
 * then shown in pairs, as forward, reverse and total columns, and processor times are turned from
 * ticks into seconds just before printing.
 */
#include "report/run_report.hpp"

#include <ctime>

namespace zelk {
namespace {

double gc_percent(const RunState& gv, int file) {
  const auto& f = gv.gv_base_frequencies[file];
  return (f[1] + f[2]) * 100;  // C and G
}

// The figures of one strand that the report prints; a missing feature gives
// zeros.
struct StrandFigures {
  long nb_keys_removed = 0;
  long nb_single_hit = 0;
  long nb_single_hit_tests = 0;
  long nb_single_hit_exts = 0;
  long nb_chains_built = 0;
  long nb_align_tested = 0;
  long nb_align_detected = 0;
  long nb_grouping_tests = 0;
  long nb_align_linked = 0;
  long nb_align_postpros = 0;
  long time[4] = {0, 0, 0, 0};  // clock ticks: preproc, chain, align, postproc
};

// Returning the default-initialised struct for a null pointer lets the caller add and print both
// strands without testing either one. The four timers go into an array in the order in which the
// time lines are printed, so a new stage needs the same index here and in the switch of
// pair_block.
StrandFigures figures_of(const feature* f) {
  StrandFigures s;
  if (f == nullptr) return s;
  s.nb_keys_removed = f->nb_keys_removed;
  s.nb_single_hit = f->nb_single_hit;
  s.nb_single_hit_tests = f->nb_single_hit_tests;
  s.nb_single_hit_exts = f->nb_single_hit_exts;
  s.nb_chains_built = f->nb_chains_built;
  s.nb_align_tested = f->nb_align_tested;
  s.nb_align_detected = f->nb_align_detected;
  s.nb_grouping_tests = f->nb_grouping_tests;
  s.nb_align_linked = f->nb_align_linked;
  s.nb_align_postpros = f->nb_align_postpros;
  s.time[0] = static_cast<long>(f->time_preproc);
  s.time[1] = static_cast<long>(f->time_chain);
  s.time[2] = static_cast<long>(f->time_align);
  s.time[3] = static_cast<long>(f->time_postproc);
  return s;
}

// The total is computed here, so callers pass only the two strands. Labels carry their own
// trailing blanks to a common width; a new label needs the same padding to keep the columns
// aligned.
void counter_line(std::FILE* err, const char* label, long f, long r) {
  std::fprintf(err, "%s=   f:%9ld   r:%9ld   total:%9ld \n", label, f, r, f + r);
}

// The cast comes before the division, since CLOCKS_PER_SEC may be an integer and fractions of a
// second would then be lost.
double seconds(long ticks) { return static_cast<double>(ticks) / CLOCKS_PER_SEC; }

// Either pointer may be null, in which case that strand's column shows zeros. The percentages are
// relative to this pair alone, not to the whole run.
void pair_block(const Parameters& gp, std::FILE* err, const feature* fw, const feature* rv) {
  const StrandFigures f = figures_of(fw);
  const StrandFigures r = figures_of(rv);
  std::fputs("  ----\n", err);
  counter_line(err, "  # keys removed     ", f.nb_keys_removed, r.nb_keys_removed);
  std::fputs("  -\n", err);
  counter_line(err, "  # single hit       ", f.nb_single_hit, r.nb_single_hit);
  // These two counters are printed only under hit criterion 1, the same test that selects the
  // combined chain and hit label below.
  if (gp.gp_hitcriterion == 1) {
    counter_line(err, "  # single hit tests ", f.nb_single_hit_tests, r.nb_single_hit_tests);
    counter_line(err, "  # single hit ext.s ", f.nb_single_hit_exts, r.nb_single_hit_exts);
  }
  counter_line(err, "  # chains built     ", f.nb_chains_built, r.nb_chains_built);
  counter_line(err, "  # align. tested    ", f.nb_align_tested, r.nb_align_tested);
  counter_line(err, "  # align. detected  ", f.nb_align_detected, r.nb_align_detected);
  std::fputs("  -\n", err);
  counter_line(err, "  # grouping tests   ", f.nb_grouping_tests, r.nb_grouping_tests);
  counter_line(err, "  # align. linked    ", f.nb_align_linked, r.nb_align_linked);
  counter_line(err, "  # align. postpros  ", f.nb_align_postpros, r.nb_align_postpros);
  std::fputs("  ----\n", err);

  // Percentages share of the pair's processor time, in seconds; the extra
  // microsecond keeps an all-zero block at 0%.
  long all_ticks = 0;
  // The sum over both strands must be complete before the loop that prints, because every line
  // divides by it.
  for (int i = 0; i < 4; ++i) all_ticks += f.time[i] + r.time[i];
  const double all = seconds(all_ticks);
  // Both labels are nine characters wide, like the fixed ones of the other stages, so the time
  // columns line up.
  const char* chain_label = gp.gp_hitcriterion == 1 ? "ch./hit. " : "chain.   ";
  for (int i = 0; i < 4; ++i) {
    const double fs = seconds(f.time[i]);
    const double rs = seconds(r.time[i]);
    const double both = seconds(f.time[i] + r.time[i]);
    // The cast truncates, so the four figures can add up to less than 100. With 3 s out of 4 s, 3
    // / 4.000001 x 100 is just under 75 and prints as 74.
    const long percent = static_cast<long>(both / (all + 0.000001) * 100);
    switch (i) {
      case 0:
        std::fprintf(err, "  pre-proc. cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n",
                     fs, rs, both, percent);
        break;
      case 1:
        std::fprintf(err, "  %s cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n",
                     chain_label, fs, rs, both, percent);
        break;
      case 2:
        std::fprintf(err, "  align.    cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n",
                     fs, rs, both, percent);
        break;
      default:
        std::fprintf(err, "  post-pro. cpu-time =   f:%8.2fs   r:%8.2fs   total:%8.2fs [%ld%%]\n",
                     fs, rs, both, percent);
        break;
    }
  }
}

}  // namespace

// Both sequence pointers are dereferenced at once, so they must be set even when there is a single
// file.
void run_header(const Parameters& gp, const RunState& gv, std::FILE* err) {
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  std::fputs("\n", err);
  for (int i = 0; i < 79; ++i) std::fputc('-', err);
  std::fputs("\n", err);

  std::fputs(gp.gp_nb_files == 2 ? "  first DNA file : " : "  DNA file : ", err);
  if (gp.gp_selected_chunk != 0) {
    // The selected chunk counts from 1 and 0 means no selection: a value of 3 reads chunksize[2].
    // A number outside the table prints size 0 instead of reading past its end. The GC figure
    // stays that of the whole file.
    const int k = gp.gp_selected_chunk - 1;
    const long size = k >= 0 && k < s1.nbchunks ? s1.chunksize[k] : 0;
    std::fprintf(err, "\"%s\", %ld chunk(s), selected chunk: %ld (size : %ld bp, GC: %2.2f%%)\n",
                 gp.gp_filenames[0].c_str(), static_cast<long>(s1.nbchunks),
                 static_cast<long>(gp.gp_selected_chunk), size, gc_percent(gv, 0));
  } else {
    std::fprintf(err, "\"%s\", %ld chunk(s), (overall size : %ld bp, GC: %2.2f%%)\n",
                 gp.gp_filenames[0].c_str(), static_cast<long>(s1.nbchunks),
                 static_cast<long>(s1.size), gc_percent(gv, 0));
  }
  if (gp.gp_nb_files == 2) {
    std::fprintf(err,
                 "  second DNA file : \"%s\"  %ld chunk(s), (overall size : %ld bp,  GC: "
                 "%2.2f%%)\n\n",
                 gp.gp_filenames[1].c_str(), static_cast<long>(s2.nbchunks),
                 static_cast<long>(s2.size), gc_percent(gv, 1));
  }

  std::fputs("* Parameters\n", err);
  if (!gp.gp_presets.empty()) std::fprintf(err, "  preset = %s\n", gp.gp_presets.c_str());
  // The casts to long make each argument match its %ld whatever integer type the field has; a
  // mismatch in a variadic call is undefined behaviour.
  for (int i = 0; i < gp.gp_nb_seeds; ++i) {
    std::fprintf(err, "  seed[%ld]: pattern = \"%s\", weight = %ld bits, span = %ld bases\n",
                 static_cast<long>(i), gp.gp_motif[i].c_str(),
                 static_cast<long>(gp.gp_seeds_bitweight[i]),
                 static_cast<long>(gp.gp_seeds_span[i]));
  }
  std::fprintf(err,
               " original substitution costs (match,mismatch,transition,other) = "
               "%ld,%ld,%ld,%ld\n",
               static_cast<long>(gp.gp_costs[0]), static_cast<long>(gp.gp_costs[1]),
               static_cast<long>(gp.gp_costs[2]), static_cast<long>(gp.gp_costs[3]));
  // Printed apart from the costs above because the matrix in use may differ from the original
  // costs.
  for (int row = 0; row < 4; ++row) {
    const auto& m = gp.gp_substitution_matrix[row];
    std::fprintf(err, "\t%2ld,%2ld,%2ld,%2ld\n", static_cast<long>(m[0]), static_cast<long>(m[1]),
                 static_cast<long>(m[2]), static_cast<long>(m[3]));
  }
  std::fprintf(err, "  gap costs (open,extend) = %ld,%ld\n", static_cast<long>(gp.gp_gap_open),
               static_cast<long>(gp.gp_gap_extend));
  std::fprintf(err, "  x-drop cost = %ld\n", static_cast<long>(gp.gp_xdrop));
  std::fprintf(err, "  mutation rate = %ld%%\n", static_cast<long>(gp.gp_mutations));
  std::fprintf(err, "  indels rate = %ld%%\n", static_cast<long>(gp.gp_indels));
  std::fprintf(err, "  tolerance  = %ld%%\n", static_cast<long>(gp.gp_alpha));
}

void run_report(const Parameters& gp, const RunState& gv, std::FILE* err) {
  std::fputs("* Statistical parameters\n", err);
  std::fprintf(err, "  lambda = %g\n", gp.gp_lambda);
  std::fprintf(err, "  K      = %g\n", gp.gp_k);
  std::fprintf(err, "  rho    = %ld\n", static_cast<long>(gp.gp_rho));
  std::fprintf(err, "  delta  = %ld\n", static_cast<long>(gp.gp_delta));
  // Features are stored as forward and reverse neighbours: 0 and 1 form the first pair, 2 and 3
  // the second.
  pair_block(gp, err, gv.gv_features[0], gv.gv_features[1]);
  if (gp.gp_selected_chunk == 0) pair_block(gp, err, gv.gv_features[2], gv.gv_features[3]);
  // Elapsed time, cut to whole seconds, so it need not match the sum of the processor times above.
  std::fprintf(err, "     real-time spent = %ds\n", static_cast<int>(gv.gv_time));
}

}  // namespace zelk
