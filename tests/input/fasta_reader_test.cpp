// The multi-FASTA reader on small files written at test time: chunk tables,
// codes, base and trinucleotide counts, warnings, errors, and the inputs that
// must never crash the reader (block boundaries, long lines, odd files).
#include "input/fasta_reader.hpp"
#include "input/gzip_fixture.hpp"
#include "input/reader_fixture.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/fatal.hpp"
#include "core/nucleotide_code.hpp"
#include "support/run_binary.hpp"

namespace zelk {
namespace {

using test::read_path;
using test::ReadResult;
using test::TempDir;

// The boundary tests lay out their bytes relative to this value. If it drifts from the block size
// the reader really uses, they still pass but no longer put anything on a boundary.
constexpr std::size_t kBlock = std::size_t{1} << 20;  // the reader's block size

// Turns the codes back into letters through the code table, so expected sequences can be written
// as text. Case and U survive the round trip because each has its own code, which lets a
// comparison of letters catch a wrong code.
std::string letters_of(const SequenceData& s) {
  std::string out;
  for (std::uint8_t c : s.data) out += code_letter[c];
  return out;
}

// The FatalError thrown while reading `path`; fails the test when none is.
FatalError read_error(const std::string& path, std::int64_t max_letters = kMaxFileLetters) {
  try {
    // The reading itself is thrown away; only the exception matters here.
    read_path(path, max_letters);
  } catch (const FatalError& e) {
    return e;
  }
  // ADD_FAILURE records the failure without leaving the function, which still has to return a
  // value. The dummy error has status 0 and an empty message, so a caller that expects status 1
  // fails as well.
  ADD_FAILURE() << "no error reading " << path;
  return FatalError(0, "");
}

// Index of a trinucleotide in the 64-entry count table, with the first letter weighing most: "ACG"
// is 16*0 + 4*1 + 2 = 6 and "TTT" is 63. Pass three uppercase letters out of A, C, G and T,
// because any other character is taken as T.
int word(const char* w) {
  auto b = [](char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; };
  return 16 * b(w[0]) + 4 * b(w[1]) + b(w[2]);
}

// Each case gives the whole expected table: names, sizes, starts and letters. A start is the sum
// of the sizes of the chunks kept before it, so sizes {2, 1, 1} go with starts {0, 2, 3}, and a
// dropped chunk leaves no gap.
TEST(FastaReader, BuildsTheChunkTable) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> names;  // "@" stands for the file path
    std::vector<int> sizes;
    std::vector<int> starts;
    std::string letters;  // data, as letters
  };
  const std::string long_name(1500, 'n');
  std::string empty_headers;
  // None of these headers is followed by a letter, so each one gives its slot to the next. Only
  // the last is kept, with its empty name and the single "A" as its sequence.
  for (int i = 0; i < 100000; ++i) empty_headers += ">\n";
  const Case kCases[] = {
      {"no_header_is_one_chunk_named_by_the_file", "ACGT\nTT\n", {"@"}, {6}, {0}, "ACGTTT"},
      {"empty_chunk_dropped_and_its_slot_reused",
       ">a\nAC GT\n>b\n\n>c\nTT\n",
       {"a", "c"},
       {4, 2},
       {0, 4},
       "ACGTTT"},
      {"blanks_and_tabs_in_names_become_underscores",
       ">my seq\tone\nAC\n> x\nG\n>\nT",
       {"my_seq_one", "_x", ""},
       {2, 1, 1},
       {0, 2, 3},
       "ACGT"},
      {"only_a_trailing_empty_header_falls_back_to_the_file", "ACGT\n>x\n", {"@"}, {4}, {0},
       "ACGT"},
      {"letters_before_the_first_header_belong_to_no_chunk", "AAAA\n>x\nCC\n", {"x"}, {2}, {0},
       "CC"},
      {"last_header_without_letters_is_dropped", ">a\nAC\n>b\n", {"a"}, {2}, {0}, "AC"},
      {"hash_and_colon_start_headers_too", "#h1\nAC\n:h2\nGT\n", {"h1", "h2"}, {2, 2}, {0, 2},
       "ACGT"},
      {"letters_and_header_chars_inside_a_header_are_name", ">ACGT>b#c:d\nGG\n", {"ACGT>b#c:d"},
       {2}, {0}, "GG"},
      {"crlf_lines", ">a x\r\nAC\r\nGT\r\n>b\r\nT\r\n", {"a_x", "b"}, {4, 1}, {0, 4}, "ACGTT"},
      {"name_is_cut_at_1024_characters", ">" + long_name + "\nACGT\n",
       {std::string(1024, 'n')}, {4}, {0}, "ACGT"},
      {"every_letter_in_both_cases", ">all\nACGTRYNUKWSMVHDB\nacgtrynukwsmvhdb\n", {"all"}, {32},
       {0}, "ACGTRYNUKWSMVHDBacgtrynukwsmvhdb"},
      {"many_empty_headers_share_one_slot", empty_headers + "A", {""}, {1}, {0},
       "A"},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("in.fa", c.content);
    const ReadResult r = read_path(path);
    std::vector<std::string> names = c.names;
    // The path is known only once the file has been written, so the placeholder is filled in here,
    // on a copy because the cases are const.
    for (std::string& n : names) {
      if (n == "@") n = path;
    }
    int total = 0;
    for (int s : c.sizes) total += s;
    EXPECT_EQ(r.seq.nbchunks, static_cast<int>(names.size()));
    EXPECT_EQ(r.seq.chunkname, names);
    EXPECT_EQ(r.seq.chunksize, c.sizes);
    EXPECT_EQ(r.seq.chunkstart, c.starts);
    EXPECT_EQ(r.seq.size, total);
    EXPECT_EQ(letters_of(r.seq), c.letters);
    // Blanks, empty lines and CRLF all occur in these cases, and none of them may cause a warning.
    EXPECT_EQ(r.warnings, "");
  }
}

