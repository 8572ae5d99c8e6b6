// The run's tunables, one record: every gp_ value under its own name, with
// its static default. The command line fills it, DeriveParameters adds the
// values that depend on others, and from then on the stages read it through
// a const reference. The only later writer is apply_sequence_statistics
// (driver/derive_parameters.hpp): the composition correction of the matrix
// and lambda and K, once, right after the sequences are read.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zelk {

inline constexpr int kMaxSeeds = 32;
inline constexpr int kFilenameBuffer = 16384;  // historical buffer size; longer names are refused

// Sort criteria of -s (last digit) and chunk groups (first digit).
inline constexpr int kNbCriteria = 9;

// Output modes of -d. 0 to 5 are zelk's own formats; 6 to 10 are the
// standard formats of the field. The command line takes the numbers or the
// names of kDisplayNames.
enum DisplayMode : int {
  kDisplayPositions = 0,
  kDisplayText = 1,
  kDisplayBlastlike = 2,
  kDisplayLight = 3,
  kDisplayBedlike = 4,
  kDisplayPsl = 5,
  kDisplayMaf = 6,
  kDisplaySam = 7,
  kDisplayPaf = 8,
  kDisplayBlast6 = 9,
  kDisplayBed12 = 10,
};
inline constexpr int kNbDisplayModes = 11;
inline constexpr const char* kDisplayNames[kNbDisplayModes] = {
    "positions", "text", "blastlike", "light", "bedlike", "psl",
    "maf",       "sam",  "paf",       "blast6", "bed12"};

using SubstitutionMatrix = std::array<std::array<int, 32>, 32>;

struct Parameters {
  // Seed patterns. Entries from gp_nb_seeds on hold nothing.
  std::array<std::string, kMaxSeeds> gp_motif{"###-#@-##@##", "###--#-#--#-###"};
  int gp_nb_seeds = 2;
  std::array<int, kMaxSeeds> gp_seeds_span{12, 15};
  std::array<int, kMaxSeeds> gp_seeds_bitweight{18, 18};
  int gp_seeds_span_min = 12;
  int gp_seeds_span_max = 15;

  // Scoring system. Costs: match, mismatch (transversion), transition, other.
  std::array<int, 4> gp_costs{5, -4, -3, -4};
  int gp_gap_open = -16;
  int gp_gap_extend = -4;
  int gp_matrix_index = 3;
  int gp_matrix_given = 0;
  // Score of every pair of nucleotide codes, [query code][other code].
  SubstitutionMatrix gp_substitution_matrix{};
  int gp_max_abs_cost = 0;
  int gp_xdrop = 25;

  // Statistics. Negative lambda and K mean "compute them".
  double gp_lambda = -1.0;
  double gp_k = -1.0;
  double gp_evalue = 10.0;
  int gp_mutations = 25;
  double gp_mutations_ratio = 0.25;
  int gp_indels = 8;
  double gp_indels_ratio = 0.08;
  int gp_alpha = 5;
  double gp_alpha_ratio = 0.05;
  int gp_rho = 0;
  int gp_delta = 0;
  int gp_hit_window = 0;

  // Search and filters.
  int gp_hitcriterion = 2;
  int gp_reverse = 2;
  int gp_lowercase = 0;
  double gp_trim = 0.001;
  double gp_entropy_min = 2.8;
  int gp_tandem = 16;
  int gp_output_limit = 1000000;
  int gp_window_min = 64;
  int gp_window_max = 65536;
  double gp_window_coef = 16.0;
  int gp_threads = 1;  // -j: threads of the search (the results do not depend on it)
  // --batch-letters: query chunks are searched together, with one scan of the
  // second sequence, while their letters (each chunk counting rho + delta + 1
  // more) add up to at most this; 0 gives each chunk a scan of its own. The
  // results do not depend on it. Half a million letters: the index and rings
  // of a batch stay small enough for the caches, which saves more than the
  // extra scans of the second sequence cost (measured on 10 000 genes
  // against 5 Mb, bench/README.md).
  int gp_batch_letters = 1 << 19;

  // Sorting. gp_ma_compare is the criterion number (0 to 8) whose comparator
  // orders the alignments; gp_chunk_compare is the chunk group whose chunk
  // comparator orders the chunks, -1 for groups 0 to 3, which have none.
  int gp_sort = 70;
  int gp_sort_group = 7;
  int gp_ma_compare = 0;
  int gp_chunk_compare = 7;

  // Input and output.
  std::array<std::string, 2> gp_filenames{};
  int gp_nb_files = 0;
  int gp_selected_chunk = 0;
  // --query-size: the query length m of the E-values and the score threshold;
  // 0 for the default (the selected chunk's length with -S n, else the whole
  // first file). A run split by -S gives the whole run's statistics when this
  // is the length of the whole first file.
  int gp_query_size = 0;
  int gp_display = 1;  // a DisplayMode
  int gp_quiet = 0;    // -q: no progress display, run header or run report
  // The command line as typed, arguments joined by blanks (for the SAM @PG line).
  std::string gp_command_line;
  // --preset: the presets given, each with the options it stood for, for
  // the run header ("sensitive (-X 100 -m 30)"); empty without --preset.
  std::string gp_presets;
  // Name given with -o (empty: standard output). The driver opens it once the
  // whole command line is known, so that it can refuse to overwrite an input.
  std::string gp_output_name;
  // --dotplot: the SVG picture of the reported alignments (empty: none), its
  // size in pixels, and whether its marks are shaded by identity.
  std::string gp_dotplot_name;
  int gp_dotplot_width = 1000;
  int gp_dotplot_height = 1000;
  int gp_dotplot_identity = 0;

  // 1 for the codes that no seed may cover: N and the ambiguity codes, and the
  // lowercase codes once -l has been applied (ApplyLowercaseMasking).
  std::array<std::uint8_t, 32> code_masked{};

  Parameters();
};

// The -M presets: costs (match, mismatch, transition, other) and gaps (open, extend).
inline constexpr int gp_matrix_presets[5][4] = {
    {1, -3, -2, -3}, {2, -3, -2, -3}, {3, -3, -2, -3}, {5, -4, -3, -4}, {5, -4, -2, -4}};
inline constexpr int gp_gap_presets[5][2] = {
    {-8, -2}, {-12, -4}, {-16, -4}, {-16, -4}, {-16, -4}};

// The query length m of the E-values and of the score threshold of a query
// chunk of chunk_length letters, the first file holding file_length letters.
inline long statistics_query_length(const Parameters& gp, long chunk_length, long file_length) {
  if (gp.gp_query_size != 0) return gp.gp_query_size;
  return gp.gp_selected_chunk != 0 ? chunk_length : file_length;
}

}  // namespace zelk
