/*
 * Turns the printed text of each result mode back into records, and reads FASTA input into names
 * and letters. The result parsers first cut the text into lines, then take each line apart by
 * sscanf or by tabs, and convert the integer fields strictly. They stop at the first line that
 * breaks the expected form, by an exception that quotes it, so a returned vector means that the
 * whole text was accepted. No state is kept between calls.
 */
#include "support/output_parsers.hpp"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// Empty lines are kept as empty strings, which parse_positions needs to find the ends of headers
// and blocks. Empty text gives no lines, while a last line without its newline throws, so output
// that was cut short is noticed.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      throw std::runtime_error("output does not end with a newline: " + text.substr(pos));
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// Empty fields count: "a\t\tb" gives three. An empty line gives one empty field, so the callers'
// field counts reject it.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = line.find('\t', pos);
    fields.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) return fields;
    pos = end + 1;
  }
}

// line_no is the 0-based index into the lines; the message adds 1. As this never returns, callers
// can go on as if their check had held.
[[noreturn]] void bad(std::size_t line_no, const std::string& what, const std::string& line) {
  throw std::runtime_error("line " + std::to_string(line_no + 1) + ": " + what + ": \"" + line +
                           "\"");
}

// A whole-field integer ("%ld" output never has blanks or signs we drop).
long to_long(const std::string& field, std::size_t line_no, const std::string& line) {
  if (field.empty()) bad(line_no, "empty number", line);
  std::size_t used = 0;
  long v = 0;
  try {
    // stol stops at the first character it cannot use and reports how many it took: "12x" gives 12
    // with used == 2, which the size comparison below rejects. A value too large for long throws
    // and is reported like text that is no number.
    v = std::stol(field, &used);
  } catch (const std::exception&) {
    bad(line_no, "not a number", line);
  }
  if (used != field.size()) bad(line_no, "not a whole number", line);
  return v;
}

// "%ld," repeated: every value is followed by a comma.
std::vector<long> comma_list(const std::string& field, std::size_t line_no,
                             const std::string& line) {
  // "3,5," gives {3, 5}, "3,5" throws, and an empty field gives an empty list.
  std::vector<long> values;
  std::size_t pos = 0;
  while (pos < field.size()) {
    std::size_t comma = field.find(',', pos);
    if (comma == std::string::npos) bad(line_no, "list value without its comma", line);
    values.push_back(to_long(field.substr(pos, comma - pos), line_no, line));
    pos = comma + 1;
  }
  return values;
}

std::string trimmed(const std::string& s) {  // "%2g" and "%3g" pad on the left
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

bool is_letter(char c) { return std::strchr("ACGTRYNUKWSMVHDBacgtrynukwsmvhdb", c) != nullptr; }

}  // namespace

// A record is opened by a header line and filled by the lines after it, until the next header.
// Records without letters are dropped, so positions in the result count only sequences that have
// some.
std::vector<FastaRecord> read_fasta(const std::string& path) {
  std::vector<FastaRecord> records;
  std::istringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && (line[0] == '>' || line[0] == '#' || line[0] == ':')) {
      std::string name = line.substr(1);
      // Extraction skips leading blanks, so "> s1 x" gives the word "s1" but the name "_s1_x". The
      // word has to be taken from its own stream, as the loop below changes the blanks in name.
      std::istringstream words(name);
      std::string word;
      words >> word;
      for (char& c : name) {
        if (c == ' ' || c == '\t') c = '_';
      }
      // A header without letters after it gives its slot to the next one.
      if (!records.empty() && records.back().letters.empty()) records.pop_back();
      // The number is the place this record takes among those kept, so it must be computed after
      // the empty predecessor is removed: with two records kept it is "chunk3".
      if (word.empty()) word = "chunk" + std::to_string(records.size() + 1);
      records.push_back({name, "", word});
      continue;
    }
    // Text before the first header gets a record named after the path. If that text has no
    // letters, such as a blank line, the next header removes the record again.
    if (records.empty()) records.push_back({path, "", path.substr(0, path.find_first_of(" \t"))});
    for (char c : line) {
      if (is_letter(c)) records.back().letters.push_back(c);
    }
  }
  // The last header has no successor to take its slot, so an empty one is removed here.
  if (!records.empty() && records.back().letters.empty()) records.pop_back();
  return records;
}

// kFrom and kTo are read in parallel, so an edit to one must keep the other in step. Each letter
// must occur in kFrom, because the search result is used as an index. "AACg" is reversed to "gCAA"
// and becomes "cGTT". U becomes A, so applying this twice turns U into T.
std::string reverse_complement(const std::string& letters) {
  static const char kFrom[] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
  static const char kTo[] = "TGCAYRNAWKMSBDHVtgcayrnawkmsbdhv";
  std::string out(letters.rbegin(), letters.rend());
  for (char& c : out) c = kTo[std::strchr(kFrom, c) - kFrom];
  return out;
}

