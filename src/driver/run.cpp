/*
 * Carries one command line through a complete search and turns a FatalError or exhausted memory
 * into an exit status. Parameters are parsed and derived first; then the outputs are opened, the
 * sequences read and the statistics computed from their counts, each step needing the one before.
 * The chunk loop, serial or parallel, leaves its alignments in gv as one list starting at
 * gv_result_first. The optional last sort, the result output and the dot plot all take that list,
 * so the features owning its records stay alive until search returns.
 */
#include "driver/run.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <utility>

#include "align/substitution_matrix.hpp"
#include "core/fatal.hpp"
#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "driver/batched_search.hpp"
#include "driver/command_line.hpp"
#include "driver/derive_parameters.hpp"
#include "driver/output_file.hpp"
#include "driver/parallel_search.hpp"
#include "driver/progress.hpp"
#include "driver/strand_pipeline.hpp"
#include "input/fasta_reader.hpp"
#include "input/reverse_complement.hpp"
#include "report/dotplot_svg.hpp"
#include "report/result_output.hpp"
#include "report/run_report.hpp"
#include "report/sorting.hpp"
#include "seeds/hit_detection.hpp"
#include "stats/karlin_altschul.hpp"

namespace zelk {
namespace {

// Compares device and inode numbers, so two spellings of a path, or two links to one file, count
// as the same. A name that cannot be looked up gives false: an output that does not exist yet
// matches no input.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether two names, existing or not, lead to the same file.
bool same_target(const std::string& a, const std::string& b) {
  // Device and inode settle the case of two existing names, hard links included, which the
  // comparison of paths below would miss.
  if (same_file(a, b)) return true;
  std::error_code error;
  const auto pa = std::filesystem::weakly_canonical(a, error);
  if (error) return a == b;
  const auto pb = std::filesystem::weakly_canonical(b, error);
  if (error) return a == b;
  return pa == pb;
}

// The -o file and the dot plot are opened only once every input is known,
// so that a run can never truncate one of its own inputs, nor write both
// into one file.
void open_outputs(const Parameters& gp, OutputFile& output, OutputFile& dotplot) {
  const std::pair<const char*, const std::string*> outputs[] = {
      {"Output file \"", &gp.gp_output_name}, {"Dot plot file \"", &gp.gp_dotplot_name}};
  for (const auto& [what, name] : outputs) {
    // An empty name stops the loop at once, since there is no named file to compare with the
    // inputs.
    for (int i = 0; i < gp.gp_nb_files && !name->empty(); ++i) {
      if (same_file(*name, gp.gp_filenames[i])) {
        error_exit(gp, what, *name, "\" is one of the input files");
      }
    }
  }
  // Neither output needs to exist yet, so the names are compared with same_target; same_file alone
  // would give false for two new files.
  if (!gp.gp_dotplot_name.empty() && !gp.gp_output_name.empty() &&
      same_target(gp.gp_dotplot_name, gp.gp_output_name)) {
    error_exit(gp, "Dot plot file \"", gp.gp_dotplot_name, "\" is also the output file");
  }
  // The results are opened even without a name, when they go to the standard output; the dot plot
  // is opened, finished and committed only when it has one.
  if (!output.open(gp.gp_output_name)) {
    error_exit(gp, "Can't create file \"", gp.gp_output_name, "\"");
  }
  if (!gp.gp_dotplot_name.empty() && !dotplot.open(gp.gp_dotplot_name)) {
    error_exit(gp, "Can't create file \"", gp.gp_dotplot_name, "\"");
  }
}

[[noreturn]] void write_failed(const char* what, const std::string& name) {
  fatal_error(std::string("* Error : could not write ") + what + " to \"" + name + "\"\n");
}

// Fills both halves of the count tables: bases 0-3 and words 0-63 belong to the first side, bases
// 4-7 and words 64-127 to the second. seq1 and seq2 point at members of gv itself, so gv must stay
// where it is from here on.
void read_files(const Parameters& gp, RunState& gv) {
  if (gp.gp_nb_files == 2) {
    CreateData(gp.gp_filenames[0], gv.file1, &gv.gv_base_counts[0], &gv.gv_word_counts[0], stderr);
    CreateData(gp.gp_filenames[1], gv.file2, &gv.gv_base_counts[4], &gv.gv_word_counts[64], stderr);
    gv.seq1 = &gv.file1;
    gv.seq2 = &gv.file2;
  } else {
    // One file: one reading serves both sides.
    CreateData(gp.gp_filenames[0], gv.file2, &gv.gv_base_counts[0], &gv.gv_word_counts[0], stderr);
    gv.seq1 = &gv.file2;
    gv.seq2 = &gv.file2;
    // The second halves are copied, not counted again: base count 2 goes to 6, word count 63 to
    // 127. Left out, the statistics would see an empty second side.
    for (int i = 0; i < 4; ++i) gv.gv_base_counts[4 + i] = gv.gv_base_counts[i];
    for (int i = 0; i < 64; ++i) gv.gv_word_counts[64 + i] = gv.gv_word_counts[i];
  }
}

int search(int argc, char** argv) {
  Parameters gp;
  initialise_substitution_matrix(gp);
  ParseCommandLine(argc, argv, gp);
  DeriveParameters(gp);

  RunState gv;
  gv.gv_delta_shift = initialise_deltashift(gp);
  OutputFile output;
  OutputFile dotplot;
  // An output that cannot be created ends the run here, before the sequences are read.
  open_outputs(gp, output, dotplot);
  std::FILE* out = output.stream();

  read_files(gp, gv);
  const SequenceData& s1 = *gv.seq1;
  gv.gv_dots = ComputeDotsTable(s1.nbchunks, s1.chunksize, gp.gp_reverse == 2 ? 40 : 80);

  // These steps use the counts left by read_files, and the pair probabilities need the base
  // frequencies. The chunk loops receive the parameters as const, so whatever the statistics
  // settle in gp has to be settled here.
  gv.gv_word_probabilities = computeWordMutationProbabilities(gv.gv_word_counts.data());
  gv.gv_base_frequencies = computeBaseFrequencies(gv.gv_base_counts.data());
  gv.gv_pair_probabilities = computePairProbabilities(gv.gv_base_frequencies);
  apply_sequence_statistics(gp, gv.gv_pair_probabilities, stderr);
  if (gp.gp_reverse != 0) gv.gv_data_rev = CreateDataReverseComplement(s1);

  // Holds the start time for now; after the result output it becomes the elapsed whole seconds,
  // before the report is written.
  gv.gv_time = std::time(nullptr);
  if (gp.gp_selected_chunk == 0) {
    print_warning(
        stderr,
        "the -S 0 parameter enumerates all the first file chunks, indexing one at a time : it "
        "can be slow !!");
    gv.gv_chunk_current = 0;
    gv.gv_chunk_end = s1.nbchunks;
  } else if (gp.gp_selected_chunk > s1.nbchunks) {
    error_exit(gp, "selected fastachunk does not exist in\"", gp.gp_filenames[0],
               "\" file , please check your -S parameter");
  } else {
    // The -S numbers count from 1, while the chunk range counts from 0 and excludes its end: -S 3
    // gives current 2 and end 3, chunk 2 alone.
    gv.gv_chunk_current = gp.gp_selected_chunk - 1;
    gv.gv_chunk_end = gp.gp_selected_chunk;
  }
  const Parameters& cgp = gp;  // from the first chunk on, nothing changes
  // Several threads only pay when there are several units of work to share.
  const bool parallel = cgp.gp_threads > 1 && count_parallel_units(cgp, gv) > 1;
  // The parallel search runs on work features of its own; its four records
  // only gather the figures of the report.
  std::array<std::unique_ptr<feature>, 4> features;
  // Declared outside the parallel branch because the result list is still read by the sort, the
  // output and the dot plot after the loop has returned.
  std::vector<std::unique_ptr<feature>> work_features;  // hold the results' records
  for (int i = 0; i < 4; ++i) {
    features[i].reset(parallel ? new feature() : InitFeature());
    features[i]->diagnostics = Diagnostics::to(stderr);
    // gv only borrows these pointers; the array above owns the features.
    gv.gv_features[i] = features[i].get();
  }

  gv.gv_pair = 0;
  if (parallel) {
    parallel_chunk_loop(cgp, gv, Diagnostics::to(stderr), work_features);
  } else {
    batched_chunk_loop(cgp, gv);
  }
  // finish_query_chunk sorts single chunks by group for values above 4; this sorts the merged list
  // for 4, 6 and 8. So 4 is sorted only here, 5 only by chunk, and 6 both times. The list's ends
  // are passed by address because sorting can change them.
  if (cgp.gp_sort_group == 4 || cgp.gp_sort_group == 6 || cgp.gp_sort_group == 8) {
    radix_sort_MA(cgp, gv, &gv.gv_result_first, &gv.gv_result_last, 1u << 30, 1);
  }
  result_output(cgp, gv, out, stderr, gv.gv_result_first);
  gv.gv_time = std::time(nullptr) - gv.gv_time;
  if (cgp.gp_quiet == 0) {
    run_header(cgp, gv, stderr);
    run_report(cgp, gv, stderr);
  }

  if (!cgp.gp_dotplot_name.empty()) {
    write_dotplot_svg(dotplot.stream(), dotplot_picture(cgp, gv, gv.gv_result_first));
  }

  // Both files complete before either replaces its target.
  const std::string name = gp.gp_output_name.empty() ? "the standard output" : gp.gp_output_name;
  if (!output.finish()) write_failed("the results", name);
  if (!gp.gp_dotplot_name.empty() && !dotplot.finish()) {
    write_failed("the dot plot", gp.gp_dotplot_name);
  }
  // The results are committed first: if the picture's commit then fails, they are already in place
  // and the run still ends through write_failed.
  if (!output.commit()) write_failed("the results", name);
  if (!gp.gp_dotplot_name.empty() && !dotplot.commit()) {
    write_failed("the dot plot", gp.gp_dotplot_name);
  }
  return kExitSuccess;
}

}  // namespace

int run_zelk(int argc, char** argv) {
  // When a handler runs, search has been unwound and its local objects, the output files among
  // them, are destroyed. Exceptions of other types pass through to the caller.
  try {
    return search(argc, argv);
  } catch (const FatalError& e) {
    // Flushed first, so that text still buffered for the standard output comes out before the
    // error message.
    std::fflush(stdout);
    std::fputs(e.message.c_str(), stderr);
    std::fflush(stderr);
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    // A fixed text, so that reporting the lack of memory builds no string.
    std::fputs("* Allocation Error : out of memory\n", stderr);
    return kExitFailure;
  }
}

}  // namespace zelk