// The standard formats name a chunk by the first word of its header.
TEST(FastaReader, KeepsTheFirstWordOfEachHeader) {
  TempDir dir;
  const std::string path =
      dir.file("in.fa", ">chr1 Homo sapiens\nAC\n> \t x_2\ty\nGT\n>\nTT\n>\t \nA\n");
  const ReadResult r = read_path(path);
  EXPECT_EQ(r.seq.chunkname, (std::vector<std::string>{"chr1_Homo_sapiens", "___x_2_y", "", "__"}));
  // The word is cut from the raw header, not from the name: leading blanks are skipped and the
  // word stops at the next blank, so " \t x_2\ty" gives "x_2" with its own underscore kept. A
  // header with no word gets "chunk" and its position in the table counted from 1, hence chunk3
  // and chunk4.
  EXPECT_EQ(r.seq.chunkword, (std::vector<std::string>{"chr1", "x_2", "chunk3", "chunk4"}));
  // Without a header the file name is the name, and its first word the word.
  const std::string headerless = dir.file("no header.fa", "ACGT\n");
  const ReadResult plain = read_path(headerless);
  // The file name contains a space so that the word differs from the name. The expected word is
  // the path up to its first space, wherever in the path that is.
  EXPECT_EQ(plain.seq.chunkword, std::vector<std::string>{headerless.substr(0, headerless.find(' '))});
}

TEST(FastaReader, ManyHeadersWithoutNewlineBetweenThemAreOneHeaderLine) {
  // ">>>>" is one header line whose name is ">>>": only line starts count.
  TempDir dir;
  const ReadResult r = read_path(dir.file("in.fa", ">>>>\nAC\n"));
  EXPECT_EQ(r.seq.chunkname, std::vector<std::string>{">>>"});
}

