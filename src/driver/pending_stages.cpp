// Placeholders for the stages still being built: weak definitions that any
// real definition replaces at link time. A placeholder stage does nothing
// (or ends the run when nothing sensible can be returned).
#include <string>

#include "align/alignment_display.hpp"
#include "align/alignment_stats.hpp"
#include "align/psl_blocks.hpp"
#include "align/substitution_matrix.hpp"
#include "align/xdrop.hpp"
#include "driver/command_line.hpp"
#include "driver/fatal.hpp"
#include "input/fasta_reader.hpp"
#include "input/reverse_complement.hpp"
#include "postproc/grouping.hpp"
#include "report/result_output.hpp"
#include "report/run_report.hpp"
#include "report/sorting.hpp"
#include "seeds/alignment_acceptance.hpp"
#include "seeds/chain_assembly.hpp"
#include "seeds/hit_detection.hpp"
#include "seeds/seed_pattern.hpp"
#include "stats/karlin_altschul.hpp"
#include "stats/seed_windows.hpp"

// A strong definition replaces the weak one only if its name and parameter types match exactly.
// With a different parameter list it is a separate overload, and callers of the declared signature
// keep the placeholder. Change a signature here together with its header.
#define ZELK_PENDING __attribute__((weak))

namespace zelk {

// Builds the whole message from the stage's name: "the reader" gives "* Error : the reader is not
// built yet". Throwing unwinds the stack instead of exiting on the spot.
[[noreturn]] static void pending(const char* what) {
  throw FatalError(kExitFailure, std::string("* Error : ") + what + " is not built yet\n");
}

ZELK_PENDING void ParseCommandLine(int, char**, Parameters&) { pending("the command line"); }
ZELK_PENDING std::string usage_text(const Parameters&) { return "*  usage:\n"; }
// The three pieces are joined with nothing between them, so callers put in their own spaces. Each
// view is copied into a string first because + does not join a string and a string_view.
ZELK_PENDING void error_exit(const Parameters&, std::string_view a, std::string_view b,
                             std::string_view c) {
  throw FatalError(kExitFailure, "** ERROR:\n  " + std::string(a) + std::string(b) +
                                     std::string(c) + "\n");
}
ZELK_PENDING void initialise_seeds(Parameters&) {}
ZELK_PENDING int seed_key(const Parameters&, int, const std::uint8_t*) { return -1; }
ZELK_PENDING void initialise_substitution_matrix(Parameters&) {}
ZELK_PENDING void initialise_substitution_matrix_values(Parameters&, const int*) {}

// Throws because a quiet return would leave the sequence unfilled and let the run go on without
// input.
ZELK_PENDING void CreateData(const std::string&, SequenceData&, int*, int*) {
  pending("the reader");
}
// Gives a copy of the forward bytes, neither reversed nor complemented. The length is the same, so
// the chunk offsets of the forward sequence stay in range in the result.
ZELK_PENDING std::vector<std::uint8_t> CreateDataReverseComplement(const SequenceData& seq) {
  return seq.data;
}
ZELK_PENDING void ApplyLowercaseMasking(Parameters&) {}

ZELK_PENDING DirectTable<double> computeWordMutationProbabilities(const int*) {
  return DirectTable<double>(64, 64);
}
ZELK_PENDING BaseFrequencies computeBaseFrequencies(int*) { return {}; }
ZELK_PENDING PairProbabilities computePairProbabilities(const BaseFrequencies&) { return {}; }
ZELK_PENDING int correctMatrixForBias(Parameters&, const PairProbabilities&) { return 0; }
// Lambda and K are 1, not 0, so that the Karlin-Altschul formulas stay defined: ln K is 0 and a
// division by lambda changes nothing.
ZELK_PENDING double computeLambda(const Parameters&, const PairProbabilities&) { return 1.0; }
ZELK_PENDING double computeK(const Parameters&, const PairProbabilities&, double) { return 1.0; }
// plan_units stores this as the threshold of each chunk, so the threshold is 0 whatever the
// sequence lengths or the E-value.
ZELK_PENDING int computeMinimalScore(double, double, long, long, double) { return 0; }
ZELK_PENDING double computeBitScore(double, double, int) { return 0; }
ZELK_PENDING double computeEvalue(double, double, long, long, int) { return 0; }
ZELK_PENDING int waiting_time_distrib_2(double, int, double) { return 0; }
// 2 * a + 1 zeros, room for the offsets -a to a: a = 3 gives 7 entries. A negative a would turn
// into a huge size and make the vector constructor throw.
ZELK_PENDING std::vector<double> randomwalk_probability_of_pos3(double, int a) {
  return std::vector<double>(2 * a + 1);
}
ZELK_PENDING int compute_delta(double, int, double) { return 0; }

// One element of value 0, not an empty vector, so reading the first entry is valid.
ZELK_PENDING std::vector<int> initialise_deltashift(const Parameters&) { return {0}; }
// Leaves the feature untouched: no MA joins its list, and a list that was empty stays empty for
// the steps after the scan.
ZELK_PENDING int Assemble(const Parameters&, const std::vector<int>&, const std::uint8_t*, int,
                          const SequenceData&, feature&) {
  return 0;
}
ZELK_PENDING int AssembleReverse(const Parameters&, const std::vector<int>&, const std::uint8_t*,
                                 const std::uint8_t*, int, feature&) {
  return 0;
}
ZELK_PENDING int AssembleSelf(const Parameters&, const std::vector<int>&, const std::uint8_t*, int,
                              feature&) {
  return 0;
}
ZELK_PENDING void FlushTupleLists(const Parameters&, const std::uint8_t*, int, const std::uint8_t*,
                                  int, int, feature&) {}
ZELK_PENDING void CloseChain(const Parameters&, tuple_list*, tuple*, tuple*, tuple*, int,
                             const std::uint8_t*, int, const std::uint8_t*, int, feature&) {}
ZELK_PENDING double Entropy(const std::uint8_t*, int, int, int) { return 0; }
ZELK_PENDING void ApplyOutputLimit(const Parameters&, feature&, int) {}

ZELK_PENDING void left_alignment_quick_score(const Parameters&, const std::uint8_t*, int, int,
                                             const std::uint8_t*, int, int, int, int*, int*,
                                             int*) {}
ZELK_PENDING void right_alignment_quick_score(const Parameters&, const std::uint8_t*, int, int,
                                              const std::uint8_t*, int, int, int, int*, int*,
                                              int*) {}
ZELK_PENDING void left_alignment_SG_score_Border(const Parameters&, const std::uint8_t*, int, int,
                                                 const std::uint8_t*, int, int, int, int*, int*,
                                                 int*, feature&) {}
ZELK_PENDING void right_alignment_SG_score_Border(const Parameters&, const std::uint8_t*, int, int,
                                                  const std::uint8_t*, int, int, int, int*, int*,
                                                  int*, feature&) {}
// Returns the lowest score instead of 0, which could pass for the score of a real alignment.
ZELK_PENDING int alignment_SG_score_Border(const Parameters&, const std::uint8_t*, int, int,
                                           const std::uint8_t*, int, int, int, feature&) {
  return kMinusInfinity;
}

ZELK_PENDING void filter_MA_list(const Parameters&, const DirectTable<double>&, feature&,
                                 const std::uint8_t*, const std::uint8_t*, const int*) {}
ZELK_PENDING double triplet_entropy(const int*) { return 0; }
ZELK_PENDING void display_MA(const Parameters&, std::FILE*, const std::uint8_t*,
                             const std::uint8_t*, const MA&) {}
ZELK_PENDING void psl_blocks_MA(const Parameters&, std::FILE*, const std::uint8_t*,
                                const std::uint8_t*, int, const MA&, int) {}

ZELK_PENDING void group_alignments(const Parameters&, feature&, int) {}

// Neither sort moves anything, so lists keep the order in which they were built.
ZELK_PENDING void sort_strand(const Parameters&, feature&) {}
ZELK_PENDING void radix_sort_MA(const Parameters&, const RunState&, MA**, MA**, unsigned, int) {}
// Puts the reverse list after the forward one without comparing entries: forward a, b and reverse
// c give a, b, c. If one strand is empty, both ends come from the other; if both are, first and
// last are null.
ZELK_PENDING void merge_strands(const Parameters&, feature& forward, feature& reverse, MA** first,
                                MA** last) {
  *first = forward.MA_first != nullptr ? forward.MA_first : reverse.MA_first;
  *last = reverse.MA_last != nullptr ? reverse.MA_last : forward.MA_last;
  // With an empty reverse strand this stores null, which ends the joined list at the forward tail.
  if (forward.MA_last != nullptr) forward.MA_last->next = reverse.MA_first;
}
// Appends the chunk's list to the run's result list in constant time, in the order of the calls
// and without sorting. The nodes are linked, not copied, so they must outlive the result list.
// last must be the tail of the list that starts at first.
ZELK_PENDING void MergeSort_MALists(const Parameters&, RunState& gv, MA* first, MA* last) {
  // An empty list must not get further: it would set gv_result_last to null, and the next call
  // would then overwrite gv_result_first and lose the earlier results.
  if (first == nullptr) return;
  if (gv.gv_result_last != nullptr) {
    gv.gv_result_last->next = first;
  } else {
    gv.gv_result_first = first;
  }
  gv.gv_result_last = last;
}

ZELK_PENDING void result_output(const Parameters&, const RunState&, std::FILE*, const MA*) {}
ZELK_PENDING void run_header(const Parameters&, const RunState&, std::FILE*) {}
ZELK_PENDING void run_report(const Parameters&, const RunState&, std::FILE*) {}

}  // namespace zelk
