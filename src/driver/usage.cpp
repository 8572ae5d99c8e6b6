// The usage text, written after -h and after every command-line error. It
// shows the current parameter values, so an error after some options shows
// those options' values as the defaults.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "driver/command_line.hpp"
#include "driver/presets.hpp"

namespace zelk {
namespace {

// Formats in two passes: the first only measures, the second writes straight into the tail of
// `out`, so no fixed buffer limits the length. The attribute has the compiler check the arguments
// against `format`. No argument may point into `out`, because growing the string can move its
// storage between the two passes.
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  // The measuring call uses up `args`, and a va_list cannot be read twice, so the copy for the
  // second pass has to be taken before it.
  va_copy(again, args);
  // With a null buffer and size 0, vsnprintf writes nothing and returns the length the text would
  // have, without its terminating NUL.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // An empty result (0) or a formatting error (negative) leaves `out` as it was.
  if (n > 0) {
    const std::size_t old_size = out.size();
    // The extra byte is room for the NUL that vsnprintf writes after the text. With 10 characters
    // present and n = 5, the string grows to 16 and bytes 10 to 15 are written.
    out.resize(old_size + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + old_size, static_cast<std::size_t>(n) + 1, format, again);
    // Cuts the NUL off again (back to 15 in that example); left in, it would sit inside the string
    // ahead of the next piece of text.
    out.resize(old_size + static_cast<std::size_t>(n));
  }
  va_end(again);
}

constexpr char kSeparator[] =
    "                                                                               \n";

// Writes one row with no line end, so that the caller can put two on a line. `row` indexes both
// tables and must be valid in each: the three matrix values and the two gap values of a row belong
// together.
void append_preset(std::string& out, int row) {
  appendf(out, "%2ld : [%3ld,%3ld,%3ld],(%3ld,%3ld)", static_cast<long>(row),
          static_cast<long>(gp_matrix_presets[row][0]),
          static_cast<long>(gp_matrix_presets[row][1]),
          static_cast<long>(gp_matrix_presets[row][2]), static_cast<long>(gp_gap_presets[row][0]),
          static_cast<long>(gp_gap_presets[row][1]));
}

}  // namespace