// Walks the lines with one index i, which stands on a position line at the top of each round.
// Without alignments each record takes one line; with them it also takes four header lines and one
// or more blocks of six lines.
std::vector<PositionRecord> parse_positions(const std::string& text, bool with_alignments) {
  const std::vector<std::string> lines = split_lines(text);
  std::vector<PositionRecord> records;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string& head = lines[i];
    PositionRecord r;
    char ev[64] = {0}, strand = 0, tail = 0;
    // The ninth conversion is there to fail: a line that ends after the strand gives 8, while one
    // more character fills tail and gives 9.
    if (std::sscanf(head.c_str(), "*(%ld-%ld)(%ld-%ld) Ev: %63s s: %ld/%ld %c%c", &r.q_from,
                    &r.q_to, &r.s_from, &r.s_to, ev, &r.lq, &r.ls, &strand, &tail) != 8) {
      bad(i, "not a position line", head);
    }
    r.evalue = ev;
    r.strand = strand;
    // sscanf accepts any amount of white space where the format has a blank, so the line is
    // printed again from the parsed values and compared. A doubled blank or a leading zero passes
    // the scan but fails here.
    char check[160];
    std::snprintf(check, sizeof check, "*(%ld-%ld)(%ld-%ld) Ev: %s s: %ld/%ld %c", r.q_from, r.q_to,
                  r.s_from, r.s_to, ev, r.lq, r.ls, strand);
    if (head != check) bad(i, "position line is not in its exact format", head);
    ++i;
    if (with_alignments) {
      // The four lines are names, score, statistics and an empty one. This check lets the code
      // below read up to lines[i + 3].
      if (i + 4 > lines.size()) bad(i, "alignment header cut short", head);
      char n1[1100] = {0}, n2[1100] = {0}, bits[64] = {0}, prob[64] = {0}, ent[64] = {0};
      // The width 1099 leaves room for the terminating zero in the 1100-byte buffers. A %[
      // conversion needs at least one character, so an empty name is rejected.
      if (std::sscanf(lines[i].c_str(), "* \"%1099[^\"]\" (%ld bp) / \"%1099[^\"]\" (%ld bp)", n1,
                      &r.size1, n2, &r.size2) != 4) {
        bad(i, "not a names line", lines[i]);
      }
      r.name1 = n1;
      r.name2 = n2;
      if (std::sscanf(lines[i + 1].c_str(), "* score = %ld : bitscore = %63s", &r.score, bits) !=
          2) {
        bad(i + 1, "not a score line", lines[i + 1]);
      }
      r.bitscore = bits;
      if (std::sscanf(lines[i + 2].c_str(),
                      "* mutations per triplet %ld, %ld, %ld (%63[^)]) | ts : %ld tv : %ld | "
                      "entropy : %63s",
                      &r.mutations[0], &r.mutations[1], &r.mutations[2], prob, &r.ts, &r.tv,
                      ent) != 7) {
        bad(i + 2, "not a statistics line", lines[i + 2]);
      }
      r.triplet_probability = prob;
      r.entropy = ent;
      if (!lines[i + 3].empty()) bad(i + 3, "no empty line after the header", lines[i + 3]);
      i += 4;
      // Only a line starting with "*(" or the end of the text closes an alignment; anything else
      // is taken as the first line of another block.
      while (i < lines.size() && lines[i].rfind("*(", 0) != 0) {
        // Five text lines and the empty line after them make up a block, so the last block needs
        // its empty line too.
        if (i + 6 > lines.size()) bad(i, "alignment block cut short", lines[i]);
        TextBlock b{lines[i], lines[i + 1], lines[i + 2], lines[i + 3], lines[i + 4]};
        if (!lines[i + 5].empty()) bad(i + 5, "no empty line after the block", lines[i + 5]);
        r.blocks.push_back(b);
        i += 6;
      }
      if (r.blocks.empty()) bad(i - 1, "alignment without text", head);
    }
    records.push_back(r);
  }
  return records;
}