// A trinucleotide is made of the last three bases of a record, whatever non-base characters stand
// between them. In "ACNGT" the N is skipped, so the bases A, C, G, T give ACG and CGT. Letters
// before the first header are counted as bases too, even though they belong to no chunk.
TEST(FastaReader, CountsBasesAndTrinucleotides) {
  struct Case {
    const char* name;
    std::string content;
    std::array<int, 4> bases;
    std::vector<const char*> words;  // each occurrence listed
  };
  const Case kCases[] = {
      {"ambiguity_letter_is_passed_over", "ACNGT", {1, 1, 1, 1}, {"ACG", "CGT"}},
      {"lowercase_and_u_count_as_their_base", "acgu", {1, 1, 1, 1}, {"ACG", "CGT"}},
      {"lines_blanks_and_invalid_characters_do_not_break_words", "AC\nG -T", {1, 1, 1, 1},
       {"ACG", "CGT"}},
      {"a_header_restarts_the_word", "AC\n>x\nGT\n", {1, 1, 1, 1}, {}},
      {"first_two_bases_complete_nothing", ">x\nAAAAA\n>y\nTTT", {5, 0, 0, 3},
       {"AAA", "AAA", "AAA", "TTT"}},
      {"r_and_y_count_nothing", "RRYYAC", {1, 1, 0, 0}, {}},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const ReadResult r = read_path(dir.file("in.fa", c.content));
    // Starts at zero everywhere, so a word that the case does not list must not have been counted.
    std::array<int, 64> expected{};
    // Increments rather than sets, because a word is listed once per occurrence: five A in a row
    // complete AAA three times.
    for (const char* w : c.words) ++expected[static_cast<std::size_t>(word(w))];
    EXPECT_EQ(r.bases, c.bases);
    EXPECT_EQ(r.words, expected);
  }
}

TEST(FastaReader, LowercaseLettersKeepTheirOwnCodes) {
  TempDir dir;
  const ReadResult r = read_path(dir.file("in.fa", "acgu"));
  // The code of u is 23 and not that of t: U is counted as the base T, but the sequence data keeps
  // it apart.
  EXPECT_EQ(r.seq.data, (std::vector<std::uint8_t>{16, 17, 18, 23}));
}

TEST(FastaReader, CountsAreAddedToWhatTheCallerHolds) {
  TempDir dir;
  ReadResult start;
  start.bases = {10, 20, 30, 40};
  start.words[word("ACG")] = 7;
  // "ACGA" adds two A, one C and one G to the starting counts, which gives 12, 21, 31 and an
  // unchanged 40. Its words ACG and CGA raise one count from 7 to 8 and another from 0 to 1.
  const ReadResult r = read_path(dir.file("in.fa", "ACGA"), kMaxFileLetters, start);
  EXPECT_EQ(r.bases, (std::array<int, 4>{12, 21, 31, 40}));
  EXPECT_EQ(r.words[word("ACG")], 8);
  EXPECT_EQ(r.words[word("CGA")], 1);
}

TEST(FastaReader, WarnsOncePerInvalidCharacterWithItsFirstPlace) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::pair<std::string, std::string>> warnings;  // character, its place
  };
  const Case kCases[] = {
      {"first_occurrence_only",
       "AX1\nX1A\n1",
       {{"'X' (\"0x58\")", "line 1, column 2"}, {"'1' (\"0x31\")", "line 1, column 3"}}},
      {"blanks_tabs_and_invalid_characters_take_a_column", ">h\n \tA-X",
       {{"'-' (\"0x2D\")", "line 2, column 4"}, {"'X' (\"0x58\")", "line 2, column 5"}}},
      {"crlf_counts_two_lines", "A\r\nX", {{"'X' (\"0x58\")", "line 3, column 1"}}},
      {"header_line_ended_by_crlf", ">h\r\nXA", {{"'X' (\"0x58\")", "line 3, column 1"}}},
      {"nothing_inside_a_header_line", ">h X1*\nA", {}},
      {"control_high_and_nul_bytes", std::string("A\x01\xC3") + '\0',
       {{"'\x01' (\"0x 1\")", "line 1, column 2"},
        {"'\xC3' (\"0xC3\")", "line 1, column 3"},
        {std::string("'") + '\0' + "' (\"0x 0\")", "line 1, column 4"}}},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("in.fa", c.content);
    std::string expected;
    for (const auto& [what, where] : c.warnings) {
      expected += "* Warning : file \"" + path + "\" : invalid character " + what + " on " +
                  where + " (ignored and not reported anymore on this file)\n";
    }
    // Comparing the full text also checks the order of the warnings and that a repeated character
    // adds none.
    EXPECT_EQ(read_path(path).warnings, expected);
  }
}