// Builds the text from top to bottom in one string and returns it; printing is left to the caller.
// Fixed text is added with +=, while passages that show a value go through appendf, where a
// literal percent sign has to be doubled.
std::string usage_text(const Parameters& gp) {
  std::string u;
  u += "*  usage:\n";
  u += "  zelk [options] { file.mfas | file1.mfas file2.mfas }\n";
  u += "      -h       display this Help screen\n";
  u += "      -d <int>    0 : Display alignment positions (kept for compatibility)\n"
       "                  1 : Display alignment positions + alignments + stats (default)\n"
       "                  2 : Display blast-like tabular output\n"
       "                  3 : Display light tabular output (better for post-processing)\n"
       "                  4 : Display BED file output\n"
       "                  5 : Display PSL file output\n"
       "                  6 : maf, 7 : sam, 8 : paf, 9 : blast6 (blastn -outfmt 6), 10 : bed12\n"
       "                  (a name works too: positions, text, blastlike, light, bedlike, psl,\n"
       "                   maf, sam, paf, blast6, bed12)\n";
  u += "      -r <int>    0 : process forward (query) strand\n"
       "                  1 : process Reverse complement strand\n"
       "                  2 : process both forward and Reverse complement strands (default)\n";
  u += "      -o <str> Output file\n";
  // %ld requires a long, so each integer value is cast; the call then stays correct whichever
  // integer type the field has.
  appendf(u,
          "      --dotplot <file.svg> also draw the reported alignments as an SVG dot plot\n"
          "      --dotplot-size <int>,<int> its width and height in pixels (default %ld,%ld)\n"
          "      --dotplot-identity shade its alignments by identity\n",
          static_cast<long>(gp.gp_dotplot_width), static_cast<long>(gp.gp_dotplot_height));
  u += "      -l       mask Lowercase regions (seed algorithm only)\n";
  // This text is appended as it stands, not used as a format, so the single percent signs in "%
  // id" are right here. Moved into an appendf call, they would have to become %%.
  u += "      -s <int> Sort according to\n"
       "                  0 : alignment scores\n"
       "                  1 : entropy\n"
       "                  2 : mutual information (experimental)\n"
       "                  3 : both entropy and score\n"
       "                  4 : positions on the 1st file\n"
       "                  5 : positions on the 2nd file\n"
       "                  6 : alignment % id\n"
       "                  7 : 1st file sequence % id\n"
       "                  8 : 2nd file sequence % id\n";
  u += "                  10-18 : (0-8) + sort by first fasta chunks first\n"
       "                  20-28 : (0-8) + sort by second fasta chunks first\n"
       "                  30-38 : (0-8) + sort by both first/second chunks first\n";
  u += "                  40-48 : (10-18) + sort chunk results with (0-8) criterion (first fasta "
       "file)\n"
       "                  50-58 : (20-28) + sort chunk results with (0-8) criterion (second fasta "
       "file)\n"
       "                  60-68 : (30-38) + sort chunk results with (0-8) criterion (first fasta "
       "file)\n"
       "                  70-75 : (30-38) + sort chunk results with (0-8) criterion (second fasta "
       "file)\n"
       "                  80-85 : (30-38) + sort chunk results with (0-8) criterion (both fasta "
       "files)\n";
  u += "      -v       display the current Version\n";
  appendf(u, "      -j <int> number of threads (default %ld)\n", static_cast<long>(gp.gp_threads));
  appendf(u,
          "      --batch-letters <int> query letters searched together, with one scan\n"
          "               of the second file (default %ld; 0: one chunk per scan)\n",
          static_cast<long>(gp.gp_batch_letters));
  u += "      -q       Quiet: no progress, run header or run report on stderr\n";
  u += kSeparator;
  u += "      -M <int> select a scoring Matrix (default 3):\n"
       "               [Match,Transversion,Transition],(Gopen,Gext)\n";
  // Puts two presets on each line: the first turn writes rows 0 and 1, the second rows 2 and 3.
  // Row 4 follows alone after the loop. The bounds are fixed here, so a row added to the tables
  // does not show up by itself.
  for (int row = 0; row < 4; row += 2) {
    u += "               ";
    append_preset(u, row);
    u += "  ";
    append_preset(u, row + 1);
    u += "\n";
  }
  u += "               ";
  append_preset(u, 4);
  u += "\n";
  u += "      -C <int>[,<int>[,<int>[,<int>]]]\n"
       "               reset match/mismatch/transistion/other Costs (penalties)\n"
       "               you can also give the 16 values of matrix (ACGT order)\n";
  u += "      -G <int>,<int> reset Gap opening/extension penalties\n";
  u += "      -L <real>,<real> reset Lambda and K parameters of Gumbel law\n";
  appendf(u, "      -X <int>  Xdrop threshold score (default %ld)\n",
          static_cast<long>(gp.gp_xdrop));
  // %1.2g keeps two significant digits and switches to an exponent for very small or large values:
  // 0.001 prints as 0.001, 0.00001 as 1e-05. It takes a floating-point argument, hence no cast to
  // long.
  appendf(u, "      -E <int>  E-value threshold (default %1.2g)\n", gp.gp_evalue);
  // Two decimals are always printed here, unlike with the %g forms: 1.5 shows as 1.50.
  appendf(u,
          "      -e <real> low complexity filter :\n"
          "                minimal allowed Entropy of trinucleotide distribution\n"
          "                ranging between 0 (no filter) and 6 (default %1.2f)\n",
          gp.gp_entropy_min);
  u += kSeparator;
  appendf(u, "      -O <int> limit number of Output alignments (default %ld)\n",
          static_cast<long>(gp.gp_output_limit));
  appendf(u,
          "      -S <int> Select sequence from the first multi-fasta file (default %ld)\n"
          "                 * use 0 to select the full first multi-fasta file\n",
          static_cast<long>(gp.gp_selected_chunk));
  u += "      --preset <name> named settings, read where the option stands:\n";
  // The list comes from the preset table itself, so a new entry appears without a change here. Its
  // three strings are passed as arguments, never as the format, so a percent sign in them would
  // print unchanged.
  for (const Preset& p : presets()) {
    appendf(u, "                 * %s = %s\n                   %s\n", p.name, p.options, p.purpose);
  }
  appendf(u,
          "      --query-size <int> query length of E-values and score threshold (default %ld)\n"
          "                 * use 0 for the selected sequence (-S n) or the full first file\n",
          static_cast<long>(gp.gp_query_size));
  appendf(u,
          "      -T <int> forbid aligning too close regions (e.g. Tandem repeats)\n"
          "               valid for single sequence comparison only (default %ld bp)\n",
          static_cast<long>(gp.gp_tandem));
  u += kSeparator;
  // The seed limit is filled in from kMaxSeeds, so the help follows that constant when it changes.
  appendf(u,
          "      -p <str> seed Pattern(s)\n"
          "                 * use '#' for match\n"
          "                 * use '@' for match or transition\n"
          "                 * use '-' or '_' for joker\n"
          "                 * use ',' for seed separator (max: %ld seeds)\n"
          "                 - example with one seed :\n"
          "                    zelk file.fas -p  \"#@#--##--#-##@#\"\n"
          "                 - example with two complementary seeds :\n"
          "                    zelk file.fas -p \"##-#-#@#-##@-##,##@#--@--##-#--###\"\n",
          static_cast<long>(kMaxSeeds));
  // Only the opening quote is written here; the closing one comes from the last turn of the loop
  // below, which therefore counts on at least one seed.
  u += "                 (default  \"";
  for (int i = 0; i < gp.gp_nb_seeds; ++i) {
    u += gp.gp_motif[i];
    // A comma follows every seed but the last, which gets the closing quote. Two seeds ##-# and
    // #-## come out as "##-#,#-##", the same comma-separated form that -p describes.
    u += i + 1 < gp.gp_nb_seeds ? ',' : '"';
  }
  u += ")\n";
  appendf(u, "      -c <int> seed hit Criterion : 1 or 2 seeds to consider a hit (default %ld)\n",
          static_cast<long>(gp.gp_hitcriterion));
  u += kSeparator;
  appendf(u,
          "      -t <real> Trim out over-represented seeds codes\n"
          "                ranging between 0.0 (no trim) and +inf (default %1.2g)\n",
          gp.gp_trim);
  // In this and the next two formats %% prints one percent sign, so a value of 5 reads "(default
  // 5%)". The padding before "(default" lines up the three values.
  appendf(u, "      -a <int> statistical tolerance Alpha (%%) (default %ld%%)\n",
          static_cast<long>(gp.gp_alpha));
  appendf(u, "      -i <int> Indel rate (%%)                  (default %ld%%)\n",
          static_cast<long>(gp.gp_indels));
  appendf(u, "      -m <int> Mutation rate (%%)               (default %ld%%)\n",
          static_cast<long>(gp.gp_mutations));
  u += kSeparator;
  // The two values fill <min,max> in argument order, so the minimum has to be passed first.
  appendf(u,
          "      -W <int>,<int> Window <min,max> range for post-processing and grouping\n"
          "                     alignments (default <%ld,%ld>)\n",
          static_cast<long>(gp.gp_window_min), static_cast<long>(gp.gp_window_max));
  // Plain %g drops trailing zeros, so a coefficient of 0.50 is shown as 0.5.
  appendf(u,
          "      -w <real> Window size coefficient for post-processing and grouping\n"
          "                alignments (default %g)\n"
          "                NOTE : -w 0 disables post-processing\n",
          gp.gp_window_coef);
  return u;
}

}  // namespace zelk
