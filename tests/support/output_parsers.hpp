// Parsers of zelk's result modes, for the end-to-end tests that read the
// whole output back: mode 0/1 (positions, with the alignment text in mode 1),
// 2 (tabular), 3 (light tabular), 4 (BED-like) and 5 (PSL). Numbers keep
// their printed text too where the test compares the exact formatting.
// A tiny multi-FASTA reader gives the tests their own view of the inputs.
// Malformed text throws std::runtime_error naming the line.
#pragma once

#include <string>
#include <vector>

namespace zelk::test {

// One record of a multi-FASTA file: the letters as written (case kept),
// only the nucleotide letters that zelk accepts.
struct FastaRecord {
  std::string name;
  std::string letters;
  std::string word;  // the name in the standard formats: the header's first word
};
std::vector<FastaRecord> read_fasta(const std::string& path);

// Reverse complement of letters written in zelk's alphabet (case kept).
std::string reverse_complement(const std::string& letters);

// One five-line block of the mode 1 alignment text.
struct TextBlock {
  std::string ruler1, seq1, mid, seq2, ruler2;
};

// One alignment of mode 0 or 1. The pair (q_from, q_to) is printed as
// written: for 'r' it runs from the high end down.
struct PositionRecord {
  long q_from = 0, q_to = 0, s_from = 0, s_to = 0;
  std::string evalue;  // "%g" text
  long lq = 0, ls = 0;
  char strand = '?';
  // Mode 1 only.
  std::string name1, name2;
  long size1 = 0, size2 = 0;
  long score = 0;
  std::string bitscore;  // "%.2f" text
  long mutations[3] = {0, 0, 0};
  std::string triplet_probability;  // "%.2e" text
  long ts = 0, tv = 0;
  std::string entropy;  // "%g" text
  std::vector<TextBlock> blocks;
};
std::vector<PositionRecord> parse_positions(const std::string& text, bool with_alignments);

struct TabularRow {  // mode 2
  std::string name1, name2, identity;
  long length = 0, mismatches = 0, gap_columns = 0;
  long q_start = 0, q_end = 0, s_start = 0, s_end = 0;
  std::string evalue, bitscore;
};
// Returns the rows; `header` receives the "# Fields:" line.
std::vector<TabularRow> parse_tabular(const std::string& text, std::string* header);

struct LightRow {  // mode 3
  long q_start = 0, q_end = 0, s_start = 0, s_end = 0, lq = 0, ls = 0;
  char strand = '?';
  std::string bitscore, evalue;
};
std::vector<LightRow> parse_light(const std::string& text, std::string* header);

struct BedRow {  // mode 4; `track` is the track line written before it, if any
  std::string track, name1;
  long q_start = 0, q_end = 0;
  char strand = '?';
  long s_start = 0, s_end = 0;
  std::string bitscore, evalue, identity;
};
std::vector<BedRow> parse_bed(const std::string& text, std::string* header);

struct PslRow {  // mode 5
  std::string track;
  long matches = 0, mismatches = 0, lowercase = 0, n_count = 0;
  long q_gap_opens = 0, q_gap_bases = 0, t_gap_opens = 0, t_gap_bases = 0;
  char strand = '?';
  std::string q_name;
  long q_size = 0, q_start = 0, q_end = 0;
  std::string t_name;
  long t_size = 0, t_start = 0, t_end = 0;
  long block_count = 0;
  std::vector<long> block_sizes, q_starts, t_starts;
};
std::vector<PslRow> parse_psl(const std::string& text);

}  // namespace zelk::test