TEST(FastaReader, EachFileReportsItsOwnInvalidCharacters) {
  TempDir dir;
  const std::string path = dir.file("in.fa", "AXA");
  const std::string warning = "* Warning : file \"" + path +
                              "\" : invalid character 'X' (\"0x58\") on line 1, column 2 "
                              "(ignored and not reported anymore on this file)\n";
  EXPECT_EQ(read_path(path).warnings, warning);
  // The second reading of the same path must warn again: the set of characters already reported
  // belongs to one reading and must not live on in the reader.
  EXPECT_EQ(read_path(path).warnings, warning);
}

TEST(FastaReader, FileErrorsEndTheRunWithStatusOne) {
  struct Case {
    const char* name;
    std::string content;
    std::string message;  // "@" stands for the file path
    std::int64_t max_letters;
  };
  // A header character is accepted only in column 1, so one after blanks or inside a sequence line
  // is an error and not merely an ignored character. Letters inside a header line are not
  // sequence, which is why ">b ACGT" still counts as an empty file.
  const Case kCases[] = {
      {"header_after_blanks", "  >x\nA", "* Error : file \"@\" : invalid header char '>' on line 1, column 3\n",
       kMaxFileLetters},
      {"header_char_inside_a_sequence_line", ">a\nAC\nAC#\n",
       "* Error : file \"@\" : invalid header char '#' on line 3, column 3\n", kMaxFileLetters},
      {"empty_file", "", "* Error : empty file \"@\"\n", kMaxFileLetters},
      {"headers_only", ">a\n>b ACGT\n", "* Error : empty file \"@\"\n", kMaxFileLetters},
      {"no_letter_at_all", "\r\n\t 12\n", "* Error : empty file \"@\"\n", kMaxFileLetters},
      {"one_letter_over_the_limit", ">a\nACGTA\n", "* Error : file \"@\" is too large\n", 4},
  };
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("in.fa", c.content);
    std::string message = c.message;
    // Replaces one "@" only, so each message in the table must contain exactly one; without any,
    // find returns npos and replace throws.
    message.replace(message.find('@'), 1, path);
    const FatalError e = read_error(path, c.max_letters);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, message);
  }
  // At the limit itself the file is read.
  EXPECT_EQ(read_path(dir.file("in.fa", ">a\nACGT\n"), 4).seq.size, 4);
}

TEST(FastaReader, FilesThatCannotBeReadAreNamedWithTheirErrno) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string path;
    int errno_value;
  };
  // On Linux a directory can be opened read-only and fails with EISDIR only when it is read, yet
  // the message expected is the same "unable to open" as for a missing file.
  const Case kCases[] = {
      {"missing_file", dir.path + "/missing.fa", ENOENT},
      {"directory", dir.path, EISDIR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const FatalError e = read_error(c.path);
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "* Error : unable to open \"" + c.path +
                             "\": errno = " + std::to_string(c.errno_value) + " \n");
  }
}

TEST(FastaReader, UnreadableFileIsNamedWithItsErrno) {
  // Permission bits do not stop root, so the file would be read and the expected error would never
  // come.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const std::string path = dir.file("locked.fa", ">a\nACGT\n");
  ::chmod(path.c_str(), 0);
  const FatalError e = read_error(path);
  EXPECT_EQ(e.status, 1);
  // 13 is EACCES on Linux.
  EXPECT_EQ(e.message, "* Error : unable to open \"" + path + "\": errno = 13 \n");
}

