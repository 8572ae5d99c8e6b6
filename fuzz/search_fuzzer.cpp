// Fuzz target: the whole search on small sequences made from the fuzz bytes.
// The first file holds one to three chunks cut from a random ancestor; the
// second (or, with one file, the same file) holds mutated copies of pieces
// of it, some reverse complemented, so that there is something to find. Seed
// patterns, scores, -c, -r, -T, -w, -W and the other options are drawn from
// their valid ranges. The program runs twice with the same options, in mode 1
// and in one of the other modes, each with -o into the scratch folder, and
// the results are checked against the input:
//   - every run ends with status 0 or 1, both the same; a failed run
//     says so and leaves neither the -o file nor a temporary file behind;
//   - every alignment lies inside its chunks, its printed text (mode 1) is
//     the input's letters on the right strand, its lengths are the spans of
//     its coordinates, and the columns and middle symbols agree;
//   - the modes print the same alignments in the same order (mode 0 lines
//     are the first lines of mode 1, mode 3 repeats the coordinates, mode 5
//     blocks add up to the aligned columns, the SAM CIGAR spans the query
//     chunk and the subject region);
//   - with -O n, which only the mode 1 run gets, mode 1 prints exactly the
//     first n alignments of the other mode's run (all, when it has fewer).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "fuzz_support.hpp"

namespace {

using zelk::fuzz::check;
using zelk::fuzz::fail;

// The letters are kept exactly as they go into the file, case and ambiguity codes included,
// because the checks compare printed text with them character by character.
struct Chunk {
  std::string name;
  std::string letters;
};

// The two tables run in parallel, so a letter keeps its case and anything not listed becomes '?'.
// The test for zero is needed because strchr also finds the terminator of kFrom. U turns into A
// but A into T, so applying this twice does not give a U back.
char complement(char c) {
  static const char kFrom[] = "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb";
  static const char kTo[] = "TGCAYRNAWKMSBDHVtgcayrnawkmsbdhv";
  const char* p = std::strchr(kFrom, c);
  return p != nullptr && c != 0 ? kTo[p - kFrom] : '?';
}

// Builds the reversed copy first and then complements it in place: AACG becomes GCAA and then
// CGTT.
std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = complement(c);
  return r;
}

// Upper-cases before the U test, so that 'u' ends up as 'T' too. It serves the middle symbols; the
// comparison with the input text does not fold.
char fold(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c == 'U' ? 'T' : c;
}

// A newline at the very end adds no empty line, while empty lines inside are kept: "a\n\nb\n"
// gives "a", "" and "b". read_mode1 relies on this, as it checks for the empty separator lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Empty fields are kept, the last one included, so field numbers stay fixed and a line always
// yields at least one field: "a\t\t" gives three.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// One alignment as read back from mode 1, in 0-based half-open coordinates
// on the searched strand.
struct Alignment {
  std::string head;  // the "*(...)" line
  long l1, r1, l2, r2;
  char strand;
  std::string evalue;
  // Both pointers lead into the vectors of the Case that read the alignment, so those must not
  // grow or go away while the alignment is in use.
  const Chunk* query;
  const Chunk* other;
};

// The modes run beside mode 1: zelk's own and SAM, whose CIGAR walks the
// same traced columns as the standard formats.
constexpr int kOtherModes[] = {0, 2, 3, 4, 5, 7};

// One fuzz case. make_input must come first, since make_options needs the number of query chunks,
// and run_and_check needs both the files and the options. All draws come from one provider in
// sequence, so adding or moving a draw changes what an already saved input stands for.
class Case {
 public:
  explicit Case(FuzzedDataProvider& in) : in_(in) {}