// Row 0 is the header, which must be present even when there are no rows; it is handed out
// unchecked, and header may be null. Starting at 1 keeps i equal to the line index that the error
// messages use.
std::vector<TabularRow> parse_tabular(const std::string& text, std::string* header) {
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) throw std::runtime_error("no header line");
  if (header != nullptr) *header = lines[0];
  std::vector<TabularRow> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split_tabs(lines[i]);
    if (f.size() != 12) bad(i, "not 12 fields", lines[i]);
    TabularRow r;
    r.name1 = f[0];
    r.name2 = f[1];
    r.identity = f[2];
    r.length = to_long(f[3], i, lines[i]);
    r.mismatches = to_long(f[4], i, lines[i]);
    r.gap_columns = to_long(f[5], i, lines[i]);
    r.q_start = to_long(f[6], i, lines[i]);
    r.q_end = to_long(f[7], i, lines[i]);
    r.s_start = to_long(f[8], i, lines[i]);
    r.s_end = to_long(f[9], i, lines[i]);
    r.evalue = f[10];
    r.bitscore = f[11];
    rows.push_back(r);
  }
  return rows;
}

std::vector<LightRow> parse_light(const std::string& text, std::string* header) {
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) throw std::runtime_error("no header line");
  if (header != nullptr) *header = lines[0];
  std::vector<LightRow> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = split_tabs(lines[i]);
    // The count is tested first, so f[6] exists when its size is read; the strand must be exactly
    // one character.
    if (f.size() != 9 || f[6].size() != 1) bad(i, "not 9 fields", lines[i]);
    LightRow r;
    r.q_start = to_long(f[0], i, lines[i]);
    r.q_end = to_long(f[1], i, lines[i]);
    r.s_start = to_long(f[2], i, lines[i]);
    r.s_end = to_long(f[3], i, lines[i]);
    r.lq = to_long(f[4], i, lines[i]);
    r.ls = to_long(f[5], i, lines[i]);
    r.strand = f[6][0];
    // These two columns are padded to a width, so the blanks go before tests compare the text.
    r.bitscore = trimmed(f[7]);
    r.evalue = trimmed(f[8]);
    rows.push_back(r);
  }
  return rows;
}

// A track line is held until the next row, which takes it; later rows have an empty track until
// another one comes. Of two track lines in a row the second wins, and one after the last row is
// dropped.
std::vector<BedRow> parse_bed(const std::string& text, std::string* header) {
  const std::vector<std::string> lines = split_lines(text);
  if (lines.empty()) throw std::runtime_error("no header line");
  if (header != nullptr) *header = lines[0];
  std::vector<BedRow> rows;
  std::string track;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].rfind("track ", 0) == 0) {
      track = lines[i];
      continue;
    }
    const std::vector<std::string> f = split_tabs(lines[i]);
    if (f.size() != 9 || f[3].size() != 1) bad(i, "not 9 fields", lines[i]);
    BedRow r;
    r.track = track;
    track.clear();
    r.name1 = f[0];
    r.q_start = to_long(f[1], i, lines[i]);
    r.q_end = to_long(f[2], i, lines[i]);
    r.strand = f[3][0];
    r.s_start = to_long(f[4], i, lines[i]);
    r.s_end = to_long(f[5], i, lines[i]);
    r.bitscore = f[6];
    r.evalue = f[7];
    r.identity = f[8];
    rows.push_back(r);
  }
  return rows;
}

std::vector<PslRow> parse_psl(const std::string& text) {
  const std::vector<std::string> lines = split_lines(text);
  std::vector<PslRow> rows;
  std::string track;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("track ", 0) == 0) {
      track = lines[i];
      continue;
    }
    const std::vector<std::string> f = split_tabs(lines[i]);
    if (f.size() != 21 || f[8].size() != 1) bad(i, "not 21 fields", lines[i]);
    PslRow r;
    r.track = track;
    track.clear();
    const std::string& l = lines[i];
    r.matches = to_long(f[0], i, l);
    r.mismatches = to_long(f[1], i, l);
    r.lowercase = to_long(f[2], i, l);
    r.n_count = to_long(f[3], i, l);
    r.q_gap_opens = to_long(f[4], i, l);
    r.q_gap_bases = to_long(f[5], i, l);
    r.t_gap_opens = to_long(f[6], i, l);
    r.t_gap_bases = to_long(f[7], i, l);
    r.strand = f[8][0];
    r.q_name = f[9];
    r.q_size = to_long(f[10], i, l);
    r.q_start = to_long(f[11], i, l);
    r.q_end = to_long(f[12], i, l);
    r.t_name = f[13];
    r.t_size = to_long(f[14], i, l);
    r.t_start = to_long(f[15], i, l);
    r.t_end = to_long(f[16], i, l);
    r.block_count = to_long(f[17], i, l);
    // The three lists are stored as printed; their lengths are not compared with block_count,
    // which is left to the caller.
    r.block_sizes = comma_list(f[18], i, l);
    r.q_starts = comma_list(f[19], i, l);
    r.t_starts = comma_list(f[20], i, l);
    rows.push_back(r);
  }
  return rows;
}

}  // namespace zelk::test