// A pipe cannot be rewound: it is read once into memory, plain or gzip,
// and gives what the same bytes in a regular file give.
TEST(FastaReader, PipeIsReadOnceIntoMemory) {
  // Three blocks of G are more than the reader's block and more than a pipe holds by default, so
  // the plain text cannot pass in one go.
  const std::string text = ">a x\nACGT\n>b\n" + std::string(3 * kBlock, 'G') + "\n";
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "gzip" : "plain");
    TempDir dir;
    const std::string path = dir.path + "/pipe.fa";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const std::string bytes = compressed ? test::gzip_member(text) : text;
    // Opening a FIFO for writing blocks until someone opens it for reading, so the writer needs
    // its own thread: on the test's thread it would wait forever for the read_path call below.
    std::thread writer([&] {
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return;
      // A write to a pipe may take only part of the bytes, so the loop goes on from what was
      // really sent.
      for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
    const ReadResult r = read_path(path);
    // The thread uses `path` and `bytes` by reference and must end before they go out of scope.
    // Destroying a std::thread that has not been joined would also terminate the program.
    writer.join();
    // The reference is the plain text in a regular file in both rounds, so the gzip round also
    // checks the decompressed content.
    const ReadResult file = read_path(dir.file("plain.fa", text));
    EXPECT_EQ(r.seq.data, file.seq.data);
    EXPECT_EQ(r.seq.chunkname, (std::vector<std::string>{"a_x", "b"}));
    EXPECT_EQ(r.seq.chunksize, file.seq.chunksize);
    EXPECT_EQ(r.bases, file.bases);
    EXPECT_EQ(r.words, file.words);
  }
}

TEST(FastaReader, BlockBoundariesInsideLinesChangeNothing) {
  TempDir dir;
  {
    SCOPED_TRACE("crlf_and_header_across_a_boundary");
    // '\r' is the last byte of the first block, '\n' the first of the next.
    std::string content = std::string(kBlock - 1, 'A') + "\r\n>h x\r\n";
    content += std::string(2 * kBlock + 5, 'C');  // no final newline
    content += 'X';
    const std::string path = dir.file("in.fa", content);
    const ReadResult r = read_path(path);
    EXPECT_EQ(r.seq.chunkname, std::vector<std::string>{"h_x"});
    // The A's come before the first header and belong to no chunk, so only the C's count in the
    // size, while the base and word counts below include both.
    EXPECT_EQ(r.seq.chunksize, std::vector<int>{static_cast<int>(2 * kBlock + 5)});
    EXPECT_EQ(r.seq.size, static_cast<int>(2 * kBlock + 5));
    EXPECT_EQ(r.bases, (std::array<int, 4>{static_cast<int>(kBlock - 1),
                                           static_cast<int>(2 * kBlock + 5), 0, 0}));
    // A run of n equal letters holds n - 2 trinucleotides: kBlock - 1 letters give kBlock - 3. The
    // header between the two runs restarts the word, so no mixed word such as AAC appears.
    EXPECT_EQ(r.words[word("AAA")], static_cast<int>(kBlock - 3));
    EXPECT_EQ(r.words[word("CCC")], static_cast<int>(2 * kBlock + 3));
    // CRLF counts two lines: the header is on line 3, the letters on line 5.
    EXPECT_EQ(r.warnings, "* Warning : file \"" + path +
                              "\" : invalid character 'X' (\"0x58\") on line 5, column " +
                              std::to_string(2 * kBlock + 6) +
                              " (ignored and not reported anymore on this file)\n");
  }
  {
    SCOPED_TRACE("header_char_is_the_last_byte_of_a_block");
    // The G's fill bytes 0 to kBlock - 3 and the newline is byte kBlock - 2, which leaves '>' as
    // byte kBlock - 1. The whole name is then in the next block, so the reader must remember that
    // it is inside a header.
    std::string content = std::string(kBlock - 2, 'G') + "\n>name\nT";
    const ReadResult r = read_path(dir.file("in.fa", content));
    EXPECT_EQ(r.seq.chunkname, std::vector<std::string>{"name"});
    EXPECT_EQ(letters_of(r.seq), "T");
  }
  {
    SCOPED_TRACE("header_line_of_several_blocks");
    // The name is full after 1024 characters, but the rest of the line must still be skipped
    // through the following blocks. If header state were lost on the way, the remaining a's would
    // be read as sequence.
    std::string content = ">" + std::string(3 * kBlock, 'a') + "\nACGT\n>b\nGG";
    const ReadResult r = read_path(dir.file("in.fa", content));
    EXPECT_EQ(r.seq.chunkname, (std::vector<std::string>{std::string(1024, 'a'), "b"}));
    EXPECT_EQ(r.seq.chunksize, (std::vector<int>{4, 2}));
    EXPECT_EQ(letters_of(r.seq), "ACGTGG");
  }
}