  // The provider decides sizes, rates and switches, while the letters come from a generator seeded
  // with one drawn number. A few fuzz bytes thus give long sequences, and the same bytes give the
  // same files again.
  void make_input() {
    std::minstd_rand rng(in_.ConsumeIntegral<std::uint32_t>());
    const int ancestor_length = in_.ConsumeIntegralInRange(1, 900);
    std::string ancestor;
    for (int i = 0; i < ancestor_length; ++i) ancestor += "ACGT"[rng() % 4];
    // The product is between 0 and 90 per thousand, and a zero in either factor leaves the
    // sequences free of ambiguity codes.
    const int odd_per_mille = in_.ConsumeIntegralInRange(0, 3) * in_.ConsumeIntegralInRange(0, 30);
    const bool lowercase_runs = in_.ConsumeBool();
    // Applied last, when a chunk is stored, so mutate and reverse_complement work on plain ACGT.
    // Every chunk gets its own odd letters, and two copies of one piece differ in them.
    auto decorate = [&](std::string s) {
      for (char& c : s) {
        if (static_cast<int>(rng() % 1000) < odd_per_mille) c = "NRYUKWSMVHDBn"[rng() % 13];
      }
      if (lowercase_runs && !s.empty()) {
        // The run covers a to b inclusive. As a is below the size, the second modulus is at least
        // 1 and b is at most the last index.
        const std::size_t a = rng() % s.size();
        const std::size_t b = a + rng() % (s.size() - a);
        for (std::size_t i = a; i <= b && i < s.size(); ++i) {
          if (c_is_upper(s[i])) s[i] = static_cast<char>(s[i] - 'A' + 'a');
        }
      }
      return s;
    };
    // The start is always inside the ancestor, so the piece has at least one letter; substr cuts
    // off what would pass the end. With an ancestor of 100, start 90 and length 900, ten letters
    // remain.
    auto piece = [&](int max_length) {
      const int start = static_cast<int>(rng() % static_cast<unsigned>(ancestor_length));
      const int length = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_length));
      return ancestor.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    };
    // The rate is a percentage of substitutions, with about a quarter as much again for deletions
    // and for insertions. At rate 20, r from 0 to 19 substitutes, 20 to 24 deletes, 25 to 29
    // inserts, and the rest copies. A substitution may draw the letter that was there already.
    auto mutate = [&](const std::string& s, int rate) {
      std::string m;
      for (const char c : s) {
        const int r = static_cast<int>(rng() % 100);
        if (r < rate) {
          m += "ACGT"[rng() % 4];
        } else if (r < rate + rate / 4) {
          continue;  // deletion
        } else if (r < rate + rate / 2) {
          m += c;
          m += "ACGT"[rng() % 4];  // insertion
        } else {
          m += c;
        }
      }
      // If every letter was deleted, the unchanged piece is used, so that no chunk is empty.
      return m.empty() ? s : m;
    };

    two_files_ = in_.ConsumeBool();
    const int query_chunks = in_.ConsumeIntegralInRange(1, 3);
    for (int k = 0; k < query_chunks; ++k) {
      query_.push_back({"q" + std::to_string(k + 1), decorate(piece(900))});
    }
    // With one file the copies join the query chunks, so query_ can then hold up to six. The names
    // start with q, s or c, which keeps them unique within a file; find depends on that.
    std::vector<Chunk>& others = two_files_ ? other_ : query_;
    // A second file needs at least one chunk, whereas a single file already has its query chunks
    // and may go without copies.
    const int copies = in_.ConsumeIntegralInRange(two_files_ ? 1 : 0, 3);
    const int rate = in_.ConsumeIntegralInRange(0, 30);
    for (int k = 0; k < copies; ++k) {
      std::string s = mutate(piece(900), rate);
      if (rng() % 2 == 0) s = reverse_complement(s);
      const std::string flank = piece(60);
      if (rng() % 2 == 0) s = flank + s;
      others.push_back({(two_files_ ? "s" : "c") + std::to_string(k + 1), decorate(s)});
    }
    // Zero puts each sequence on a single line. Width and line ending are drawn once and hold for
    // both files.
    const int width = in_.ConsumeBool() ? 0 : in_.ConsumeIntegralInRange(1, 100);
    const char* line_end = in_.ConsumeBool() ? "\n" : "\r\n";
    write_fasta(dir() + "/q.fa", query_, width, line_end);
    if (two_files_) write_fasta(dir() + "/s.fa", other_, width, line_end);
  }

  // Collects what both runs share. The mode, -o, -O and the file names are left to run, because
  // they differ between runs or must come last.
  void make_options() {
    if (in_.ConsumeBool()) {
      const int patterns = in_.ConsumeIntegralInRange(1, 3);
      std::string list;
      for (int p = 0; p < patterns; ++p) {
        std::string pattern;
        const int span = in_.ConsumeIntegralInRange(1, 18);
        int weight = 0;
        for (int i = 0; i < span; ++i) {
          const int kind = in_.ConsumeIntegralInRange(0, 3);
          // Care symbols first and last, as useful patterns are; the bound
          // keeps the index small.
          char c = (i == 0 || i == span - 1 || kind < 2) ? '#' : kind == 2 ? '@' : '-';
          // The change to '_' comes before the weight is taken, so '_' counts as 0.
          if (c == '@' && in_.ConsumeBool()) c = '_';
          const int w = c == '#' ? 2 : c == '@' ? 1 : 0;
          // A '#' weighs 2 and a '@' weighs 1, with 20 as the limit for a pattern. At weight 19 a
          // '#' would make 21 and becomes '-', while a '@' still fits. The next line works out the
          // weight anew because c may just have changed. The limit also holds for the last
          // position.
          if (weight + w > 20) c = '-';
          weight += c == '#' ? 2 : c == '@' ? 1 : 0;
          pattern += c;
        }
        list += (p > 0 ? "," : "") + pattern;
      }
      add("-p", list);
    }
    add("-c", std::to_string(in_.ConsumeIntegralInRange(1, 2)));
    add("-r", std::to_string(in_.ConsumeIntegralInRange(0, 2)));
    // Half of the cases use a small threshold and the other half draw from the whole range of
    // non-negative int.
    add("-T", std::to_string(in_.ConsumeBool() ? in_.ConsumeIntegralInRange(0, 300)
                                               : in_.ConsumeIntegralInRange(0, 2147483647)));
    add("-w", std::to_string(in_.ConsumeFloatingPointInRange(0.0, 64.0)));
    add("-W", std::to_string(in_.ConsumeIntegralInRange(0, 3000)) + "," +
                  std::to_string(in_.ConsumeIntegralInRange(0, 70000)));
    if (in_.ConsumeBool()) add("-X", std::to_string(in_.ConsumeIntegralInRange(0, 100)));
    if (in_.ConsumeBool()) add("-M", std::to_string(in_.ConsumeIntegralInRange(0, 4)));
    if (in_.ConsumeIntegralInRange(0, 3) == 0) {
      add("-C", std::to_string(in_.ConsumeIntegralInRange(1, 10)) + "," +
                    std::to_string(in_.ConsumeIntegralInRange(-10, -1)));
    }
    if (in_.ConsumeIntegralInRange(0, 3) == 0) {
      add("-G", std::to_string(in_.ConsumeIntegralInRange(-30, 0)) + "," +
                    std::to_string(in_.ConsumeIntegralInRange(-10, 0)));
    }
    add("-e", std::to_string(in_.ConsumeBool() ? 0.0 : in_.ConsumeFloatingPointInRange(0.0, 6.0)));
    add("-E", "1e" + std::to_string(in_.ConsumeIntegralInRange(-20, 8)));
    if (in_.ConsumeBool()) add("-l");
    const int chunks = static_cast<int>(query_.size());
    // The upper bound is the number of chunks in the first file or one more, so a number just past
    // the last chunk is tried as well.
    add("-S", std::to_string(in_.ConsumeIntegralInRange(0, chunks + (in_.ConsumeBool() ? 1 : 0))));
    // Kept out of options_, because run hands it to mode 1 alone.
    if (in_.ConsumeBool()) limit_ = in_.ConsumeIntegralInRange(1, 20);
    int sort = in_.ConsumeIntegralInRange(0, 89);
    // Moves a last digit of 9 down to 8, so 79 becomes 78 and both digits stay within 0 to 8.
    if (sort % 10 == 9) sort -= 1;
    add("-s", std::to_string(sort));
    if (in_.ConsumeBool()) {
      add("-m", std::to_string(in_.ConsumeIntegralInRange(0, 40)));
      add("-i", std::to_string(in_.ConsumeIntegralInRange(0, 30)));
      add("-a", std::to_string(in_.ConsumeIntegralInRange(1, 99)));
    }
    if (in_.ConsumeIntegralInRange(0, 3) == 0) {
      add("-t", std::to_string(in_.ConsumeFloatingPointInRange(0.0, 0.5)));
    }
    if (in_.ConsumeIntegralInRange(0, 7) == 0) add("-L", "0.2,0.05");
    // The range must match the indices of kOtherModes; a mode added there is not drawn until the
    // upper bound here grows.
    third_mode_ = kOtherModes[in_.ConsumeIntegralInRange(0, 5)];
  }

  // The command and the input files, to rerun a case outside the harness
  // (ZELK_FUZZ_PRINT=1).
  void print() const { std::fputs(describe().c_str(), stderr); }

  // Each run overwrites result_, so the mode 1 output is copied before the second run. When both
  // runs fail there is no output to compare, and run has already checked the message and the files
  // left behind.
  void run_and_check() {
    const int status1 = run(1);
    const std::string out1 = result_;
    const int status_other = run(third_mode_);
    check(status1 == status_other, "the same run ended differently", [&] { return describe(); });
    if (status1 != 0) return;
    const std::vector<Alignment> list = read_mode1(out1);
    if (third_mode_ == 3) {
      check_mode3(list, result_);
    } else {
      check_other_mode(list, result_);
    }
  }

 private:
  static bool c_is_upper(char c) { return c >= 'A' && c <= 'Z'; }
  static const std::string& dir() { return zelk::fuzz::scratch_dir(); }

  // Width 0 means no wrapping. Otherwise 250 letters at width 100 give lines of 100, 100 and 50.
  // Every line, the last one too, gets the line ending.
  static void write_fasta(const std::string& path, const std::vector<Chunk>& chunks, int width,
                          const char* line_end) {
    std::string text;
    for (const Chunk& c : chunks) {
      text += ">" + c.name + line_end;
      if (width == 0) {
        text += c.letters + line_end;
      } else {
        for (std::size_t i = 0; i < c.letters.size(); i += static_cast<std::size_t>(width)) {
          text += c.letters.substr(i, static_cast<std::size_t>(width)) + line_end;
        }
      }
    }
    zelk::fuzz::write_file(path, text);
  }

  // An empty value means an option without an argument, such as -l, and adds a single entry.
  void add(const std::string& option, const std::string& value = "") {
    options_.push_back(option);
    if (!value.empty()) options_.push_back(value);
  }

  // Reads the input files back from the scratch folder, so it must be called before
  // LLVMFuzzerTestOneInput removes them.
  std::string describe() const {
    std::string d = "zelk";
    for (const std::string& o : options_) d += " '" + o + "'";
    if (limit_ > 0) d += " (mode 1 with '-O' '" + std::to_string(limit_) + "')";
    d += two_files_ ? " q.fa s.fa\n" : " q.fa\n";
    d += zelk::fuzz::read_file(dir() + "/q.fa");
    if (two_files_) d += "---\n" + zelk::fuzz::read_file(dir() + "/s.fa");
    return d;
  }

  // Runs the program inside this process, checks how it ended and what it left in the scratch
  // folder, and stores its output in result_. Returns the exit status.
  int run(int mode) {
    const std::string out = dir() + "/out.txt";
    // The output of the previous run must go first, or a failing run would seem to have left it
    // behind.
    std::remove(out.c_str());
    std::vector<std::string> args{"zelk"};
    args.insert(args.end(), options_.begin(), options_.end());
    if (mode == 1 && limit_ > 0) args.insert(args.end(), {"-O", std::to_string(limit_)});
    args.insert(args.end(), {"-d", std::to_string(mode), "-o", out, dir() + "/q.fa"});
    if (two_files_) args.push_back(dir() + "/s.fa");
    // The pointers lead into the strings of args, so args must be complete before this loop and
    // live until the call returns. The closing null is not part of the count passed on.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = 0;
    std::string err;
    {
      // The inner scope puts descriptor 2 back before the checks start. The text is fetched while
      // the capture still exists, and the capture's own stderr.txt stays in the folder, which is
      // why the listings below expect it.
      zelk::fuzz::StderrCapture capture;
      status = zelk::run_zelk(static_cast<int>(args.size()), argv.data());
      err = capture.text();
    }
    // The names come sorted, each followed by a space, so one string comparison covers both
    // missing and unexpected files. "s.fa" sorts before "stderr.txt" because '.' comes before 't'.
    const std::string listing = zelk::fuzz::list_dir(dir());
    const std::string inputs = two_files_ ? "q.fa s.fa " : "q.fa ";
    if (status == 0) {
      check(listing == "out.txt " + inputs + "stderr.txt ", "files after a run", listing);
      result_ = zelk::fuzz::read_file(out);
    } else {
      check(status == 1, "exit status " + std::to_string(status), [&] { return describe() + err; });
      check(err.find("** ERROR:\n") != std::string::npos ||
                err.find("* Error : ") != std::string::npos ||
                err.find("* Allocation Error :") != std::string::npos,
            "a failed run does not say why", [&] { return describe() + err; });
      check(listing == inputs + "stderr.txt ", "a failed run left files", listing);
      // Keeps the output of an earlier run from passing as the output of this one.
      result_.clear();
    }
    return status;
  }

  // Returns a pointer into the given vector, or null for an unknown name, which read_mode1 turns
  // into a failed check.
  const Chunk* find(const std::vector<Chunk>& chunks, const std::string& name) const {
    for (const Chunk& c : chunks) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }

  // Reads five header lines per alignment and then blocks of six lines (ruler, query, middle,
  // other sequence, ruler, empty) until the next line that starts with "*(". The letters of all
  // blocks are joined without their gaps and compared with the input at the end.
  std::vector<Alignment> read_mode1(const std::string& text) const {
    const std::vector<std::string> lines = split_lines(text);
    const std::vector<Chunk>& others = two_files_ ? other_ : query_;
    std::vector<Alignment> list;
    std::size_t i = 0;
    while (i < lines.size()) {
      // Built only when a check fails: a copy of the whole output per
      // alignment would make the checks quadratic in the output.
      const auto where = [&, line = i + 1] {
        return "mode 1 line " + std::to_string(line) + "\n" + describe() + text;
      };
      check(i + 5 <= lines.size(), "truncated alignment", where);
      Alignment a{};
      a.head = lines[i];
      long p1 = 0, p2 = 0, p3 = 0, p4 = 0, lq = 0, ls = 0;
      char ev[64] = {0};
      // The count of 8 proves that every field was converted. The width 63 leaves room for the
      // terminator in the 64-byte buffers, here and in the name line.
      check(std::sscanf(lines[i].c_str(), "*(%ld-%ld)(%ld-%ld) Ev: %63s s: %ld/%ld %c", &p1, &p2,
                        &p3, &p4, ev, &lq, &ls, &a.strand) == 8 &&
                (a.strand == 'f' || a.strand == 'r'),
            "mode 1 position line", where);
      a.evalue = ev;
      char qname[64] = {0}, sname[64] = {0};
      long qsize = 0, ssize = 0;
      check(std::sscanf(lines[i + 1].c_str(), "* \"%63[^\"]\" (%ld bp) / \"%63[^\"]\" (%ld bp)",
                        qname, &qsize, sname, &ssize) == 4,
            "mode 1 name line", where);
      a.query = find(query_, qname);
      a.other = find(others, sname);
      check(a.query != nullptr && a.other != nullptr, "unknown chunk name", where);
      const long L = static_cast<long>(a.query->letters.size());
      const long L2 = static_cast<long>(a.other->letters.size());
      check(qsize == L && ssize == L2, "chunk sizes", where);
      check(lines[i + 2].rfind("* score = ", 0) == 0, "score line", where);
      check(lines[i + 3].rfind("* mutations per triplet ", 0) == 0, "mutations line", where);
      check(lines[i + 4].empty(), "empty line after the statistics", where);
      if (a.strand == 'f') {
        a.l1 = p1 - 1;
        a.r1 = p2;
      } else {
        // On the reverse strand the query positions are printed from high to low, counted on the
        // forward strand. With L = 100, a printed 20-11 becomes l1 = 80 and r1 = 90, a span of 10.
        // On the forward strand 3-10 becomes 2 to 10.
        a.l1 = L - p1;
        a.r1 = L + 1 - p2;
      }
      a.l2 = p3 - 1;
      a.r2 = p4;
      // These bounds must hold before the substr calls below, which throw when the start lies past
      // the end of the string.
      check(0 <= a.l1 && a.l1 < a.r1 && a.r1 <= L, "query coordinates outside the chunk", where);
      check(0 <= a.l2 && a.l2 < a.r2 && a.r2 <= L2, "coordinates outside the chunk", where);
      check(lq == a.r1 - a.l1 && ls == a.r2 - a.l2, "lengths differ from the spans", where);
      i += 5;
      std::string seq1, seq2;
      bool short_block = false;
      while (i < lines.size() && lines[i].rfind("*(", 0) != 0) {
        check(i + 6 <= lines.size(), "truncated block", where);
        const std::string& s1 = lines[i + 1];
        const std::string& mid = lines[i + 2];
        const std::string& s2 = lines[i + 3];
        // The flag still describes the previous block here. 170 columns must come as 80, 80 and
        // 10, so a block under 80 may not be followed by another.
        check(!short_block, "a short block before the last one", where);
        // Equal widths make the index k below valid for all three strings.
        check(!s1.empty() && s1.size() <= 80 && s1.size() == s2.size() && mid.size() == s1.size(),
              "block widths", where);
        check(lines[i].size() <= s1.size() && lines[i + 4].size() <= s1.size(), "ruler widths",
              where);
        check(lines[i + 5].empty(), "empty line after a block", where);
        short_block = s1.size() < 80;
        for (std::size_t k = 0; k < s1.size(); ++k) {
          const bool gap = s1[k] == '-' || s2[k] == '-';
          check(!(s1[k] == '-' && s2[k] == '-'), "a column of two gaps", where);
          if (gap) {
            check(mid[k] == ' ', "middle symbol of a gap column", where);
          } else {
            // The '|' must appear exactly when the letters are equal after folding, so 'u' over
            // 'T' needs one. Any other symbol but a space may mark a mismatch.
            check((mid[k] == '|') == (fold(s1[k]) == fold(s2[k])) && mid[k] != ' ',
                  "middle symbol of an aligned column", where);
          }
          // The input letters contain no '-', so dropping the gaps gives back the original text.
          if (s1[k] != '-') seq1 += s1[k];
          if (s2[k] != '-') seq2 += s2[k];
        }
        i += 6;
      }
      // l1 and r1 count on the searched strand, so the reverse strand needs the whole chunk turned
      // around before the region is cut out.
      const std::string strand_text =
          a.strand == 'f' ? a.query->letters : reverse_complement(a.query->letters);
      // The comparison includes case. An alignment without any block fails here too, because its
      // span is at least one letter while seq1 is empty.
      check(seq1 == strand_text.substr(static_cast<std::size_t>(a.l1),
                                       static_cast<std::size_t>(a.r1 - a.l1)),
            "printed query text differs from the input", where);
      check(seq2 == a.other->letters.substr(static_cast<std::size_t>(a.l2),
                                            static_cast<std::size_t>(a.r2 - a.l2)),
            "printed text differs from the input", where);
      list.push_back(a);
    }
    return list;
  }

  // Matches row k + 1 with alignment k, since the first line is the header. The count check comes
  // first and guarantees that each row exists.
  void check_mode3(const std::vector<Alignment>& list, const std::string& text) const {
    const std::vector<std::string> lines = split_lines(text);
    const auto where = [&] { return describe() + text; };
    check(!lines.empty() && lines[0].rfind("# q. start,", 0) == 0, "mode 3 header", where);
    check(!lines.empty() && limited_count(lines.size() - 1) == list.size(),
          "mode 3 and mode 1 counts differ", where);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const Alignment& a = list[k];
      const std::vector<std::string> f = split_tabs(lines[k + 1]);
      check(f.size() == 9, "mode 3 fields", where);
      const long L = static_cast<long>(a.query->letters.size());
      // Mode 3 gives the query range in ascending 1-based forward positions on either strand. With
      // L = 100, l1 = 80 and r1 = 90 on the reverse strand, this expects 11 and 20.
      const long q1 = a.strand == 'f' ? a.l1 + 1 : L + 1 - a.r1;
      const long q2 = a.strand == 'f' ? a.r1 : L - a.l1;
      check(std::stol(f[0]) == q1 && std::stol(f[1]) == q2 && std::stol(f[2]) == a.l2 + 1 &&
                std::stol(f[3]) == a.r2,
            "mode 3 coordinates", where);
      check(std::stol(f[4]) == a.r1 - a.l1 && std::stol(f[5]) == a.r2 - a.l2,
            "mode 3 lengths differ from the spans", where);
      check(f[6].size() == 1 && f[6][0] == a.strand, "mode 3 strand", where);
      // The E-values are compared as text, so both modes must print the same digits; only
      // surrounding spaces are ignored.
      check(trim(f[8]) == a.evalue, "mode 3 E-value differs from mode 1", where);
    }
  }

  // SAM records: the CIGAR spans the read (the query chunk, clips included)
  // and the subject region, SEQ is the aligned query region.
  template <class Where>
  void check_sam(const std::vector<Alignment>& list, const std::vector<std::string>& lines,
                 const Where& where) const {
    std::size_t k = 0;
    for (const std::string& line : lines) {
      if (line.rfind("@", 0) == 0) continue;
      // k goes on counting the records past the list, because the final check needs their full
      // number. With a limit of 5 and 12 records, k ends at 12 and limited_count brings it down to
      // 5.
      if (k++ >= list.size()) continue;  // beyond the limit of the mode 1 run
      const Alignment& a = list[k - 1];
      const std::vector<std::string> f = split_tabs(line);
      check(f.size() == 14 && f[1] == (a.strand == 'r' ? "16" : "0") &&
                f[3] == std::to_string(a.l2 + 1) &&
                f[9].size() == static_cast<std::size_t>(a.r1 - a.l1),
            "SAM fields", where);
      // Adds up the query and subject lengths of the CIGAR. 5H10=2D3X4H gives read = 5 + 10 + 3 +
      // 4 = 22 and reference = 10 + 2 + 3 = 15.
      long read = 0, reference = 0, number = 0;
      bool op_seen = false, ended = false;
      for (const char c : f[5]) {
        if (c >= '0' && c <= '9') {
          number = 10 * number + (c - '0');
          continue;
        }
        check(number > 0 && std::strchr("=XIDH", c) != nullptr, "SAM CIGAR operation", where);
        // Tested before ended is set, so the closing clip itself passes and whatever follows it
        // fails. A clip ahead of the first operation leaves ended false.
        check(!ended, "SAM operation after the last clip", where);
        if (c == 'H' && op_seen) ended = true;
        if (c != 'H') op_seen = true;
        if (c != 'D') read += number;
        if (c == '=' || c == 'X' || c == 'D') reference += number;
        number = 0;
      }
      check(read == static_cast<long>(a.query->letters.size()) && reference == a.r2 - a.l2,
            "SAM CIGAR lengths", where);
    }
    check(limited_count(k) == list.size(), "SAM and mode 1 counts differ", where);
  }

  // Modes 0, 2 and 7 are finished in their own branches; modes 4 and 5 share the loop below, as
  // both give the query range in 0-based forward coordinates.
  void check_other_mode(const std::vector<Alignment>& list, const std::string& text) const {
    const std::vector<std::string> lines = split_lines(text);
    const auto where = [&] {
      return "mode " + std::to_string(third_mode_) + "\n" + describe() + text;
    };
    if (third_mode_ == 0) {
      check(limited_count(lines.size()) == list.size(), "mode 0 count", where);
      for (std::size_t k = 0; k < list.size(); ++k) {
        check(lines[k] == list[k].head, "mode 0 line differs from mode 1", where);
      }
      return;
    }
    if (third_mode_ == 2) {
      check(!lines.empty() && limited_count(lines.size() - 1) == list.size() &&
                lines[0].rfind("# Fields: ", 0) == 0,
            "mode 2", where);
      for (std::size_t k = 0; k < list.size(); ++k) {
        const std::vector<std::string> f = split_tabs(lines[k + 1]);
        check(f.size() == 12 && f[0] == list[k].query->name && f[1] == list[k].other->name,
              "mode 2 fields", where);
      }
      return;
    }
    if (third_mode_ == 7) {
      check_sam(list, lines, where);
      return;
    }
    std::size_t k = 0;
    std::size_t first = third_mode_ == 4 ? 1 : 0;
    if (third_mode_ == 4)
      check(!lines.empty() && lines[0].rfind("# s. id,", 0) == 0, "mode 4 header", where);
    for (std::size_t i = first; i < lines.size(); ++i) {
      if (lines[i].rfind("track name=\"", 0) == 0) continue;
      if (k++ >= list.size()) continue;  // beyond the limit of the mode 1 run
      const Alignment& a = list[k - 1];
      const std::vector<std::string> f = split_tabs(lines[i]);
      const long L = static_cast<long>(a.query->letters.size());
      // On the reverse strand the range is mirrored: L = 100, l1 = 80 and r1 = 90 give 10 and 20,
      // the same letters that mode 3 calls 11 to 20.
      const long t1 = a.strand == 'f' ? a.l1 : L - a.r1;
      const long t2 = a.strand == 'f' ? a.r1 : L - a.l1;
      if (third_mode_ == 4) {
        check(f.size() == 9 && f[0] == a.query->name && std::stol(f[1]) == t1 &&
                  std::stol(f[2]) == t2 && std::stol(f[4]) == a.l2 && std::stol(f[5]) == a.r2,
              "mode 4 fields", where);
        continue;
      }
      check(f.size() == 21, "mode 5 field count", where);
      check(f[9] == a.query->name && std::stol(f[10]) == L && std::stol(f[11]) == t1 &&
                std::stol(f[12]) == t2 && f[13] == a.other->name && std::stol(f[15]) == a.l2 &&
                std::stol(f[16]) == a.r2,
            "mode 5 names and coordinates", where);
      // matches, misMatches, repMatches and nCount count the aligned columns.
      const long aligned = std::stol(f[0]) + std::stol(f[1]) + std::stol(f[2]) + std::stol(f[3]);
      const long blocks = std::stol(f[17]);
      std::vector<long> sizes, qstarts, tstarts;
      // Each list ends in a comma, so "10,5," holds two numbers, and a last number without its
      // comma fails the check.
      for (auto [field, out] : {std::pair{18, &sizes}, {19, &qstarts}, {20, &tstarts}}) {
        std::size_t start = 0;
        const std::string& s = f[static_cast<std::size_t>(field)];
        while (start < s.size()) {
          const std::size_t comma = s.find(',', start);
          check(comma != std::string::npos, "mode 5 list without its comma", where);
          out->push_back(std::stol(s.substr(start, comma - start)));
          start = comma + 1;
        }
      }
      // With at least one block and three lists of equal length, the uses of [0] and back() below
      // are valid.
      check(blocks >= 1 && sizes.size() == static_cast<std::size_t>(blocks) &&
                qstarts.size() == sizes.size() && tstarts.size() == sizes.size(),
            "mode 5 block count", where);
      long sum = 0;
      for (std::size_t b = 0; b < sizes.size(); ++b) {
        check(sizes[b] >= 1, "empty PSL block", where);
        if (b > 0) {
          // A block may start later than the previous one ended, in either sequence or in both,
          // which is where gaps lie, but it may not start earlier.
          check(qstarts[b] >= qstarts[b - 1] + sizes[b - 1] &&
                    tstarts[b] >= tstarts[b - 1] + sizes[b - 1],
                "PSL blocks overlap or go back", where);
        }
        sum += sizes[b];
      }
      // The block starts count on the searched strand, unlike fields 11 and 12, so they are
      // compared with l1 and r1 directly and not with t1 and t2.
      check(qstarts[0] == a.l1 && tstarts[0] == a.l2, "first PSL block starts", where);
      check(qstarts.back() + sizes.back() == a.r1 && tstarts.back() + sizes.back() == a.r2,
            "last PSL block ends", where);
      check(sum == aligned, "PSL blocks do not add up to the four counts", where);
    }
    check(limited_count(k) == list.size(), "mode " + std::to_string(third_mode_) + " count", where);
  }

  // How many of `count` alignments the mode 1 run, which alone gets -O,
  // prints.
  std::size_t limited_count(std::size_t count) const {
    // Takes the count of the other mode's run: with a limit of 5, 12 becomes 5 and 3 stays 3.
    return limit_ > 0 ? std::min(count, static_cast<std::size_t>(limit_)) : count;
  }

  // Only a reference, so the provider must outlive the Case.
  FuzzedDataProvider& in_;
  bool two_files_ = false;
  std::vector<Chunk> query_;
  std::vector<Chunk> other_;
  std::vector<std::string> options_;
  int third_mode_ = 0;
  int limit_ = 0;  // -O of the mode 1 run, 0 for none
  // Output of the latest run, empty if that run failed.
  std::string result_;
};

}  // namespace

// libFuzzer calls this once before the first input, so the copy of descriptor 2 is made before any
// StderrCapture redirects it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zelk::fuzz::keep_reports_on_original_stderr();
  return 0;
}

// The input files are removed at the end because an s.fa left by a case with two files would break
// the folder listing of a later case with one. stderr.txt may stay, as each capture truncates it.
// Removing an s.fa that was not written fails without effect.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  Case c(in);
  c.make_input();
  c.make_options();
  if (std::getenv("ZELK_FUZZ_PRINT") != nullptr) c.print();
  c.run_and_check();
  std::remove((zelk::fuzz::scratch_dir() + "/q.fa").c_str());
  std::remove((zelk::fuzz::scratch_dir() + "/s.fa").c_str());
  std::remove((zelk::fuzz::scratch_dir() + "/out.txt").c_str());
  return 0;
}