// Random files against a letter-by-letter reading of the rules: lines of
// every length (past the reader's 16-byte sweeps and across its blocks),
// both cases, U, ambiguity letters, blanks, invalid characters, CRLF, empty
// records, headers, with and without a final newline. The codes, the base
// and trinucleotide counts, the chunk sizes and the warnings' places must
// be the rules'.
TEST(FastaReader, RandomFilesReadAsTheLetterByLetterRules) {
  // The seed is fixed and the standard defines the output of mt19937, so every run builds the same
  // files and a failing file number can be reproduced.
  std::mt19937 rng(20261225);
  // The plain bases are repeated to make them frequent, so that many words get completed. The
  // string has 24 characters, the number passed to pick below; change both together.
  const std::string letters = "ACGTACGTACGTacgtUuNnRYkw";
  // Gives 0 to n - 1; n must be at least 1.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  TempDir dir;
  for (int file = 0; file < 40; ++file) {
    // The content, starting with a header so that no letter is given up.
    std::string content;
    const int records = 1 + pick(6);
    // The first 30 files have short lines, under 100 characters. The last 10 have lines of up to
    // about a third of a block, so a few of them together run across a block boundary.
    const int longest = file < 30 ? 100 : static_cast<int>(kBlock / 3);
    for (int r = 0; r < records; ++r) {
      content += ">r" + std::to_string(r) + (pick(3) == 0 ? " x\r\n" : "\n");
      // From 0 to 4 lines. With 0 the record is empty, and the reader has to drop it.
      for (int l = pick(5); l > 0; --l) {
        for (int k = pick(longest); k > 0; --k) {
          const int what = pick(400);
          // Out of 400 draws, on average one is an X, one a blank and one a '*'; the rest are
          // letters.
          content += what == 0 ? 'X' : what == 1 ? ' ' : what == 2 ? '*' : letters[pick(24)];
        }
        content += pick(4) == 0 ? "\r\n" : "\n";
      }
    }
    // A letter at least (a file without one is a chunk named by the file),
    // then a final newline or none.
    content += "A\n";
    if (pick(2) == 0) content.pop_back();

    // The rules, one byte after another.
    std::vector<std::uint8_t> codes;
    std::vector<int> sizes;
    std::array<int, 4> bases{};
    std::array<int, 64> words{};
    std::string warned;
    std::vector<bool> reported(256, false);
    // Emptied at each header, so that no word spans two records.
    std::vector<int> last;  // the bases of the current record
    long line = 1;
    long column = 1;
    bool in_header = false;
    for (const char ch : content) {
      const auto c = static_cast<unsigned char>(ch);
      if (in_header) {
        if (c == '\n' || c == '\r') {
          // CR alone ends the header. The LF of a CRLF then goes through the sequence rules below
          // and counts as a second line. The column needs no reset: '>' appears here only at a
          // line start, where it is already 1.
          in_header = false;
          ++line;
        }
        continue;
      }
      // The position of a letter in the table is its code. strchr also finds the terminating zero
      // when asked for a NUL byte, hence the test on c that follows.
      const char* at = std::strchr(code_letter, ch);
      if (c != 0 && at != nullptr) {
        const int code = static_cast<int>(at - code_letter);
        codes.push_back(static_cast<std::uint8_t>(code));
        // There is a record to add to because the content begins with a header; back() on an empty
        // vector would be undefined.
        ++sizes.back();
        const char upper = static_cast<char>(std::toupper(ch));
        const char* base = std::strchr("ACGTU", upper);
        if (base != nullptr) {
          const int b = std::min(static_cast<int>(base - "ACGTU"), 3);
          ++bases[static_cast<std::size_t>(b)];
          last.push_back(b);
          const std::size_t n = last.size();
          // Same index as word(): the bases 0, 1, 2 give 6. Ambiguity letters are never put in
          // `last`, so a word reaches over them.
          if (n >= 3) ++words[static_cast<std::size_t>(16 * last[n - 3] + 4 * last[n - 2] + b)];
        }
        ++column;
      } else if (c == '\n' || c == '\r') {
        ++line;
        column = 1;
      } else if (c == '>') {
        in_header = true;
        sizes.push_back(0);
        last.clear();
      } else {
        // A blank takes a column but is never reported; an invalid character is reported only at
        // its first place in the file.
        if (c != ' ' && !reported[c]) {
          reported[c] = true;
          // X and '*' are the only invalid characters generated, so two hex values are enough. A
          // new one in the generator needs its value here.
          warned += std::string("'") + ch + "' (\"0x" + (c == 'X' ? "58" : "2A") + "\") on line " +
                    std::to_string(line) + ", column " + std::to_string(column) + "\n";
        }
        ++column;
      }
    }
    std::vector<int> kept_sizes;
    // Applies the reader's rule that a header without letters leaves no chunk. The final "A" means
    // that at least one size remains.
    for (const int s : sizes) {
      if (s > 0) kept_sizes.push_back(s);
    }

    SCOPED_TRACE(testing::Message() << "file " << file);
    const std::string path = dir.file("in.fa", content);
    const ReadResult r = read_path(path);
    // A plain comparison keeps a failure from printing the codes, of which the larger files have a
    // great many.
    EXPECT_TRUE(r.seq.data == codes);
    EXPECT_EQ(r.seq.chunksize, kept_sizes);
    EXPECT_EQ(r.bases, bases);
    EXPECT_EQ(r.words, words);
    std::string got;  // the warnings' characters and places
    const std::string head = "* Warning : file \"" + path + "\" : invalid character ";
    const std::string tail = " (ignored and not reported anymore on this file)";
    std::size_t from = 0;
    // Cuts the part between head and tail out of each warning, which leaves the character, its hex
    // value and its place in the form used for `warned`.
    for (std::size_t at; (at = r.warnings.find(head, from)) != std::string::npos;) {
      const std::size_t end = r.warnings.find(tail, at);
      // Without a tail the substr below would work with npos, and the search would go on from
      // there, so the test stops here.
      ASSERT_NE(end, std::string::npos);
      got += r.warnings.substr(at + head.size(), end - at - head.size()) + "\n";
      from = end;
    }
    EXPECT_EQ(got, warned);
  }
}

// Pushes 2^31 letters through a pipe: the count must not wrap around before
// the limit is checked. Several seconds of work and 2 GiB of memory (the
// pipe is buffered), so run on demand only.
TEST(FastaReader, DISABLED_MoreLettersThanAnIntHoldsIsTooLarge) {
  TempDir dir;
  const std::string path = dir.path + "/big.fa";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string block(kBlock, 'A');
    // 2^31 letters are 2048 blocks of 1 MiB, one letter more than the largest 32-bit int. A count
    // kept in an int would overflow here instead of exceeding the limit.
    for (std::size_t sent = 0; sent < (std::size_t{1} << 31); sent += kBlock) {
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    ::close(fd);
  });
  const FatalError e = read_error(path);
  // Joined before the checks, since the thread uses `path` by reference.
  writer.join();
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.message, "* Error : file \"" + path + "\" is too large\n");
}

}  // namespace
}  // namespace zelk
